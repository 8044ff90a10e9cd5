// The built-in bitmap fonts: handles 8, 14 and 16 (8 pixels wide) and 9, 15, 17 (the same glyphs
// at double width). Glyph data is read-only, so any thread (the frame thread too) may read it.
#include <array>

#include "graphics/image_store.h"

namespace orv {

// Generated tables (font_data.cpp).
extern const std::array<uint8_t, 256 * 64> font_data_8x8;
extern const std::array<uint8_t, 256 * 128> font_data_8x16;

bool is_builtin_font(uint32_t font) {
    return font == 8 || font == 9 || font == 14 || font == 15 || font == 16 || font == 17;
}

namespace {

// The cell of each built-in font; every other font number has the cell of font 16, whose glyphs
// glyph_rows gives it. The one table of font sizes: text output, text frames, the mouse and the
// pointer warp all read it through font_width and font_height.
struct font_cell {
    uint32_t font;
    int32_t width, height;
};
constexpr font_cell font_cells[] = {{8, 8, 8},    {9, 16, 8},  {14, 8, 14},
                                    {15, 16, 14}, {16, 8, 16}, {17, 16, 16}};

font_cell cell_of(uint32_t font) {
    for (const font_cell& c : font_cells)
        if (c.font == font) return c;
    return {font, 8, 16};
}

}  // namespace

int32_t font_width(uint32_t font) {
    return cell_of(font).width;
}

int32_t font_height(uint32_t font) {
    return cell_of(font).height;
}

const uint8_t* glyphs_8x8() {
    return font_data_8x8.data();
}
const uint8_t* glyphs_8x16() {
    return font_data_8x16.data();
}

const uint8_t* glyph_rows(uint32_t font, uint8_t ch) {
    if (font == 8 || font == 9) return glyphs_8x8() + ch * 64;
    // The 14-pixel font is the 16-pixel glyph without its first and last row.
    if (font == 14 || font == 15) return glyphs_8x16() + ch * 128 + 8;
    return glyphs_8x16() + ch * 128;
}

int32_t text_rows(const image_record& r) {
    return r.text ? r.height : r.height / font_height(r.font);
}

int32_t text_columns(const image_record& r) {
    return r.text ? r.width : r.width / font_width(r.font);
}

}  // namespace orv
