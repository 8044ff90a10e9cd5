// Generator of the scaler pictures in docs/load_image.md: a 16 x 16 sprite of our own drawing,
// enlarged by each load_image scaler and shown 192 pixels wide (each output pixel a square block)
// over a checkerboard, so that transparency and every blended pixel stay visible.
// Single-threaded host tool; usage: gen_scaler_gallery OUTPUT_DIRECTORY (writes one PNG a scaler).
#include <stb_image_write.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "imageio/pixel_scalers.h"

namespace orv {
namespace {

// A mushroom: outline, red cap with white spots and diagonal edges, a stem; '.' is transparent.
constexpr const char* sprite_rows[] = {
    "................", ".....KKKKKK.....", "...KKRRRRWWKK...", "..KRRRRRRWWWRK..",
    ".KRWWRRRRRRRRRK.", ".KRWWRRRRRRWWRK.", "KRRRRRRWWRRWWRRK", "KRRRRRRWWRRRRRRK",
    "KKKKKKKKKKKKKKKK", "....KSSSSSSK....", "....KSSKSKSK....", "....KSSSSSSK....",
    "...KSSSSSSSSK...", "...KSSSSSSSSK...", "....KKKKKKKK....", "................",
};
constexpr uint32_t sprite_side = 16;
constexpr uint32_t panel_side = 192;

// R, G, B, A bytes as the scalers read them.
uint32_t colour_of(char c) {
    switch (c) {
        case 'K':
            return 0xFF281820u;
        case 'R':
            return 0xFF3030D0u;
        case 'W':
            return 0xFFE8F0F8u;
        case 'S':
            return 0xFF98C8E8u;
        default:
            return 0x00000000u;
    }
}

// The scaled sprite, each pixel a block, composited over a grey checkerboard; RGB bytes.
std::vector<uint8_t> panel(const std::vector<uint32_t>& px, uint32_t side) {
    std::vector<uint8_t> rgb(size_t{panel_side} * panel_side * 3);
    const uint32_t block = panel_side / side;
    for (uint32_t y = 0; y < panel_side; ++y)
        for (uint32_t x = 0; x < panel_side; ++x) {
            const uint32_t p = px[size_t{y / block} * side + x / block];
            const uint32_t a = p >> 24, under = ((x / 12 + y / 12) % 2) ? 0xC8 : 0xE8;
            for (int c = 0; c < 3; ++c) {
                const uint32_t v = p >> (8 * c) & 255;
                rgb[(size_t{y} * panel_side + x) * 3 + c] =
                    uint8_t((v * a + under * (255 - a) + 127) / 255);
            }
        }
    return rgb;
}

}  // namespace
}  // namespace orv

int main(int argc, char** argv) {
    using namespace orv;
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_scaler_gallery OUTPUT_DIRECTORY\n");
        return 2;
    }
    std::vector<uint32_t> sprite;
    for (const char* row : sprite_rows)
        for (uint32_t x = 0; x < sprite_side; ++x) sprite.push_back(colour_of(row[x]));
    struct entry {
        const char* file;
        pixel_scaler scale;
        uint32_t factor;
    };
    const entry entries[] = {
        {"original", nullptr, 1},  {"sxbr2", scale_sxbr2, 2}, {"mmpx2", scale_mmpx2, 2},
        {"hq2xa", scale_hq2xa, 2}, {"hq2xb", scale_hq2xb, 2}, {"hq3xa", scale_hq3xa, 3},
        {"hq3xb", scale_hq3xb, 3},
    };
    for (const entry& e : entries) {
        const uint32_t side = sprite_side * e.factor;
        std::vector<uint32_t> out(size_t{side} * side);
        if (!e.scale)
            out = sprite;
        else if (!e.scale(sprite.data(), sprite_side, sprite_side, out.data()))
            return 1;
        const std::vector<uint8_t> rgb = panel(out, side);
        const std::string path = std::string(argv[1]) + "/" + e.file + ".png";
        if (!stbi_write_png(path.c_str(), panel_side, panel_side, 3, rgb.data(), panel_side * 3)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
