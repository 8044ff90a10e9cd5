// Text pages: glyph cells, colours, blinking, the cursor and the cell-level redraw, checked against
// pictures drawn independently from made-up glyphs.
#include <gtest/gtest.h>

#include <vector>

#include "display/display_frames.h"
#include "display/frame_production.h"
#include "graphics/display_sync.h"
#include "graphics/image_store.h"

namespace orv {
namespace {

// Made-up glyphs: 16 rows of 8 pixels per character, a pattern that differs per character and row.
uint8_t glyph_table[256][16 * 8];
// One byte per pixel, eight bytes per row. From offset 8 the fourteen rows end at byte 120, inside
// the 128 bytes of a glyph.
const uint8_t* test_glyphs(uint32_t font, uint8_t ch) {
    // The 14-row font starts at the second row of the 16-row glyph.
    return glyph_table[ch] + ((font == 14 || font == 15) ? 8 : 0);
}
// The result depends on ch modulo 5, so codes five apart draw alike. Pick codes with different
// remainders when a test must tell two characters apart by shape.
bool ink(uint8_t ch, int row, int x) {
    return ((ch * 7 + row * 3 + x) % 5) < 2;
}

page_view test_page;
bool read_test_page(page_view& v) {
    v = test_page;
    return true;
}

// Holds the cells and palette that test_page points into, so it must outlive every frame produced
// from it. It also draws the expected picture from the same cells.
struct text_screen {
    int32_t cols, rows;
    uint32_t font;
    std::vector<uint8_t> cells;  // character, attribute
    uint32_t palette[256];
    text_screen(int32_t c, int32_t r, uint32_t f)
        : cols(c), rows(r), font(f), cells(size_t(c) * r * 2) {
        // The OR keeps the top byte at 0xFF even where the product passes 24 bits: 255 * 0x030507
        // is 0x030201F9, which becomes 0xFF0201F9.
        for (int i = 0; i < 256; ++i) palette[i] = 0xFF000000u | uint32_t(i * 0x030507);
        // Consecutive letters make a misplaced cell visible. 0x17 is colour 7 on colour 1 without
        // the blink bit.
        for (int32_t i = 0; i < c * r; ++i)
            cells[size_t(i) * 2] = uint8_t('A' + i), cells[size_t(i) * 2 + 1] = 0x17;
    }
    // Column and row count from 0, unlike the cursor position given to show(). After show() a
    // change needs no second call, because the page points at these cells.
    void set(int32_t col, int32_t row, uint8_t ch, uint8_t attr) {
        cells[(size_t(row) * cols + col) * 2] = ch;
        cells[(size_t(row) * cols + col) * 2 + 1] = attr;
    }
    void show(int32_t cursor_x = 1, int32_t cursor_y = 1, bool cursor = false, uint8_t first = 0,
              uint8_t last = 0) {
        // Starts from a fresh view, so a field set by hand, such as text_state, must be set after
        // show().
        test_page = page_view{};
        test_page.text = true;
        test_page.mode = 0;
        test_page.width = cols;
        test_page.height = rows;
        test_page.bits_per_pixel = 16;
        test_page.pixels = cells.data();
        test_page.palette = palette;
        test_page.font = font;
        test_page.cursor_x = cursor_x;
        test_page.cursor_y = cursor_y;
        test_page.cursor_visible = cursor;
        test_page.cursor_first_line = first;
        test_page.cursor_last_line = last;
        test_page.glyph_rows = test_glyphs;
    }
    // The expected picture, drawn from the rules directly: blink phase 0 or 1, cursor cell and
    // rows.
    std::vector<uint32_t> expected(int phase, int cursor_col = -1, int cursor_row = -1,
                                   int cursor_from = 0, int cursor_to = -1) const {
        int cw = (font == 9 || font == 15 || font == 17) ? 16 : 8;
        int ch_h = (font == 8 || font == 9) ? 8 : (font == 14 || font == 15) ? 14 : 16;
        int skip = (font == 14 || font == 15) ? 1 : 0;
        int w = cols * cw;
        std::vector<uint32_t> out(size_t(w) * rows * ch_h);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                uint8_t code = cells[(size_t(r) * cols + c) * 2];
                uint8_t attr = cells[(size_t(r) * cols + c) * 2 + 1];
                // 0x4E gives foreground 14 on background 4. Bit 0x80 is the blink flag and is left
                // out of the background.
                int fg = attr & 15, bg = (attr >> 4) & 7;
                if ((attr & 0x80) && phase == 1) fg = bg;
                for (int y = 0; y < ch_h; ++y)
                    for (int x = 0; x < cw; ++x) {
                        // In a 16-pixel cell each glyph pixel is drawn twice, so x 6 and 7 both
                        // read glyph column 3.
                        bool on = ink(code, y + skip, cw == 16 ? x / 2 : x);
                        uint32_t colour = palette[on ? fg : bg];
                        // The cursor takes the attribute's own foreground, not fg, which a
                        // blinking cell has already replaced by its background. The default column
                        // and row of -1 match no cell.
                        if (phase == 1 && c == cursor_col && r == cursor_row && y >= cursor_from &&
                            y <= cursor_to)
                            colour = palette[attr & 15];
                        out[size_t(r * ch_h + y) * w + c * cw + x] = colour;
                    }
            }
        return out;
    }
};

class text_frame_test : public ::testing::Test {
   protected:
    static void SetUpTestSuite() {
        for (int ch = 0; ch < 256; ++ch)
            for (int row = 0; row < 16; ++row)
                for (int x = 0; x < 8; ++x)
                    glyph_table[ch][row * 8 + x] = ink(uint8_t(ch), row, x) ? 0xFF : 0;
    }
    // These are globals that outlast a test. frame_tick is not set here, so a test that depends on
    // the blink phase sets it itself.
    void SetUp() override {
        reset_display_frames_for_test();
        display_pause = display_pause_state::idle;
        frame_compare_valid = 0;
    }
    void TearDown() override { reset_display_frames_for_test(); }

