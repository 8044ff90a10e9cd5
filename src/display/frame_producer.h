// Internals of the frame producer shared by its files: the producer's memory, the slot hand-over
// (frame_slots.cpp) and the page producers (pixel_frames.cpp, text_frames.cpp). Producer thread
// only (the frame thread, or the program thread once automatic display is off), except the
// renderer's side of the hand-over, declared in frame_production.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "display/display_frames.h"
#include "display/frame_production.h"

namespace orv {

// The 32-bit page that the last attempt made on the drawing thread itself (automatic display off)
// left equal to a frame, whether it published that frame or found the page unchanged: its pixels
// and size, and that frame's order (0: none). Attempts made while the program may be drawing
// (automatic frames) record nothing: the frame may hold a half-drawn picture.
struct matched_page {
    const uint8_t* pixels = nullptr;
    int32_t width = 0, height = 0;
    int64_t frame_order = 0;
};

// Everything the producer remembers between attempts. The hand-over between the frame thread and
// the program thread goes through auto_display, so one thread at a time touches it.
struct producer_memory {
    // Copies of what the last palette or text frame was made from.
    uint32_t saved_palette[256] = {};
    std::vector<uint8_t> saved_indices = std::vector<uint8_t>(1);
    std::vector<uint8_t> saved_cells = std::vector<uint8_t>(1);
    // The last text frame's blink phases and cursor cell.
    int32_t previous_blink_phase = 0;
    int32_t previous_cursor_phase = 0;
    int32_t previous_cursor_column = -1;
    int32_t previous_cursor_row = -1;
    matched_page last_match;
    bool attempt_on_drawing_thread = false;
    // Whether the running attempt began after display_now asked for one frame (auto_display -1).
    // Only such an attempt may answer the request: one that was already copying the page when the
    // request came may hold a half-drawn picture, and display_now would return with it on screen.
    bool attempt_answers_request = false;
    // next_frame_order when a long rest last gave the spare buffers back (-1: never).
    int64_t released_at_order = -1;
    // A long rest asked the renderer to give back its texture, and no rest's end has asked it to
    // take the texture up again since.
    bool texture_given_back = false;
};
extern producer_memory producer;

// Records the page as matching frame `frame_order` (attempts on the drawing thread only).
void remember_match(const page_view& page, int64_t frame_order);
// Resizes a saved copy without throwing (the producer's thread must not end on an exception);
// when the memory cannot be had the copy keeps its old size and the caller drops the attempt.
void resize_saved(std::vector<uint8_t>& saved, size_t bytes);

// ---- The slot hand-over (frame_slots.cpp): the only code that reads or changes a state word ----

// Claims a frame for writing (-> 2): a free frame, else the oldest ready one older than n. Null
// when no frame can be had.
display_frame* claim_frame(int64_t n);
// The claimed frame is published (2 -> 3) or goes back unused (2 -> 1).
void mark_frame_ready(display_frame& f);
void mark_frame_free(display_frame& f);
// Whether the frame is ready and not yet taken by the renderer (state 3).
bool frame_is_ready(const display_frame& f);
// The newest frame in state 3 or 4 (null when none).
const display_frame* previous_frame();
// Grows the frame's buffer to hold width x height pixels; false when memory runs out.
bool size_frame(display_frame& f, int32_t width, int32_t height);
// Free frames give their buffers back.
void release_free_frame_buffers();
// Every frame free, without a buffer, order 0.
void reset_frame_slots();

// ---- The page producers: fill the claimed frame, and answer whether it is to be published ----

bool produce_32(display_frame& f, const page_view& page);       // pixel_frames.cpp
bool produce_palette(display_frame& f, const page_view& page);  // pixel_frames.cpp
bool produce_text(display_frame& f, const page_view& page);     // text_frames.cpp

}  // namespace orv
