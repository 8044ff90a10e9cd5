// Internals of frame production shared by the producer, the frame thread and the tests: the view of
// a page that a production attempt reads, and the text-page helpers. Producer thread only (the
// frame thread, or the program thread once automatic display is off).
#pragma once

#include <atomic>
#include <cstdint>

namespace orv {

struct display_frame;

// What a production attempt reads of the visible page.
struct page_view {
    bool text = false;
    int32_t mode = 0;
    int32_t width = 0;   // pixels, or columns of a text page
    int32_t height = 0;  // pixels, or rows of a text page
    int32_t bits_per_pixel = 32;
    uint8_t* pixels = nullptr;    // 4 bytes per pixel, 1 byte per pixel, or 2 bytes per cell
    uint32_t* palette = nullptr;  // 256 entries (palette and text pages)
    uint32_t font = 16;
    int32_t cursor_x = 1, cursor_y = 1;  // 1-based
    uint8_t cursor_visible = 0, cursor_first_line = 0, cursor_last_line = 0;
    uint8_t text_state = 0;  // 2: a line break is deferred
    // Glyph rows of a character (8 bytes per row, one byte per pixel, non-zero = ink) for the
    // 8-pixel-wide form of the font: 8, 14 or 16 rows.
    const uint8_t* (*glyph_rows)(uint32_t font, uint8_t ch) = nullptr;
};

// Fills the view from the visible page; false when there is none.
using page_reader = bool (*)(page_view& view);

// produce_frame with the page read through the given reader (produce_frame uses the display page).
// page_untouched: the caller has not written the page since the previous attempt on its thread
// (see display_now_untouched).
void produce_frame_using(page_reader read, bool page_untouched = false);

// Renderer side of the hand-over (window thread). The frame on screen (state 4), or null.
display_frame* shown_display_frame();
// Takes the newest ready frame whose order is above `above` (3 -> 4) and releases every older ready
// or shown frame (-> 1); null when there is none.
display_frame* take_newest_display_frame(int64_t above);
// Whether a ready frame with an order above `above` exists (nothing is taken).
bool newer_display_frame_ready(int64_t above);

// The frame order stamped on the newest hardware command (0: none yet). Written by the thread that
// issues commands (program thread), read by the producer: an attempt whose page is unchanged still
// needs a render when commands were issued for it.
extern std::atomic<int64_t> newest_hardware_command_order;

// Rows of a text cursor with scan lines first..last in a cell h rows high; false when nothing is
// drawn. The rows are clipped to the cell.
bool text_cursor_rows(int32_t first, int32_t last, int32_t h, int32_t& row_from, int32_t& row_to);

// Palette entries 0-3 of a mode 10 page from entries 4-7 for the blink phase (0 or 1).
void mode10_blink_palette(uint32_t* palette, int32_t phase);

// Stores the emulated timer-tick count for a time of day in milliseconds into low memory.
void store_timer_ticks(uint8_t* low_memory, int64_t day_milliseconds);
// Milliseconds from that time of day until the stored count next changes (1 to 55).
int32_t ms_until_next_timer_tick(int64_t day_milliseconds);

}  // namespace orv
