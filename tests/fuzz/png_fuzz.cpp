// Fuzz target for the glue to libpng: every layout and chunk the file declares, the iCCP
// conversion and the eXIf turn, within the size the compressed data can back.
#include <cstddef>
#include <cstdint>

#include "imageio/decoded_picture.h"
#include "imageio/decoders.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orv::decode_memory_limit = uint64_t{1} << 30;
    // Pictures of up to 4 megapixels: every input decodes within milliseconds, so that a fixed
    // number of runs takes a bounded time whatever inputs the mutations reach.
    orv::decode_pixel_limit = uint64_t{1} << 22;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orv::decoded_picture pic;
    if (orv::decode_png(data, size, pic)) {
        if (!pic.rgba || pic.width == 0 || pic.height == 0) __builtin_trap();
        // Deflate expands at most 1032 times; the smallest pixel is one bit.
        if (uint64_t{pic.width} * pic.height > uint64_t{size} * 1032 * 8) __builtin_trap();
        volatile uint8_t last = pic.rgba[pic.byte_size() - 1];
        (void)last;
    }
    return 0;
}
