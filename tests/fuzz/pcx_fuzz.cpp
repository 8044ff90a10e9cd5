// Fuzz target for our PCX decoder: any bytes, with or without a PCX-looking header, must decode
// or be refused without a crash, a leak or an out-of-bounds access.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "imageio/decoded_picture.h"
#include "imageio/pcx_decoder.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Forged headers may ask for up to 65535 x 65535 pixels; keep each input's memory small.
    orv::decode_pixel_limit = 1u << 22;
    // A fixed budget, not the machine's free memory: the same inputs take the same paths anywhere.
    orv::decode_memory_limit = uint64_t{1} << 30;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orv::decoded_picture pic;
    const bool pcx = orv::looks_like_pcx(data, size);
    if (orv::decode_pcx(data, size, pic)) {
        // A success must come from a PCX header and deliver every pixel (read them all).
        if (!pcx || !pic.rgba || pic.width == 0 || pic.height == 0) __builtin_trap();
        uint32_t sum = 0;
        for (size_t i = 0; i < pic.byte_size(); ++i) sum += pic.rgba[i];
        volatile uint32_t sink = sum;
        (void)sink;
    }
    return 0;
}
