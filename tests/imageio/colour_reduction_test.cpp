// Tests of the 256-colour reduction: exact colours up to 256 (alpha counts), the 3-3-2 ordered
// dither from the 257th colour on, and the mapping onto a fixed palette.
#include "imageio/colour_reduction.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace orv {
namespace {

struct reduced {
    std::vector<uint8_t> indexes;
    std::array<uint32_t, 256> palette{};
};

reduced reduce(const std::vector<uint32_t>& pixels, uint32_t width, palette_choice choice,
               const uint32_t* fixed = nullptr) {
    reduced r;
    r.indexes.assign(pixels.size(), 0xEE);
    r.palette.fill(0x12345678);
    reduce_to_256(pixels.data(), width, uint32_t(pixels.size() / width), choice, fixed,
                  r.indexes.data(), r.palette.data());
    return r;
}

TEST(colour_reduction, exactly_256_colours_are_kept_exactly_in_first_appearance_order) {
    // 128 RGB values, each twice with a different alpha: 256 distinct words.
    std::vector<uint32_t> pixels;
    for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t colour = (i % 2 ? 0x80000000u : 0xFF000000u) | (i / 2) * 0x010203u;
        pixels.push_back(colour);
        pixels.push_back(colour);  // repeats must reuse the index
    }
    const reduced r = reduce(pixels, 32, palette_choice::adaptive);
    for (size_t i = 0; i < pixels.size(); ++i) {
        ASSERT_EQ(r.indexes[i], i / 2) << i;
        ASSERT_EQ(r.palette[r.indexes[i]], pixels[i]) << i;
    }
}

TEST(colour_reduction, colour_257_switches_to_the_ordered_dither) {
    // 17 x 16 pixels of distinct dark blues (red 0, green 0 or 1), then two marked pixels.
    const uint32_t width = 17;
    std::vector<uint32_t> pixels(width * 16);
    for (uint32_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | i;
    pixels[0] = 0x40102030;  // threshold 0: R 0x10, G 0x20, B 0x30 -> index 4 (alpha ignored)
    pixels[1] = 0xFFF0F0F0;  // threshold 16 pushes every channel to 255 -> index 255
    const reduced r = reduce(pixels, width, palette_choice::adaptive);
    EXPECT_EQ(r.indexes[0], 4);
    EXPECT_EQ(r.indexes[1], 255);
    // Pixel (2, 1) = 19: threshold 2 x 14 gives R' 28, G' 28, B' 47 -> index 0.
    EXPECT_EQ(r.indexes[width + 2], 0);
    // The dark blues never reach those indexes, so their entries are the marked colours alone.
    EXPECT_EQ(r.palette[4], 0xFF102030u);
    EXPECT_EQ(r.palette[255], 0xFFFFFFFFu);
    EXPECT_EQ(r.palette[0xE0], 0xFF000000u) << "an index no pixel used is opaque black";
}

std::array<uint32_t, 256> black_palette_with(std::initializer_list<std::pair<int, uint32_t>> e) {
    std::array<uint32_t, 256> pal;
    pal.fill(0xFF000000);
    for (auto [i, c] : e) pal[size_t(i)] = c;
    return pal;
}

TEST(colour_reduction, nearest_entry_ignores_alpha_and_ties_keep_the_lower_index) {
    const auto pal = black_palette_with({{3, 0xFFFF0000}, {5, 0xFF00FF00}, {9, 0xFF00FF00}});
    EXPECT_EQ(nearest_palette_index(0x0000F000, pal.data()), 5) << "green, alpha 0";
    EXPECT_EQ(nearest_palette_index(0xFFFFFFFF, pal.data()), 3) << "red and green tie for white";
    EXPECT_EQ(nearest_palette_index(0xFF101010, pal.data()), 0) << "black wins near black";
    EXPECT_EQ(nearest_palette_index(0xFFC00000, pal.data()), 3);
}

TEST(colour_reduction, fixed_palette_maps_every_pixel_and_replaces_the_palette) {
    const auto pal = black_palette_with({{3, 0xFFFF0000}, {5, 0xFF00FF00}, {200, 0xFF0000FF}});
    const std::vector<uint32_t> pixels = {0xFFEE1100, 0x8000DD00, 0xFF0000F0, 0xFF050505};
    const reduced r = reduce(pixels, 2, palette_choice::fixed, pal.data());
    EXPECT_EQ(r.indexes, (std::vector<uint8_t>{3, 5, 200, 0}));
    EXPECT_EQ(r.palette, pal);
}

TEST(colour_reduction, fixed_palette_after_the_dither) {
    // 300 distinct colours force the dither; the fixed mapping then applies to its averages.
    std::vector<uint32_t> pixels(300);
    for (uint32_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFFE00000u | i;  // reds
    const auto pal = black_palette_with({{3, 0xFFFF0000}, {5, 0xFF00FF00}});
    const reduced r = reduce(pixels, 20, palette_choice::fixed, pal.data());
    for (uint8_t index : r.indexes) ASSERT_EQ(index, 3);
}

}  // namespace
}  // namespace orv
