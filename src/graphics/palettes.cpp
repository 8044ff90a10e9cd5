// The default palettes: the standard 256-colour VGA palette and the 64-colour EGA palette, built
// once at start-up and read-only afterwards (screen creation copies them into image palettes).
// Program thread (and main before the other threads start).
#include <cstring>

#include "graphics/image_store.h"

namespace orv {
namespace {

uint32_t palette_256[256];
uint32_t palette_64[64];

// The VGA DAC holds 6-bit components; 8-bit values are the nearest of v * 255 / 63.
constexpr uint32_t dac_to_8bit(uint32_t v) {
    return (v * 255 * 2 + 63) / (63 * 2);
}

constexpr uint32_t opaque_rgb(uint32_t r, uint32_t g, uint32_t b) {
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

constexpr uint32_t first_16[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                   0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                   0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
constexpr uint8_t grey_ramp_dac[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};

// Component levels (6-bit, lowest to highest) of the nine hue runs: full, medium and dark
// intensity, each at high, moderate and low saturation.
constexpr uint8_t run_levels[9][5] = {
    {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
    {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
    {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};

// One run of 24 hues around the colour wheel, starting at blue: one component at a time moves
// between the run's lowest and highest level while the others stay put.
void fill_hue_run(uint32_t* out, const uint8_t* levels) {
    uint32_t rgb[3] = {0, 0, 4};  // level indexes of red, green, blue
    // Each step: which component moves, and whether it rises (+1) or falls (-1).
    constexpr int moving[6] = {0, 2, 1, 0, 2, 1};
    constexpr int direction[6] = {+1, -1, +1, -1, +1, -1};
    int n = 0;
    for (int leg = 0; leg < 6; ++leg) {
        for (int step = 0; step < 4; ++step) {
            out[n++] = opaque_rgb(dac_to_8bit(levels[rgb[0]]), dac_to_8bit(levels[rgb[1]]),
                                  dac_to_8bit(levels[rgb[2]]));
            rgb[moving[leg]] += direction[leg];
        }
    }
}

}  // namespace

void build_default_palettes() {
    for (int i = 0; i < 16; ++i) palette_256[i] = 0xFF000000u | first_16[i];
    for (int i = 0; i < 16; ++i) {
        uint32_t v = dac_to_8bit(grey_ramp_dac[i]);
        palette_256[16 + i] = opaque_rgb(v, v, v);
    }
    for (int run = 0; run < 9; ++run) fill_hue_run(palette_256 + 32 + run * 24, run_levels[run]);
    for (int i = 248; i < 256; ++i) palette_256[i] = 0xFF000000u;
    for (uint32_t i = 0; i < 64; ++i) {
        auto bit = [i](int b) { return (i >> b) & 1u; };
        palette_64[i] = opaque_rgb(0xAA * bit(2) + 0x55 * bit(5), 0xAA * bit(1) + 0x55 * bit(4),
                                   0xAA * bit(0) + 0x55 * bit(3));
    }
}

const uint32_t* vga_palette_256() {
    return palette_256;
}
const uint32_t* ega_palette_64() {
    return palette_64;
}

void fill_default_palette(uint32_t* palette, int32_t mode) {
    std::memset(palette, 0, 256 * sizeof(uint32_t));
    switch (mode) {
        case 1:
            for (int i = 0; i < 4; ++i) palette[i] = palette_256[i == 0 ? 0 : 2 * i + 1];
            break;
        case 2:
        case 11:
            palette[1] = 0x00FFFFFF;
            break;
        case 9: {
            constexpr int entries[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
            for (int i = 0; i < 16; ++i) palette[i] = palette_64[entries[i]];
            break;
        }
        case 10:
            // Monochrome attributes: the frame producer derives entries 0-3 from these numbers.
            palette[4] = 0, palette[5] = 4, palette[6] = 6, palette[7] = 8;
            break;
        case 13:
        case 256:
            std::memcpy(palette, palette_256, sizeof(palette_256));
            break;
        default:  // 0, 7, 8, 12
            std::memcpy(palette, palette_256, 16 * sizeof(uint32_t));
            break;
    }
}

}  // namespace orv