    // Produces and hands the frame to the "renderer", as a running window would.
    static const display_frame* produce_and_show() {
        produce_frame_using(read_test_page);
        const display_frame* shown = shown_display_frame();
        // Asks for a frame newer than the one shown, or newer than 0 before the first. When there
        // is none, the shown frame is returned, which may be null.
        display_frame* f = take_newest_display_frame(shown ? shown->order.load() : 0);
        return f ? f : shown;
    }
    static std::vector<uint32_t> pixels_of(const display_frame* f) {
        return std::vector<uint32_t>(f->pixels, f->pixels + size_t(f->width) * f->height);
    }
};

// The cell of every built-in font, and of two other numbers (an odd one is not double width):
// the frame is that many pixels per cell, and so are the cells the mouse and the text output
// count (font_width, font_height).
TEST_F(text_frame_test, cells_are_drawn_in_every_font_size) {
    const struct {
        uint32_t font;
        int32_t cell_w, cell_h;
    } cases[] = {{8, 8, 8},   {9, 16, 8},   {14, 8, 14}, {15, 16, 14},
                 {16, 8, 16}, {17, 16, 16}, {11, 8, 16}, {12, 8, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.font);
        // SetUp runs once for the whole test, so each font has to clear the previous font's frames
        // itself.
        reset_display_frames_for_test();
        frame_compare_valid = 0;
        text_screen s(3, 2, c.font);
        s.set(2, 1, 200, 0x4E);
        s.show();
        const display_frame* f = produce_and_show();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->width, 3 * c.cell_w);
        EXPECT_EQ(f->height, 2 * c.cell_h);
        EXPECT_EQ(font_width(c.font), c.cell_w);
        EXPECT_EQ(font_height(c.font), c.cell_h);
        EXPECT_EQ(pixels_of(f), s.expected(0));
    }
}

// Neither 0x17 nor 0x2F has the blink bit and the cursor is hidden, so the picture is the same at
// every tick.
TEST_F(text_frame_test, changed_cell_is_redrawn_over_the_previous_picture) {
    text_screen s(4, 3, 8);
    s.show();
    produce_and_show();
    s.set(1, 2, 'z', 0x2F);
    const display_frame* f = produce_and_show();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->order.load(), 2);
    EXPECT_EQ(pixels_of(f), s.expected(0));
    // Nothing changed: the attempt is discarded.
    int64_t before = f->order.load();
    produce_frame_using(read_test_page);
    EXPECT_EQ(shown_display_frame()->order.load(), before);
    // A discarded attempt still uses up an order number: the shown frame stays at 2 while the
    // latest order becomes 3.
    EXPECT_EQ(latest_frame_order.load(), before + 1);
}

