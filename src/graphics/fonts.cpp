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

int32_t font_width(uint32_t font) {
    return (font & 1) ? 16 : 8;
}

int32_t font_height(uint32_t font) {
    if (font == 8 || font == 9) return 8;
    if (font == 14 || font == 15) return 14;
    return 16;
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
