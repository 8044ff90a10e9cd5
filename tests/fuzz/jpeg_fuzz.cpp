// Fuzz target for the glue to libjpeg-turbo: whatever the markers declare, a picture is decoded
// only when the bytes can back its size and libjpeg's memory fits the budget; the EXIF turn and
// the ICC conversion run on whatever the file carries.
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
    if (orv::decode_jpeg(data, size, pic)) {
        if (!pic.rgba || pic.width == 0 || pic.height == 0) __builtin_trap();
        // Every 8 x 8 block costs at least one bit.
        if (uint64_t{pic.width} * pic.height > uint64_t{size} * 512) __builtin_trap();
        volatile uint8_t last = pic.rgba[pic.byte_size() - 1];
        (void)last;
    }
    return 0;
}