TEST_F(text_frame_test, blinking_cell_alternates_with_the_tick) {
    text_screen s(2, 1, 8);
    s.set(0, 0, 'Q', 0x8F);
    s.show();
    // Ticks 0 and 16 fall in phase 0 and tick 8 in phase 1. The page itself stays the same, so the
    // tick alone must cause each redraw.
    frame_tick = 0;
    const display_frame* f = produce_and_show();
    std::vector<uint32_t> on = s.expected(0);
    EXPECT_EQ(pixels_of(f), on);
    frame_tick = 8;  // phase 1: the character vanishes into colour 0
    f = produce_and_show();
    std::vector<uint32_t> off = s.expected(1);
    EXPECT_EQ(pixels_of(f), off);
    // Checks the vanished character without expected(). The frame is 16 pixels wide, two cells of
    // 8, and the loop covers the first.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(f->pixels[y * 16 + x], s.palette[0]);
    frame_tick = 16;
    EXPECT_EQ(pixels_of(produce_and_show()), on);
}

TEST_F(text_frame_test, blinking_off_gives_sixteen_backgrounds) {
    text_blink_mode = 0;
    text_screen s(1, 1, 8);
    // With blinking off, 0xC1 is colour 1 on background 12. expected() keeps only three background
    // bits and would give 4, so the pixel is compared directly.
    s.set(0, 0, ' ', 0xC1);
    s.show();
    frame_tick = 8;
    const display_frame* f = produce_and_show();
    // For a space this is 224 % 5 = 4, so the pixel is background and colour 12 is the one
    // compared.
    bool space_ink = ink(' ', 0, 0);
    EXPECT_EQ(f->pixels[0], s.palette[space_ink ? 1 : 12]);
}

TEST_F(text_frame_test, cursor_blinks_and_follows_its_cell) {
    text_screen s(3, 2, 8);
    frame_tick = 8;            // phase 1: cursor drawn
    // The cursor position counts from 1: (2, 1) is column 1, row 0 in expected().
    s.show(2, 1, true, 4, 4);  // f = l = 4 > 3: the single row e = 7 of an 8-row cell
    EXPECT_EQ(pixels_of(produce_and_show()), s.expected(1, 1, 0, 7, 7));
    s.show(3, 2, true, 4, 4);  // moved: the old cell loses it, the new cell gets it
    EXPECT_EQ(pixels_of(produce_and_show()), s.expected(1, 2, 1, 7, 7));
    frame_tick = 0;  // phase 0: no cursor
    EXPECT_EQ(pixels_of(produce_and_show()), s.expected(0));
}

TEST_F(text_frame_test, deferred_line_break_puts_the_cursor_on_the_next_row) {
    text_screen s(3, 2, 8);
    frame_tick = 8;
    s.show(3, 1, true, 0, 7);
    test_page.text_state = 2;
    EXPECT_EQ(pixels_of(produce_and_show()), s.expected(1, 0, 1, 0, 7));
}

// The rows depend on the cell height as well as the shape: 3 to 4 gives rows 13 to 14 in 16 rows,
// but 6 to 7 in 8.
TEST(text_cursor, rows_of_each_shape) {
    struct {
        int32_t f, l, h;
        bool drawn;
        int32_t from, to;
    } cases[] = {
        {0, 0, 16, true, 0, 0},   {5, 0, 16, false, 0, 0},   {6, 2, 16, true, 2, 15},
        {2, 2, 16, true, 2, 2},   {5, 5, 16, true, 14, 14},  {4, 4, 8, true, 7, 7},
        {0, 3, 16, true, 0, 3},   {1, 7, 16, true, 1, 15},   {2, 3, 16, true, 2, 3},
        {2, 4, 16, true, 12, 14}, {2, 6, 16, true, 2, 15},   {3, 4, 16, true, 13, 14},
        {3, 5, 16, true, 12, 14}, {3, 9, 16, true, 8, 15},   {3, 4, 8, true, 6, 7},
        {4, 12, 14, true, 7, 13}, {30, 20, 16, false, 0, 0},
    };
    for (auto c : cases) {
        // No case expects -1, so an output left unset on a drawn cursor shows up as a mismatch.
        int32_t from = -1, to = -1;
        bool drawn = text_cursor_rows(c.f, c.l, c.h, from, to);
        EXPECT_EQ(drawn, c.drawn) << c.f << "," << c.l << " in " << c.h;
        // The zeros in the undrawn cases are only fillers, so rows are compared only when both
        // sides say the cursor is drawn.
        if (drawn && c.drawn) {
            EXPECT_EQ(from, c.from) << c.f << "," << c.l << " in " << c.h;
            EXPECT_EQ(to, c.to) << c.f << "," << c.l << " in " << c.h;
        }
    }
}

}  // namespace
}  // namespace orv
