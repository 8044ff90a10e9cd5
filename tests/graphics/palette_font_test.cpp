// The default palettes and the built-in glyph tables.
#include <gtest/gtest.h>

#include <cstdint>

#include "graphics/image_fixture.h"
#include "graphics/image_store.h"

namespace orv::test {
namespace {

class palette_test : public image_store_test {};

TEST_F(palette_test, vga_palette_has_the_standard_entries) {
    const uint32_t* p = vga_palette_256();
    // Samples from each stretch of the table: the 16 base colours, the greys from 16 to 31, the
    // hue circles from 32 on, and the black entries at the end.
    const struct {
        int index;
        uint32_t rgb;
    } known[] = {{0, 0x000000},   {6, 0xAA5500},   {9, 0x5555FF},   {15, 0xFFFFFF},
                 {16, 0x000000},  {17, 0x141414},  {19, 0x2D2D2D},  {23, 0x616161},
                 {25, 0x828282},  {30, 0xE3E3E3},  {31, 0xFFFFFF},  {32, 0x0000FF},
                 {33, 0x4100FF},  {34, 0x7D00FF},  {35, 0xBE00FF},  {36, 0xFF00FF},
                 {40, 0xFF0000},  {44, 0xFFFF00},  {48, 0x00FF00},  {52, 0x00FFFF},
                 {55, 0x0041FF},  {56, 0x7D7DFF},  {80, 0xB6B6FF},  {104, 0x000071},
                 {128, 0x393971}, {152, 0x515171}, {176, 0x000041}, {200, 0x202041},
                 {224, 0x2D2D41}, {247, 0x2D3141}, {248, 0x000000}, {255, 0x000000}};
    // The known values hold only red, green and blue, so the opaque alpha byte is added before
    // comparing.
    for (const auto& k : known) EXPECT_EQ(p[k.index], 0xFF000000u | k.rgb) << "entry " << k.index;
    for (int i = 0; i < 256; ++i) EXPECT_EQ(p[i] >> 24, 0xFFu) << "entry " << i;
}

// Bits 0 to 2 of the index add 0xAA to blue, green and red, and bits 3 to 5 add 0x55 to the same
// channels. Index 20 is 0b010100, red 0xAA and green 0x55, hence 0xAA5500; 0b100100 sets both red
// bits, 0xAA + 0x55 = 0xFF.
TEST_F(palette_test, ega_palette_follows_the_bit_rule) {
    const uint32_t* p = ega_palette_64();
    EXPECT_EQ(p[0], 0xFF000000u);
    EXPECT_EQ(p[1], 0xFF0000AAu);
    EXPECT_EQ(p[20], 0xFFAA5500u);  // the brown of the 16-colour set
    EXPECT_EQ(p[56], 0xFF555555u);
    EXPECT_EQ(p[63], 0xFFFFFFFFu);
    EXPECT_EQ(p[0b100100], 0xFFFF0000u);
}

TEST_F(palette_test, mode_9_and_10_palettes) {
    uint32_t pal[256];
    fill_default_palette(pal, 9);
    EXPECT_EQ(pal[6], ega_palette_64()[20]);
    EXPECT_EQ(pal[8], ega_palette_64()[56]);
    EXPECT_EQ(pal[15], 0xFFFFFFFFu);
    // The array starts uninitialised, so this zero has to be written by the fill, beyond the 16
    // colours of the mode.
    EXPECT_EQ(pal[16], 0u);
    fill_default_palette(pal, 10);
    // The same array is filled again without clearing. Entry 6 held 0xFFAA5500 from mode 9 and
    // must now be the small number 6, so a fill that skipped these entries would fail here.
    EXPECT_EQ(pal[4], 0u);
    EXPECT_EQ(pal[5], 4u);
    EXPECT_EQ(pal[6], 6u);
    EXPECT_EQ(pal[7], 8u);
    fill_default_palette(pal, 1);
    EXPECT_EQ(pal[3], vga_palette_256()[7]);
}

// Rows of a glyph as 8-bit masks (leftmost pixel in bit 7).
std::vector<uint8_t> glyph_masks(uint32_t font, uint8_t ch) {
    // A glyph is one byte per pixel, eight to a row, and a byte other than zero is a set pixel. A
    // row with columns 2, 3 and 4 set gives 0x20 | 0x10 | 0x08 = 0x38.
    const uint8_t* g = glyph_rows(font, ch);
    std::vector<uint8_t> rows;
    // The number of masks comes from font_height, so comparing with a full list checks the height
    // of the font as well.
    for (int r = 0; r < font_height(font); ++r) {
        uint8_t m = 0;
        for (int c = 0; c < 8; ++c) m = uint8_t(m | (g[r * 8 + c] ? 0x80 >> c : 0));
        rows.push_back(m);
    }
    return rows;
}

TEST(builtin_font_test, known_glyphs_of_the_16_pixel_font) {
    const std::vector<uint8_t> a = {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE,
                                    0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(glyph_masks(16, 'A'), a);
    // The full block sets every pixel of the cell, which leaves no gap between neighbouring cells.
    EXPECT_EQ(glyph_masks(16, 0xDB), std::vector<uint8_t>(16, 0xFF));
    EXPECT_EQ(glyph_masks(16, 0xB3), std::vector<uint8_t>(16, 0x18));  // box drawing: vertical
    EXPECT_EQ(glyph_masks(16, ' '), std::vector<uint8_t>(16, 0x00));
}

TEST(builtin_font_test, known_glyphs_of_the_8_pixel_font) {
    const std::vector<uint8_t> a = {0x38, 0x6C, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0x00};
    EXPECT_EQ(glyph_masks(8, 'A'), a);
    EXPECT_EQ(glyph_masks(8, 0xDB), std::vector<uint8_t>(8, 0xFF));
    EXPECT_EQ(glyph_masks(8, 0xB3), std::vector<uint8_t>(8, 0x18));
}

TEST(builtin_font_test, code_page_437_glyphs_where_other_code_pages_differ) {
    // Cent and right guillemet, not the o-slash and currency sign of page 865.
    const std::vector<uint8_t> cent = {0x18, 0x18, 0x7E, 0xC0, 0xC0, 0x7E, 0x18, 0x18};
    const std::vector<uint8_t> guillemet = {0x00, 0xCC, 0x66, 0x33, 0x66, 0xCC, 0x00, 0x00};
    EXPECT_EQ(glyph_masks(8, 0x9B), cent);
    EXPECT_EQ(glyph_masks(8, 0xAF), guillemet);
}

// Rows 1 to 14 of the 16-pixel glyphs; the double-width fonts have the glyphs of their narrow
// twins.
TEST(builtin_font_test, fourteen_pixel_font_is_the_16_pixel_glyph_without_its_first_row) {
    // This is the 16-row list above without its first and its last row, so the tip of the letter,
    // 0x10, moves from row 2 to row 1.
    const std::vector<uint8_t> a = {0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE,
                                    0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00};
    const std::vector<uint8_t> smiley = {0x00, 0x7E, 0x81, 0xA5, 0x81, 0x81, 0xBD,
                                         0x99, 0x81, 0x81, 0x7E, 0x00, 0x00, 0x00};
    // Font 15 has a cell 16 pixels wide, yet its glyph data is still eight columns, so one set of
    // masks serves both fonts.
    for (uint32_t font : {14u, 15u}) {
        EXPECT_EQ(glyph_masks(font, 'A'), a);
        EXPECT_EQ(glyph_masks(font, 0x01), smiley);
        EXPECT_EQ(glyph_masks(font, 0xDB), std::vector<uint8_t>(14, 0xFF));
    }
    const std::vector<uint8_t> a8 = {0x38, 0x6C, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0x00};
    EXPECT_EQ(glyph_masks(9, 'A'), a8);
}

// Width and height of every built-in font; any other number, odd or even, has the 8 x 16 cell.
TEST(builtin_font_test, cell_sizes_of_the_fonts) {
    // Only 9, 15 and 17 double the width, keeping the height of 8, 14 and 16. The cases 1, 11 and
    // 31 show that an odd number alone does not.
    const struct {
        uint32_t font;
        int32_t width, height;
    } cases[] = {{8, 8, 8},    {9, 16, 8}, {14, 8, 14}, {15, 16, 14}, {16, 8, 16},
                 {17, 16, 16}, {0, 8, 16}, {1, 8, 16},  {11, 8, 16},  {31, 8, 16}};
    for (const auto& c : cases) {
        EXPECT_EQ(font_width(c.font), c.width) << "font " << c.font;
        EXPECT_EQ(font_height(c.font), c.height) << "font " << c.font;
    }
}

}  // namespace
}  // namespace orv::test
