// Frames of text pages: cells drawn with the built-in glyphs in the saved palette, only the cells
// that changed (or blink, or hold the cursor) drawn over a copy of the previous frame. Producer
// thread only.
#include <cstring>

#include "core/dialogs/dialogs.h"
#include "display/display_frames.h"
#include "display/frame_producer.h"
#include "display/frame_production.h"
#include "graphics/display_sync.h"
#include "graphics/image_store.h"

namespace orv {

namespace {

// Turns a text page into a frame, redrawing as few cells as it can. produce_text fills a text_pass
// with the cell size, blink phase and cursor place, and text_page_changed checks these and the
// page against what producer saved from the last frame. If a frame is due, the previous picture is
// copied in and each cell that keep_cell rejects is saved and drawn by draw_cell. The previous
// phases and cursor place are updated only after the loop, because keep_cell reads them for each
// cell.
struct text_pass {
    int32_t columns, rows, cell_w, cell_h;
    int32_t blink_phase, cursor_phase, cursor_col, cursor_row;
    bool compare;  // the previous frame and the saved cells describe the screen
};

void draw_cell(display_frame& f, const page_view& page, const text_pass& t, int32_t col,
               int32_t row, uint8_t ch, uint8_t attr) {
    int32_t fg = attr & 15;
    int32_t bg;
    // In blink mode 1 the top attribute bit means blinking and leaves three bits for the
    // background. Attribute 0x9E gives foreground 14 on background 1, and in phase 1 the glyph
    // takes colour 1 and vanishes. In other modes the background is 9.
    if (text_blink_mode.load(std::memory_order_relaxed) == 1) {
        bg = (attr >> 4) & 7;
        if ((attr & 0x80) && t.blink_phase == 1) fg = bg;
    } else {
        bg = attr >> 4;
    }
    const uint8_t* glyph = page.glyph_rows(page.font, ch);
    bool twice = t.cell_w == 16;
    // For 8x16 cells in a frame 640 wide, row 2 and column 3 start at pixel 2 * 16 * 640 + 24 =
    // 20504.
    uint32_t* top = f.pixels + size_t(row) * t.cell_h * f.width + size_t(col) * t.cell_w;
    for (int32_t y = 0; y < t.cell_h; ++y) {
        uint32_t* out = top + size_t(y) * f.width;
        for (int32_t x = 0; x < t.cell_w; ++x) {
            // Glyphs hold one byte per pixel, eight to a row. A 16-wide cell doubles each column,
            // so x 6 and 7 both read column 3.
            uint8_t ink = glyph[y * 8 + (twice ? x / 2 : x)];
            out[x] = producer.saved_palette[ink ? fg : bg];
        }
    }
    int32_t from, to;
    // Painted after the glyph and in the attribute's own foreground rather than fg, so the cursor
    // shows even while a blinking character is hidden.
    if (page.cursor_visible && t.cursor_phase == 1 && col == t.cursor_col && row == t.cursor_row &&
        text_cursor_rows(page.cursor_first_line, page.cursor_last_line, t.cell_h, from, to)) {
        for (int32_t y = from; y <= to; ++y)
            for (int32_t x = 0; x < t.cell_w; ++x)
                top[size_t(y) * f.width + x] = producer.saved_palette[attr & 15];
    }
}

// Whether a cell may keep the pixels copied from the previous frame.
bool keep_cell(const text_pass& t, int32_t col, int32_t row, const uint8_t* cell,
               const uint8_t* saved) {
    if (!t.compare || cell[0] != saved[0] || cell[1] != saved[1]) return false;
    bool blinks = (cell[1] & 0x80) && text_blink_mode.load(std::memory_order_relaxed) == 1;
    if (blinks && t.blink_phase != producer.previous_blink_phase) return false;
    // The copied pixels may contain the old cursor, so its cell is redrawn even if the character
    // is the same.
    if (col == producer.previous_cursor_column && row == producer.previous_cursor_row) return false;
    if (col == t.cursor_col && row == t.cursor_row) {
        bool cursor_moved =
            col != producer.previous_cursor_column || row != producer.previous_cursor_row;
        if (cursor_moved || t.cursor_phase != producer.previous_cursor_phase) return false;
    }
    return true;
}

// Decides whether the text page needs a new frame; sets t.compare. False: the page is unchanged.
bool text_page_changed(const page_view& page, text_pass& t, size_t cell_bytes) {
    bool compare_valid = frame_compare_valid.load(std::memory_order_acquire) == 1;
    bool changed = frame_force_refresh.load(std::memory_order_acquire) != 0;
    t.compare = false;
    // A page of another size has no usable saved cells, so everything is redrawn. produce_text
    // checks the size again before indexing them.
    if (producer.saved_cells.size() != cell_bytes) {
        resize_saved(producer.saved_cells, cell_bytes);
        std::memcpy(producer.saved_palette, page.palette, sizeof producer.saved_palette);
        return true;
    }
    // At position 0 a valid comparison state ends the matter, even if a refresh was asked for. The
    // saved palette is left alone, so a palette change is still detected later.
    if (software_layer_position.load(std::memory_order_relaxed) == 0 && compare_valid) return false;
    // A new palette can recolour any cell, so compare stays false and no old pixels are reused.
    if (std::memcmp(producer.saved_palette, page.palette, sizeof producer.saved_palette) != 0) {
        std::memcpy(producer.saved_palette, page.palette, sizeof producer.saved_palette);
        return true;
    }
    if (!compare_valid) return true;
    t.compare = true;
    // A forced refresh skips this comparison but leaves compare set, so unchanged cells are still
    // kept from the copy.
    changed = changed || std::memcmp(producer.saved_cells.data(), page.pixels, cell_bytes) != 0;
    changed = changed || t.blink_phase != producer.previous_blink_phase ||
              t.cursor_phase != producer.previous_cursor_phase ||
              t.cursor_col != producer.previous_cursor_column ||
              t.cursor_row != producer.previous_cursor_row;
    return changed;
}

// Starts the frame from the previous picture when comparing; false when there is none.
bool copy_previous_picture(display_frame& f) {
    const display_frame* prev = previous_frame();
    // The copy is one block, so it needs a picture of identical dimensions.
    if (!prev || prev->width != f.width || prev->height != f.height) {
        show_alert("Text Screen Update: Failed to locate previous frame's data for comparison");
        return false;
    }
    std::memcpy(f.pixels, prev->pixels, size_t(f.width) * size_t(f.height) * 4);
    return true;
}

}  // namespace

bool produce_text(display_frame& f, const page_view& page) {
    text_pass t{};
    t.columns = page.width;
    t.rows = page.height;
    t.cell_w = font_width(page.font);
    t.cell_h = font_height(page.font);
    // The phase flips every 8 ticks: ticks 8 to 15 give 1, ticks 16 to 23 give 0.
    t.blink_phase = static_cast<int32_t>((frame_tick.load(std::memory_order_relaxed) >> 3) & 1);
    t.cursor_phase = t.blink_phase;
    t.cursor_col = page.cursor_x - 1;
    t.cursor_row = page.cursor_y - 1;
    // cursor_y counts from 1, so used as a zero-based row it names the next line. On the last row
    // there is none and the cursor stays put.
    if (page.text_state == 2 && page.cursor_y < t.rows) {
        t.cursor_col = 0;
        t.cursor_row = page.cursor_y;
    }
    size_t cell_bytes = size_t(t.columns) * size_t(t.rows) * 2;
    // text_page_changed must run first, as it sets compare and may resize saved_cells. False
    // therefore means either an unchanged page or a buffer of the wrong size.
    if (!text_page_changed(page, t, cell_bytes) || producer.saved_cells.size() != cell_bytes ||
        !size_frame(f, t.columns * t.cell_w, t.rows * t.cell_h)) {
        return false;
    }
    // Without a picture to start from, clearing compare makes keep_cell reject every cell, giving
    // a full redraw.
    if (t.compare && !copy_previous_picture(f)) t.compare = false;
    for (int32_t row = 0; row < t.rows; ++row) {
        for (int32_t col = 0; col < t.columns; ++col) {
            size_t at = (size_t(row) * t.columns + col) * 2;
            const uint8_t* cell = page.pixels + at;
            // A kept cell already equals its saved bytes, so only redrawn cells need saving.
            if (keep_cell(t, col, row, cell, producer.saved_cells.data() + at)) continue;
            producer.saved_cells[at] = cell[0];
            producer.saved_cells[at + 1] = cell[1];
            draw_cell(f, page, t, col, row, cell[0], cell[1]);
        }
    }
    producer.previous_blink_phase = t.blink_phase;
    producer.previous_cursor_phase = t.cursor_phase;
    producer.previous_cursor_column = t.cursor_col;
    producer.previous_cursor_row = t.cursor_row;
    return true;
}

}  // namespace orv
