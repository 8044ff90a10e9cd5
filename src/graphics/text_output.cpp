// Text output at the text cursor of the dest page: glyphs of the built-in fonts drawn by the
// print mode, control characters, line wrapping with the deferred line break, and scrolling of
// the print area. Text pages get the same layout in cells. Program thread only.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "core/control_words.h"
#include "core/errors.h"
#include "graphics/drawing.h"
#include "graphics/drawing_internal.h"
#include "strings/rt_string.h"

namespace orv {
namespace {

// Width of one column and of the whole line in the image's own units (pixels, or cells).
int32_t unit_width(const image_record& r) {
    return r.text ? 1 : font_width(r.font);
}
int32_t line_width(const image_record& r) {
    return r.width;
}

// Moves the print area up by one character height and fills the freed strip with the background
// colour; pixel rows outside the area stay put. With rows 1 to 24 and a font height of 16, top is
// 0 and end 384, so 368 pixel rows move up and 368 to 383 are filled.
void scroll_graphics(image_record& r) {
    int32_t fh = font_height(r.font);
    size_t row_bytes = size_t(r.width) * r.bytes_per_pixel;
    int32_t top = (r.top_row - 1) * fh;
    // The cut to r.height matters when the height is no multiple of the font height: bottom row 13
    // at 16 pixels would end at 208 in an image 200 high.
    int32_t end = std::min<int32_t>(r.bottom_row * fh, r.height);  // one past the area
    if (end - top > fh)
        std::memmove(r.pixels + size_t(top) * row_bytes, r.pixels + size_t(top + fh) * row_bytes,
                     size_t(end - top - fh) * row_bytes);
    // A one-row area has nothing to move and is only filled; the max keeps the strip from reaching
    // above an area cut shorter than one character.
    clip_rect freed{0, std::max(top, end - fh), r.width - 1, end - 1};
    if (freed.y1 <= freed.y2) fill_rect_raw(r, freed, r.bg_colour);
}

// Same scheme in cells of two bytes, character then attribute, so a row takes width * 2 bytes.
void scroll_text(image_record& r) {
    size_t row_bytes = size_t(r.width) * 2;
    int32_t top = r.top_row - 1, end = std::min<int32_t>(r.bottom_row, r.height);
    if (end - top > 1)
        std::memmove(r.pixels + size_t(top) * row_bytes, r.pixels + size_t(top + 1) * row_bytes,
                     size_t(end - top - 1) * row_bytes);
    fill_text_rows(r, end - 1, end);
}

// Leaves text_state alone; callers that settle a deferred break clear it first. A cursor below the
// print area also ends up here: at row 25 with bottom row 24 it steps to 26, the area scrolls and
// the cursor lands on 24.
void new_line_on(image_record& r) {
    r.cursor_x = 1;
    r.cursor_y = int16_t(r.cursor_y + 1);
    if (r.cursor_y <= r.bottom_row) return;
    if (r.text)
        scroll_text(r);
    else
        scroll_graphics(r);
    r.cursor_y = r.bottom_row;
}

void draw_glyph(image_record& r, uint8_t ch) {
    int32_t fw = font_width(r.font), fh = font_height(r.font);
    int32_t x0 = (r.cursor_x - 1) * fw, y0 = (r.cursor_y - 1) * fh;
    const uint8_t* glyph = glyph_rows(r.font, ch);
    // The glyph table has 8 bytes per row, one per column, so at width 16 screen columns 4 and 5
    // both read glyph column 2.
    int shift = fw == 16 ? 1 : 0;  // double-width fonts draw every glyph column twice
    for (int32_t row = 0; row < fh; ++row) {
        int32_t y = y0 + row;
        if (y < 0 || y >= r.height) continue;
        for (int32_t col = 0; col < fw; ++col) {
            int32_t x = x0 + col;
            if (x < 0 || x >= r.width) continue;
            // Bit 1 of print_mode draws the ink and bit 2 the background; a pixel whose bit is
            // clear keeps what was there.
            bool ink = glyph[row * 8 + (col >> shift)] != 0;
            if (ink && (r.print_mode & 1))
                plot_pixel(r, x, y, r.fg_colour);
            else if (!ink && (r.print_mode & 2))
                plot_pixel(r, x, y, r.bg_colour);
        }
    }
}

void put_cell(image_record& r, uint8_t ch) {
    // The cell is written straight into the pixel buffer, so a cursor outside the page must be
    // turned away first.
    if (r.cursor_x < 1 || r.cursor_x > r.width || r.cursor_y < 1 || r.cursor_y > r.height) return;
    uint8_t* cell = r.pixels + (size_t(r.cursor_y - 1) * r.width + size_t(r.cursor_x - 1)) * 2;
    cell[0] = ch, cell[1] = text_attribute(r);
}

// Draws ch at the cursor and advances. When the next cell would not fit: breaks the line now
// if `break_when_full`, else keeps the cursor on the last column with the break deferred.
// Returns whether it started a new line.
bool put_visible(image_record& r, uint8_t ch, bool break_when_full) {
    if (r.text)
        put_cell(r, ch);
    else
        draw_glyph(r, ch);
    int32_t fw = unit_width(r);
    r.cursor_x = int16_t(r.cursor_x + 1);
    // cursor_x is already advanced here. At width 640 and font width 8, after column 79 the test
    // is 632 >= 632 and the line goes on; after column 80 it is 632 >= 640 and the line is full.
    if (line_width(r) - fw >= fw * (r.cursor_x - 1)) return false;
    if (break_when_full) {
        new_line_on(r);
        return true;
    }
    r.cursor_x = int16_t(line_width(r) / fw);
    r.text_state = text_state_deferred_break;
    return false;
}

// Spaces up to and including the next column that is a multiple of 8.
bool put_tab(image_record& r, bool more_follow) {
    for (;;) {
        // Taken before the cursor moves: from column 3 the spaces fill columns 3 to 8 and the next
        // character goes to 9. A line break ends the tab early, so it never continues on the new
        // line.
        bool final_space = r.cursor_x % 8 == 0;
        if (put_visible(r, ' ', more_follow || !final_space)) return true;
        if (final_space || r.text_state) return false;
    }
}

// The cursor stops at the edges: these codes neither wrap nor scroll, and they draw nothing.
void move_within_print_area(image_record& r, uint8_t ch) {
    int32_t columns = text_columns(r);
    if (ch == 28 && r.cursor_x < columns) ++r.cursor_x;
    if (ch == 29 && r.cursor_x > 1) --r.cursor_x;
    if (ch == 30 && r.cursor_y > r.top_row) --r.cursor_y;
    if (ch == 31 && r.cursor_y < r.bottom_row) ++r.cursor_y;
}

// One character; returns whether it started a new line.
bool put_character(image_record& r, uint8_t ch, bool more_follow) {
    switch (ch) {
        case 7:
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            return false;
        case 9:
            return put_tab(r, more_follow);
        case 10:
        case 13:
            // Returning true spares a second break when this is the last character of a print with
            // line_end 1.
            new_line_on(r);
            return true;
        case 11:
            r.cursor_x = 1, r.cursor_y = r.top_row;
            return false;
        case 12:
            clear_screen(0, 0, 0);
            return false;
        case 28:
        case 29:
        case 30:
        case 31:
            move_within_print_area(r, ch);
            return false;
        default:
            return put_visible(r, ch, more_follow);
    }
}

void print_console(const uint8_t* text, size_t length, int32_t line_end) {
    std::fwrite(text, 1, length, stdout);
    if (line_end) std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace

void new_line() {
    if (error_pending()) return;
    if (image_record* r = dest_page()) {
        // A deferred break is absorbed by this one, so a full line followed by new_line moves down
        // one row, not two.
        r->text_state = 0;
        new_line_on(*r);
    }
}

// Only the length counts. At column 75 of 80, six characters still fit and seven start a new line.
// Column 1 is left alone because a new line would give no more room, and a deferred break because
// the next print carries it out.
void print_fit_check_bytes(const uint8_t*, size_t length) {
    if (error_pending()) return;
    image_record* r = dest_page();
    if (!r || r->console || r->text_state || r->cursor_x == 1) return;
    int64_t fw = unit_width(*r);
    if ((r->cursor_x - 1) * fw + int64_t(length) * fw > r->width) new_line_on(*r);
}

void print_text_bytes(const uint8_t* text, size_t length, int32_t line_end) {
    if (error_pending()) return;
    image_record* r = dest_page();
    if (!r) return;
    if (r->console) return print_console(text, length, line_end);
    if (r->text_state == text_state_deferred_break) {
        if (length == 0 && line_end == 0) return;
        r->text_state = 0;
        new_line_on(*r);
        // For an empty text with a line end, the deferred break just made is that line end.
        if (length == 0) return;
    }
    bool just_broke = false;
    for (size_t i = 0; i < length; ++i) {
        // A line end counts as something following, so a text that exactly fills the line breaks
        // at once, and just_broke then prevents an extra empty line.
        bool more_follow = i + 1 < length || line_end == 1;
        just_broke = put_character(*r, text[i], more_follow);
        // An error raised by a character drops the rest of the text and the line end.
        if (error_pending()) return;
    }
    if (line_end == 1 && !just_broke) {
        r->text_state = 0;
        new_line_on(*r);
    }
}

void print_fit_check(const rt_string* text) {
    print_fit_check_bytes(text ? text->data : nullptr, text ? size_t(text->length) : 0);
}

// A null string prints as an empty one, so its line end still takes effect.
void print_text(const rt_string* text, int32_t line_end) {
    print_text_bytes(text ? text->data : nullptr, text ? size_t(text->length) : 0, line_end);
}

// ---- Cursor and print area --------------------------------------------------------------------

namespace {

// The bits in passed tell which fields count; the others are ignored.
struct cursor_args {
    int32_t row, column, visible, first_line, last_line, passed;
};

bool cursor_args_valid(const image_record& r, const cursor_args& a) {
    int32_t rows = text_rows(r), columns = text_columns(r);
    // The last row of the page is allowed even outside the print area: with 25 rows and an area of
    // 5 to 20, row 25 passes while 4 and 22 are refused.
    if ((a.passed & cursor_row_given) &&
        (a.row < r.top_row || (a.row > r.bottom_row && a.row != rows) || a.row > rows))
        return false;
    if ((a.passed & cursor_column_given) && (a.column < 1 || a.column > columns)) return false;
    if ((a.passed & cursor_visible_given) && a.visible != 0 && a.visible != 1) return false;
    if ((a.passed & cursor_first_line_given) && (a.first_line < 0 || a.first_line > 31))
        return false;
    if ((a.passed & cursor_last_line_given) && (a.last_line < 0 || a.last_line > 31)) return false;
    return true;
}

void store_cursor_shape(image_record& r, const cursor_args& a) {
    if (a.passed & cursor_visible_given) r.cursor_visible = uint8_t(a.visible);
    if (a.passed & cursor_first_line_given) r.cursor_first_line = uint8_t(a.first_line);
    if (a.passed & cursor_last_line_given) r.cursor_last_line = uint8_t(a.last_line);
}

}  // namespace

void set_text_cursor(int32_t row, int32_t column, int32_t visible, int32_t first_line,
                     int32_t last_line, int32_t passed) {
    if (error_pending()) return;
    image_record* r = dest_page();
    if (!r) return;
    if (r->console) {
        // The console gets a cursor escape sequence only when row and column are both given; the
        // shape arguments have no effect there.
        if ((passed & cursor_row_given) && (passed & cursor_column_given))
            std::printf("\x1b[%d;%dH", row, column);
        std::fflush(stdout);
        return;
    }
    cursor_args a{row, column, visible, first_line, last_line, passed};
    // All arguments are checked before the first is stored, so a refused call leaves the page
    // unchanged.
    if (!cursor_args_valid(*r, a)) return signal_error(error_illegal_function_call);
    if (passed & cursor_row_given) r->cursor_y = int16_t(row);
    if (passed & cursor_column_given) r->cursor_x = int16_t(column);
    // Drops a deferred break, or the next print would first move off the position just set.
    r->text_state = 0;
    if (!(passed & (cursor_visible_given | cursor_first_line_given | cursor_last_line_given)))
        return;
    // The shape is shared by the screen pages, so it is stored in each of them, while the position
    // belongs to the dest page alone. Another image keeps its own shape.
    if (!(r->flags & image_is_screen_page)) return store_cursor_shape(*r, a);
    for (uint32_t n = 0; n < page_count(); ++n)
        if (image_record* page = image_at(page_slot(int32_t(n)))) store_cursor_shape(*page, a);
}

void set_print_area(int32_t top_row, int32_t bottom_row) {
    if (error_pending()) return;
    image_record* r = dest_page();
    if (!r) return;
    int32_t rows = text_rows(*r);
    // The max lets an area of 1 to 1 through even when text_rows gives 0.
    if (top_row < 1 || bottom_row < top_row || bottom_row > std::max(rows, 1))
        return signal_error(error_illegal_function_call);
    r->top_row = int16_t(top_row), r->bottom_row = int16_t(bottom_row);
    // The old cursor may lie outside the new area, so printing restarts at its top left, without
    // any deferred break.
    r->cursor_x = 1, r->cursor_y = int16_t(top_row);
    r->text_state = 0;
}

}  // namespace orv
