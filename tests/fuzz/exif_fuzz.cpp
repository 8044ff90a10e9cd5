// Fuzz target for the EXIF orientation reader and the turns it asks for: any block reads as an
// orientation 1..8 without touching a byte beyond it, and the turn of a small picture keeps
// every pixel (the sum of the words is unchanged).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "imageio/decoded_picture.h"
#include "imageio/orientation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int o = orv::exif_orientation(data, size);
    if (o < 1 || o > 8) __builtin_trap();
    orv::decoded_picture pic;
    const uint32_t width = 1 + (size % 7), height = 1 + (size / 7 % 5);
    if (!orv::allocate_picture(pic, width, height)) return 0;
    uint64_t sum = 0;
    for (uint32_t i = 0; i < width * height; ++i) {
        const uint32_t v = i * 2654435761u;
        std::memcpy(pic.rgba + i * 4, &v, 4);
        sum += v;
    }
    if (!orv::apply_orientation(pic, o)) return 0;
    if (orv::orientation_swaps_sides(o) ? pic.width != height : pic.width != width) {
        __builtin_trap();
    }
    for (uint32_t i = 0; i < width * height; ++i) {
        uint32_t v;
        std::memcpy(&v, pic.rgba + i * 4, 4);
        sum -= v;
    }
    if (sum != 0) __builtin_trap();
    return 0;
}
