// Fuzz target for one decoder that reads a picture size from its input, chosen at build time by
// ORV_FUZZ_DECODER (decode_bmp, decode_pnm, decode_tga, decode_hdr, decode_webp, decode_avif,
// decode_heif, decode_jxl or decode_tiff): whatever a header declares, nothing is allocated beyond
// the memory budget (libFuzzer's malloc limit turns any larger request into a failure), and a
// success is a whole picture whose every byte may be read.
#include <cstddef>
#include <cstdint>

#include "imageio/decoded_picture.h"
#include "imageio/library_decoders.h"
#include "imageio/own_decoders.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orv::decode_memory_limit = uint64_t{1} << 30;
    // Pictures of up to 4 megapixels: every input decodes within milliseconds, so that a fixed
    // number of runs takes a bounded time whatever inputs the mutations reach.
    orv::decode_pixel_limit = uint64_t{1} << 22;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orv::decoded_picture pic;
    if (orv::ORV_FUZZ_DECODER(data, size, pic)) {
        if (!pic.rgba || pic.width == 0 || pic.height == 0) __builtin_trap();
        if (uint64_t{pic.width} * pic.height > orv::decode_pixel_limit) __builtin_trap();
        uint8_t sum = 0;
        for (size_t i = 0; i < pic.byte_size(); i += 4093) sum = uint8_t(sum + pic.rgba[i]);
        volatile uint8_t last = uint8_t(sum + pic.rgba[pic.byte_size() - 1]);
        (void)last;
    }
    return 0;
}
