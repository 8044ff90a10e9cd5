// Text output at the text cursor: glyph cells by print mode, wrapping with the deferred line
// break, scrolling of the print area, cursor rules and text pages.
#include <cstring>
#include <string>

#include "graphics/drawing.h"
#include "graphics/image_fixture.h"
#include "graphics/image_store.h"

namespace orv::test {
namespace {

// Both text colours are opaque and differ from `untouched`, so a pixel shows whether it got ink,
// got paper or was never written.
constexpr uint32_t fg = 0xFFFFFF00, bg = 0xFF000080, untouched = 0x12345678;

// The print calls take no image handle: they write to the current destination, which make_canvas
// sets. A test therefore prints to its newest canvas and reads pixels and cursor back through the
// handle.
class text_output_test : public image_store_test {
   protected:
    // A 32-bit dest image filled with `untouched`, with the test colours and font.
    int32_t make_canvas(int32_t width, int32_t height, uint32_t font = 16) {
        int32_t h = make_dest(width, height, 32);
        fill32(h, untouched);
        image_record& r = record(h);
        select_font(r, font);
        // The colours go straight into the record, past set_colours. Tests change single fields
        // such as print_mode the same way before printing.
        r.fg_colour = fg, r.bg_colour = bg;
        return h;
    }
    void print(const std::string& s, int32_t line_end = 0) {
        print_text_bytes(reinterpret_cast<const uint8_t*>(s.data()), s.size(), line_end);
    }
    // Whether pixel (x, y) of the glyph of ch in an 8-pixel-wide font is ink.
    static bool ink(uint32_t font, uint8_t ch, int x, int y) {
        // The glyph table has one entry per pixel, row after row, which is why the index is y * 8
        // + x and holds only for 8-pixel-wide glyphs.
        return glyph_rows(font, ch)[y * 8 + x];
    }
    // Checks the cell of `ch` at pixel (x0, y0): ink and background by the two expected colours.
    void expect_cell(int32_t h, uint32_t font, uint8_t ch, int x0, int y0, uint32_t ink_colour,
                     uint32_t paper_colour) {
        // A failing ASSERT leaves only this helper, so a wrong cell reports its first bad pixel
        // and the calling test goes on.
        for (int y = 0; y < font_height(font); ++y)
            for (int x = 0; x < 8; ++x)
                ASSERT_EQ(pixel32(h, x0 + x, y0 + y),
                          ink(font, ch, x, y) ? ink_colour : paper_colour)
                    << "'" << ch << "' at " << x << "," << y;
    }
    // The corners are inclusive: a 16 x 16 block at (0, 16) is passed as 0, 16, 15, 31.
    void expect_untouched_outside(int32_t h, int x1, int y1, int x2, int y2) {
        image_record& r = record(h);
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x)
                if (x < x1 || x > x2 || y < y1 || y > y2) {
                    ASSERT_EQ(pixel32(h, x, y), untouched) << "at " << x << "," << y;
                }
    }
};

TEST_F(text_output_test, two_characters_at_row_2_paint_one_16x16_block) {
    int32_t h = make_canvas(64, 64);
    // Rows and columns count from 1, so row 2 in the 16-line font starts at pixel line (2 - 1) *
    // 16 = 16.
    set_text_cursor(2, 1, 0, 0, 0, cursor_row_given | cursor_column_given);
    print("AB");
    expect_cell(h, 16, 'A', 0, 16, fg, bg);
    expect_cell(h, 16, 'B', 8, 16, fg, bg);
    expect_untouched_outside(h, 0, 16, 15, 31);
    EXPECT_EQ(record(h).cursor_x, 3);
    EXPECT_EQ(record(h).cursor_y, 2);
    EXPECT_EQ(take_error(), 0u);
}

TEST_F(text_output_test, print_modes_paint_ink_paper_or_both) {
    const struct {
        uint8_t mode;
        uint32_t ink, paper;
    } cases[] = {{1, fg, untouched}, {2, untouched, bg}, {3, fg, bg}};
    for (const auto& c : cases) {
        // A fresh canvas per mode is needed, because modes 1 and 2 are recognised by the pixels
        // they leave `untouched`.
        int32_t h = make_canvas(16, 16, 8);
        record(h).print_mode = c.mode;
        print("A");
        expect_cell(h, 8, 'A', 0, 0, c.ink, c.paper);
    }
}

TEST_F(text_output_test, fourteen_and_double_width_fonts) {
    int32_t h = make_canvas(32, 28, 14);
    print("A");
    expect_cell(h, 14, 'A', 0, 0, fg, bg);
    int32_t d = make_canvas(32, 16, 9);
    print("A");
    // Font 9 shows the glyphs of font 8 with every pixel doubled sideways, so x / 2 finds the
    // source pixel. The 16-pixel cell still counts as one column for the cursor.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(pixel32(d, x, y), ink(8, 'A', x / 2, y) ? fg : bg) << x << "," << y;
    EXPECT_EQ(record(d).cursor_x, 2);
}

TEST_F(text_output_test, translucent_text_blends_into_the_picture) {
    int32_t h = make_canvas(8, 16);
    fill32(h, 0xFF0000FF);
    // Alpha 0x80 mixes red and the blue below about equally: each is expected as 0x7F, and the
    // result stays opaque. Mode 1 leaves pixels without ink plain blue.
    record(h).fg_colour = 0x80FF0000;
    record(h).print_mode = 1;
    print(std::string(1, char(0xDB)));
    expect_cell(h, 16, 0xDB, 0, 0, 0xFF7F007F, 0xFF0000FF);
}

TEST_F(text_output_test, text_ending_in_the_last_column_defers_the_line_break) {
    int32_t h = make_canvas(32, 64);  // 4 columns
    print("ABCD");
    // The cursor stays on column 4 rather than moving to 5. Only text_state tells a full row from
    // one whose last column is still free.
    EXPECT_EQ(record(h).cursor_x, 4);
    EXPECT_EQ(record(h).cursor_y, 1);
    EXPECT_EQ(record(h).text_state, text_state_deferred_break);
    print("");  // an empty piece keeps the pending break
    EXPECT_EQ(record(h).cursor_y, 1);
    // The pending break is carried out first, so E lands in row 2, column 1 and the cursor ends on
    // column 2.
    print("E");
    expect_cell(h, 16, 'E', 0, 16, fg, bg);
    EXPECT_EQ(record(h).cursor_x, 2);
    EXPECT_EQ(record(h).cursor_y, 2);
}

TEST_F(text_output_test, long_text_wraps_and_line_end_breaks_only_once) {
    int32_t h = make_canvas(32, 64);
    print("ABCDEF");
    expect_cell(h, 16, 'D', 24, 0, fg, bg);
    expect_cell(h, 16, 'E', 0, 16, fg, bg);
    expect_cell(h, 16, 'F', 8, 16, fg, bg);
    EXPECT_EQ(record(h).cursor_y, 2);
    // F left the cursor on column 3, so G and H take columns 3 and 4 and leave a break pending.
    // The line end uses up that break instead of adding a second one, giving row 3 and not row 4.
    print("GH", 1);  // fills row 2 exactly, then the line end
    EXPECT_EQ(record(h).cursor_x, 1);
    EXPECT_EQ(record(h).cursor_y, 3);
    EXPECT_EQ(record(h).text_state, 0);
}

TEST_F(text_output_test, pieces_of_a_status_line) {
    int32_t h = make_canvas(32, 64);
    const char* pieces[] = {"ab", "cd", "ef"};
    for (const char* p : pieces) {
        // The check runs before each piece and may break the line itself. "cd" fits exactly in
        // columns 3 and 4; "ef" then has no room.
        print_fit_check_bytes(reinterpret_cast<const uint8_t*>(p), 2);
        print(p);
    }
    print("", 1);
    // "ef" did not fit after "abcd" and went to row 2; the line end then moved to row 3.
    expect_cell(h, 16, 'e', 0, 16, fg, bg);
    EXPECT_EQ(record(h).cursor_y, 3);
    EXPECT_EQ(record(h).cursor_x, 1);
}

TEST_F(text_output_test, new_line_from_the_bottom_row_scrolls_the_print_area) {
    int32_t h = make_canvas(8, 48);  // rows 1-3, print area rows 1-2
    image_record& r = record(h);
    auto* px = reinterpret_cast<uint32_t*>(r.pixels);
    // Each pixel line stores its own number, so after the scroll a value tells which line it came
    // from.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 8; ++x) px[y * 8 + x] = 0xFF000000u | uint32_t(y);
    r.bg_colour = 0x00ABCDEF;  // stored raw: alpha 0 must not leave the old rows showing
    r.cursor_y = 2;
    new_line();
    EXPECT_EQ(r.cursor_y, 2);
    EXPECT_EQ(r.cursor_x, 1);
    for (int y = 0; y < 48; ++y) {
        uint32_t want = y < 16   ? 0xFF000000u | uint32_t(y + 16)
                        : y < 32 ? 0x00ABCDEFu
                                 : 0xFF000000u | uint32_t(y);
        ASSERT_EQ(px[y * 8 + 3], want) << "row " << y;
    }
}

TEST_F(text_output_test, one_row_print_area_at_the_bottom_for_the_end_prompt) {
    int32_t h = make_canvas(16, 48);
    set_print_area(3, 3);
    EXPECT_EQ(take_error(), 0u);
    print("", 1);
    EXPECT_EQ(record(h).cursor_y, 3);
    for (int x = 0; x < 16; ++x) EXPECT_EQ(pixel32(h, x, 40), bg);
    print("Pr");
    expect_cell(h, 16, 'P', 0, 32, fg, bg);
    EXPECT_EQ(pixel32(h, 0, 0), untouched);
}

// `passed` is the bit mask of the arguments that count: 1 row, 2 column, 4 visible, 8 first line,
// 16 last line. `error` is the expected code, 0 for success.
struct cursor_case {
    int32_t row, column, visible, first, last, passed;
    uint32_t error;
};

TEST_F(text_output_test, text_cursor_rules) {
    // 8 x 48 with font 16: one column, rows 1-3, print area rows 1-2.
    const cursor_case cases[] = {
        {3, 1, 0, 0, 0, 3, 0},  // the last row is accepted below the print area
        {4, 1, 0, 0, 0, 1, 5},  {0, 1, 0, 0, 0, 1, 5},   {2, 2, 0, 0, 0, 3, 5},
        {1, 0, 0, 0, 0, 2, 5},  {1, 1, 2, 0, 0, 4, 5},   {1, 1, 1, 31, 31, 28, 0},
        {1, 1, 1, 32, 0, 8, 5}, {1, 1, 1, 0, 32, 16, 5},
    };
    for (const auto& c : cases) {
        int32_t h = make_canvas(8, 48);
        // A break is left pending on purpose: every accepted call must drop it, even the case with
        // mask 28, which gives neither row nor column.
        record(h).text_state = text_state_deferred_break;
        set_text_cursor(c.row, c.column, c.visible, c.first, c.last, c.passed);
        EXPECT_EQ(take_error(), c.error) << "row " << c.row << " column " << c.column;
        if (c.error) continue;
        if (c.passed & 1) {
            EXPECT_EQ(record(h).cursor_y, c.row);
        }
        EXPECT_EQ(record(h).text_state, 0);
    }
}

TEST_F(text_output_test, row_above_the_print_area_is_refused) {
    make_canvas(8, 64);
    set_print_area(2, 3);
    // The limits are not symmetric: a row above the print area gives error 5, while the image's
    // last row is accepted below it.
    set_text_cursor(1, 1, 0, 0, 0, cursor_row_given);
    EXPECT_EQ(take_error(), 5u);
}

TEST_F(text_output_test, cursor_shape_goes_to_every_screen_page) {
    // Row and column 0 would be errors if they counted, but their flags are absent, so they are
    // ignored.
    set_text_cursor(0, 0, 1, 6, 7,
                    cursor_visible_given | cursor_first_line_given | cursor_last_line_given);
    for (int32_t n = 0; n < 8; ++n) {
        const image_record* p = image_at(page_slot(n));
        EXPECT_EQ(p->cursor_visible, 1) << "page " << n;
        EXPECT_EQ(p->cursor_first_line, 6);
        EXPECT_EQ(p->cursor_last_line, 7);
    }
}

TEST_F(text_output_test, tab_moves_to_the_column_after_a_multiple_of_8) {
    int32_t h = make_canvas(256, 16);
    // From column 1 the tab goes to column 9, pixel 64. After X the cursor is on column 10, so the
    // next tab goes to 17. The skipped cells are painted as spaces, not left as they were.
    print("\tX");
    expect_cell(h, 16, 'X', 64, 0, fg, bg);
    expect_cell(h, 16, ' ', 0, 0, fg, bg);
    print("\t");
    EXPECT_EQ(record(h).cursor_x, 17);
}

TEST_F(text_output_test, control_characters_move_the_cursor) {
    int32_t h = make_canvas(64, 64);
    // The literal is split because C is a hex digit and would otherwise be read as part of the
    // \x1d escape.
    print(
        "AB\x1d"
        "C");  // left: C overwrites B
    expect_cell(h, 16, 'C', 8, 0, fg, bg);
    // The cursor goes from row 1 to 2 to 3, and the third code has no effect: unlike a line end,
    // moving down does not scroll.
    print("\x1f\x1f\x1f");  // down, stopping at the bottom of the print area (row 3)
    EXPECT_EQ(record(h).cursor_y, 3);
    print("\x0b");  // home
    EXPECT_EQ(record(h).cursor_y, 1);
    EXPECT_EQ(record(h).cursor_x, 1);
    print("A\nB");
    expect_cell(h, 16, 'B', 0, 16, fg, bg);
}

TEST_F(text_output_test, text_page_cells_and_scrolling) {
    set_dest(0);
    set_colours(14, 1, colours_foreground_given | colours_background_given);
    print("Hi", 1);
    image_record& r = record(0);
    EXPECT_EQ(r.pixels[0], 'H');
    // A text page cell is two bytes, the character and then its attribute: background 1 in the
    // high four bits and foreground 14 in the low four give 0x1E.
    EXPECT_EQ(r.pixels[1], 0x1E);
    EXPECT_EQ(r.pixels[2], 'i');
    EXPECT_EQ(r.cursor_y, 2);
    // Row 24 is the last of the print area. A row takes 80 * 2 = 160 bytes, so the scroll brings Z
    // from offset 160 to 0 and "last" from 23 * 160 to 22 * 160, leaving row 24 blank.
    r.cursor_y = 24;
    r.pixels[80 * 2] = 'Z';  // row 2, column 1
    print("last", 1);        // the bottom row of the print area scrolls
    EXPECT_EQ(r.cursor_y, 24);
    EXPECT_EQ(r.pixels[0], 'Z');
    EXPECT_EQ(r.pixels[23 * 160], ' ');
    EXPECT_EQ(r.pixels[22 * 160], 'l');
}

TEST_F(text_output_test, text_page_fit_check_counts_cells) {
    set_dest(0);
    // Columns 78 to 80 leave three cells for four characters, so the check alone moves the cursor
    // to the start of row 2.
    record(0).cursor_x = 78;
    const uint8_t text[] = "abcd";
    print_fit_check_bytes(text, 4);
    EXPECT_EQ(record(0).cursor_y, 2);
    EXPECT_EQ(record(0).cursor_x, 1);
}

TEST_F(text_output_test, glyphs_never_leave_an_image_smaller_than_a_cell) {
    // At 5 x 6 not even one 8 x 16 cell fits, so both the glyphs and the scroll at the line end
    // must be clipped to the image.
    int32_t h = make_canvas(5, 6);
    print("AB", 1);
    EXPECT_EQ(take_error(), 0u);
    // Every pixel was painted or cleared by the scroll; none outside was written (ASan build).
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 5; ++x) {
            // Either colour is accepted, as the test fixes only that no pixel keeps `untouched`,
            // not which glyph parts remain visible.
            uint32_t p = pixel32(h, x, y);
            ASSERT_TRUE(p == fg || p == bg) << x << "," << y;
        }
}

}  // namespace
}  // namespace orv::test
