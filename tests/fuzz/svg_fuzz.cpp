// Fuzz target for the glue to librsvg: the first byte picks the scale factor (1 to 3), the rest
// is the SVG text. Any declared size is drawn only within the pixel and memory budget.
#include <cstddef>
#include <cstdint>

#include "imageio/decoded_picture.h"
#include "imageio/decoders.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Small enough that one input cannot take long to fill and convert.
    orv::decode_memory_limit = uint64_t{64} << 20;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint32_t factor = 1 + data[0] % 3;
    orv::decoded_picture pic;
    if (orv::decode_svg(data + 1, size - 1, factor, pic)) {
        if (!pic.rgba || pic.width == 0 || pic.height == 0) __builtin_trap();
        if (pic.byte_size() * 2 > orv::decode_memory_limit) __builtin_trap();
    }
    return 0;
}
