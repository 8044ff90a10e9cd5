// Frame production: converts the visible page (32-bit, palette or text) into one of the three
// display frames. Runs on the frame thread while automatic display is on and on the program thread
// (display_now) once it is off; the renderer on the window thread takes frames by their state
// words.
#include "display/display_frames.h"

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "core/control_words.h"
#include "core/dialogs/dialogs.h"
#include "core/process.h"
#include "core/wake_event.h"
#include "display/frame_production.h"
#include "display/window_requests.h"
#include "graphics/display_sync.h"
#include "graphics/image_store.h"

#if defined(__SANITIZE_THREAD__)
extern "C" void AnnotateIgnoreReadsBegin(const char* file, int line);
extern "C" void AnnotateIgnoreReadsEnd(const char* file, int line);
#endif

namespace orv {

display_frame display_frames[display_frame_count];
std::atomic<int64_t> next_frame_order{1};
std::atomic<int64_t> latest_frame_order{0};
std::atomic<int32_t> auto_display{1};
std::atomic<int32_t> frame_force_refresh{0};
std::atomic<int32_t> frame_done{0};
std::atomic<uint32_t> frame_tick{0};
std::atomic<int32_t> shell_display_state{0};
std::atomic<int32_t> software_layer_position{1};
std::atomic<int32_t> text_blink_mode{1};
std::atomic<int64_t> newest_hardware_command_order{0};

namespace {

// Producer-only state (the thread that produces frames; the hand-over between the frame thread and
// the program thread goes through auto_display, so one thread at a time touches these).
uint32_t saved_palette[256];
std::vector<uint8_t> saved_indices(1);
std::vector<uint8_t> saved_cells(1);
int32_t previous_blink_phase = 0;
int32_t previous_cursor_phase = 0;
int32_t previous_cursor_column = -1;
int32_t previous_cursor_row = -1;

// The 32-bit page that the last attempt made on the drawing thread itself (automatic display off)
// left equal to a frame, whether it published that frame or found the page unchanged: its pixels
// and size, and that frame's order (0: none). Attempts made while the program may be drawing
// (automatic frames) record nothing: the frame may hold a half-drawn picture.
struct matched_page {
    const uint8_t* pixels = nullptr;
    int32_t width = 0, height = 0;
    int64_t frame_order = 0;
};
matched_page last_match;
bool attempt_on_drawing_thread = false;

void remember_match(const page_view& page, int64_t frame_order) {
    if (attempt_on_drawing_thread) last_match = {page.pixels, page.width, page.height, frame_order};
}

// Resizes a saved copy without throwing (the producer's thread must not end on an exception);
// when the memory cannot be had the copy keeps its old size and the caller drops the attempt.
void resize_saved(std::vector<uint8_t>& saved, size_t bytes) {
    try {
        saved.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
    }
}

// The producer reads the visible page while the program thread draws into it: a frame may show a
// partly drawn picture, and the next one corrects it. In a ThreadSanitizer build the plain memory
// accesses made while a frame is filled from the page go unrecorded (atomics still order them):
// reporting, and then suppressing, that accepted race for every frame of a large page slows the
// producer so much that the window falls seconds behind. Claiming, publishing and the hand-over
// between the producers stay outside, and checked.
class page_reads_unchecked {
   public:
    page_reads_unchecked() {
#if defined(__SANITIZE_THREAD__)
        AnnotateIgnoreReadsBegin(__FILE__, __LINE__);
#endif
    }
    ~page_reads_unchecked() {
#if defined(__SANITIZE_THREAD__)
        AnnotateIgnoreReadsEnd(__FILE__, __LINE__);
#endif
    }
    page_reads_unchecked(const page_reads_unchecked&) = delete;
    page_reads_unchecked& operator=(const page_reads_unchecked&) = delete;
};

void yield_once() {
    std::this_thread::sleep_for(std::chrono::milliseconds(0));
}

// Acknowledges a pending pause request (1 -> 2) and yields once.
void acknowledge_pause() {
    int32_t expected = 1;
    if (display_pause.compare_exchange_strong(expected, 2, std::memory_order_acq_rel)) yield_once();
}

// Whether the running attempt began after display_now asked for one frame (auto_display -1).
// Only such an attempt may answer the request: one that was already copying the page when the
// request came may hold a half-drawn picture, and display_now would return with it on screen.
bool attempt_answers_request = false;

// Step E: the end of every attempt.
// The answer (auto_display -1 -> 0) hands production to the program thread, which may start an
// attempt at once: every producer-only word is settled before it.
void end_attempt() {
    bool answers = attempt_answers_request;
    attempt_answers_request = false;
    int32_t expected = -1;
    if (answers) auto_display.compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
    frame_done.store(1, std::memory_order_release);
}

// Step P: the frame is published.
void publish_frame(display_frame& f) {
    frame_force_refresh.store(0, std::memory_order_relaxed);
    frame_compare_valid.store(1, std::memory_order_release);
    int64_t order = f.order.load(std::memory_order_relaxed);
    f.state.store(frame_ready, std::memory_order_release);
    latest_frame_order.store(order, std::memory_order_release);
    wake_window_thread();
    acknowledge_pause();
    end_attempt();
}

// The page did not change (or cannot be shown): the frame goes back to the free state.
// Nothing new reaches the window, so the window thread is not woken, unless hardware commands were
// issued for this attempt: they are drawn with it.
void discard_frame(display_frame& f) {
    int64_t order = f.order.load(std::memory_order_relaxed);
    latest_frame_order.store(order, std::memory_order_release);
    f.state.store(frame_free, std::memory_order_release);
    if (newest_hardware_command_order.load(std::memory_order_acquire) >= order)
        wake_window_thread();
    end_attempt();
}

// Claims a frame for writing: a free frame, else the oldest ready one older than n. The renderer
// may take a ready frame at the same moment, so that move is a compare-exchange and a lost race
// picks again. Returns the index or -1.
int claim_frame(int64_t n) {
    for (;;) {
        int candidate = -1;
        int64_t candidate_order = 0;
        for (int i = 0; i < display_frame_count; ++i) {
            if (display_frames[i].state.load(std::memory_order_acquire) != frame_ready) continue;
            int64_t o = display_frames[i].order.load(std::memory_order_relaxed);
            if (o < n && (candidate < 0 || o < candidate_order)) {
                candidate = i;
                candidate_order = o;
            }
        }
        // Of the free frames the one with the largest buffer wins (the highest-numbered among
        // equals): a frame whose buffer was given back is taken only when no other is free.
        bool candidate_free = false;
        for (int i = 0; i < display_frame_count; ++i) {
            if (display_frames[i].state.load(std::memory_order_acquire) != frame_free) continue;
            if (!candidate_free || display_frames[i].capacity >= display_frames[candidate].capacity)
                candidate = i;
            candidate_free = true;
        }
        if (candidate < 0) return -1;
        int32_t expected = display_frames[candidate].state.load(std::memory_order_acquire);
        if (expected != frame_free && expected != frame_ready) continue;
        if (display_frames[candidate].state.compare_exchange_strong(expected, frame_writing,
                                                                    std::memory_order_acq_rel))
            return candidate;
    }
}

// The newest frame in state 3 or 4 other than the one being written (null when none).
const display_frame* previous_frame() {
    const display_frame* best = nullptr;
    int64_t best_order = 0;
    for (auto& f : display_frames) {
        int32_t s = f.state.load(std::memory_order_acquire);
        if (s != frame_ready && s != frame_on_screen) continue;
        int64_t o = f.order.load(std::memory_order_relaxed);
        if (o > 0 && o > best_order) {
            best = &f;
            best_order = o;
        }
    }
    return best;
}

// Grows the frame's buffer to hold width x height pixels; false when memory runs out. The buffer
// is grown in place where the allocator can: a large buffer is its own mapping, which is extended
// without copying, and the pages it already has are not faulted in again.
bool size_frame(display_frame& f, int32_t width, int32_t height) {
    int64_t bytes = int64_t{width} * height * 4;
    if (f.capacity < bytes) {
        void* grown = std::realloc(f.pixels, static_cast<size_t>(bytes));
        if (!grown) {
            std::free(f.pixels);
            f.pixels = nullptr;
            f.capacity = 0;
            return false;
        }
        f.pixels = static_cast<uint32_t*>(grown);
        f.capacity = bytes;
    }
    f.width = width;
    f.height = height;
    return true;
}

// The previous frame the page is to be compared with; null when a forced refresh or an
// invalidated comparison asks for a whole new frame, or when there is none.
const display_frame* frame_to_compare() {
    if (frame_force_refresh.load(std::memory_order_acquire) != 0) return nullptr;
    if (frame_compare_valid.load(std::memory_order_acquire) != 1) return nullptr;
    return previous_frame();
}

// Fills the frame from the page in one pass and records the rows that differ from prev. Rows are
// compared read-only until the first difference; those equal rows are taken from prev, whose pixels
// they matched. From there each row is copied from the page and the copy, not the page, is
// compared: the page may still be drawn (automatic frames read it on the frame thread), and the
// band must name exactly the rows in which this frame differs from prev. False when nothing
// differs.
bool copy_changed_rows(display_frame& f, const page_view& page, const display_frame& prev) {
    const int32_t width = page.width, rows = page.height;
    const size_t row_bytes = size_t(width) * 4;
    const uint8_t* from = page.pixels;
    const auto* old_rows = reinterpret_cast<const uint8_t*>(prev.pixels);
    int32_t y = 0;
    while (y < rows && std::memcmp(old_rows + size_t(y) * row_bytes, from + size_t(y) * row_bytes,
                                   row_bytes) == 0)
        ++y;
    if (y == rows) return false;
    if (!size_frame(f, width, rows)) return false;
    auto* to = reinterpret_cast<uint8_t*>(f.pixels);
    std::memcpy(to, old_rows, size_t(y) * row_bytes);
    int32_t first = -1, last = -1;
    for (; y < rows; ++y) {
        const size_t at = size_t(y) * row_bytes;
        std::memcpy(to + at, from + at, row_bytes);
        if (std::memcmp(to + at, old_rows + at, row_bytes) != 0) {
            if (first < 0) first = y;
            last = y;
        }
    }
    if (first < 0) return false;
    f.base_order = prev.order.load(std::memory_order_relaxed);
    f.changed_from = first;
    f.changed_to = last;
    // A previous frame that the renderer has not taken yet may never be shown: the renderer skips
    // to the newest. The band then also covers the rows that frame changed against its own base,
    // and names that base, the frame the renderer's texture may still hold. (If the renderer takes
    // prev meanwhile, the base no longer matches its texture and it uploads the whole frame.)
    if (prev.state.load(std::memory_order_acquire) == frame_ready && prev.base_order != 0) {
        f.base_order = prev.base_order;
        f.changed_from = std::min(first, prev.changed_from);
        f.changed_to = std::max(last, prev.changed_to);
    }
    return true;
}

// Sets corner_order when the frame is at least as large as the previous frame in both directions
// and its top-left corner equals that frame. The copy, not the page, is compared (the page may
// still be drawn). The previous frame's pixels cannot change meanwhile: only this producer writes
// frames.
void note_grown_corner(display_frame& f) {
    if (frame_force_refresh.load(std::memory_order_acquire) != 0) return;
    const display_frame* prev = previous_frame();
    if (!prev || prev->width > f.width || prev->height > f.height || prev->width <= 0) return;
    const size_t prev_row = size_t(prev->width) * 4;
    for (int32_t y = 0; y < prev->height; ++y)
        if (std::memcmp(f.pixels + size_t(y) * size_t(f.width),
                        prev->pixels + size_t(y) * size_t(prev->width), prev_row) != 0)
            return;
    f.corner_order = prev->order.load(std::memory_order_relaxed);
}

// The produce_ functions fill the frame from the page and answer whether it is to be published
// (false: the page is unchanged or cannot be shown, and the frame is discarded).
// A previous frame of the same shape is compared row by row and gives the changed band; one of the
// same pixel count but another shape is compared whole and gives none.
bool produce_32(display_frame& f, const page_view& page) {
    const size_t count = size_t(page.width) * size_t(page.height);
    f.base_order = 0;  // every row counts as changed unless a band is found
    f.changed_from = 0;
    f.changed_to = page.height - 1;
    const display_frame* prev = frame_to_compare();
    if (prev && size_t(prev->width) * size_t(prev->height) == count) {
        if (software_layer_position.load(std::memory_order_relaxed) == 0) return false;
        bool changed = prev->width == page.width
                           ? copy_changed_rows(f, page, *prev)
                           : std::memcmp(prev->pixels, page.pixels, count * 4) != 0;
        if (!changed) {
            remember_match(page, prev->order.load(std::memory_order_relaxed));
            return false;
        }
        if (prev->width == page.width) {
            remember_match(page, f.order.load(std::memory_order_relaxed));
            return true;
        }
    }
    if (!size_frame(f, page.width, page.height)) return false;
    std::memcpy(f.pixels, page.pixels, count * 4);
    remember_match(page, f.order.load(std::memory_order_relaxed));
    note_grown_corner(f);
    return true;
}

int32_t blink_clock_phase() {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now().time_since_epoch())
                  .count();
    return static_cast<int32_t>((ms >> 9) & 1);
}

bool page_unchanged_palette(const page_view& page, size_t count, size_t palette_bytes) {
    if (saved_indices.size() != count) {
        resize_saved(saved_indices, count);
        return false;
    }
    if (frame_force_refresh.load(std::memory_order_acquire) != 0) return false;
    if (software_layer_position.load(std::memory_order_relaxed) == 0) return true;
    return std::memcmp(saved_indices.data(), page.pixels, count) == 0 &&
           std::memcmp(saved_palette, page.palette, palette_bytes) == 0 &&
           frame_compare_valid.load(std::memory_order_acquire) == 1;
}

bool produce_palette(display_frame& f, const page_view& page) {
    if (page.mode == 10) mode10_blink_palette(page.palette, blink_clock_phase());
    size_t count = size_t(page.width) * size_t(page.height);
    int32_t bits = page.bits_per_pixel > 8 ? 8 : page.bits_per_pixel;
    size_t palette_bytes = size_t{4} << bits;
    if (page_unchanged_palette(page, count, palette_bytes) || saved_indices.size() != count ||
        !size_frame(f, page.width, page.height)) {
        return false;
    }
    std::memcpy(saved_indices.data(), page.pixels, count);
    std::memcpy(saved_palette, page.palette, palette_bytes);
    for (size_t i = 0; i < count; ++i) f.pixels[i] = saved_palette[saved_indices[i]];
    return true;
}

// ---- Text pages -------------------------------------------------------------------------------

struct text_pass {
    int32_t columns, rows, cell_w, cell_h;
    int32_t blink_phase, cursor_phase, cursor_col, cursor_row;
    bool compare;  // the previous frame and the saved cells describe the screen
};

void draw_cell(display_frame& f, const page_view& page, const text_pass& t, int32_t col,
               int32_t row, uint8_t ch, uint8_t attr) {
    int32_t fg = attr & 15;
    int32_t bg;
    if (text_blink_mode.load(std::memory_order_relaxed) == 1) {
        bg = (attr >> 4) & 7;
        if ((attr & 0x80) && t.blink_phase == 1) fg = bg;
    } else {
        bg = attr >> 4;
    }
    const uint8_t* glyph = page.glyph_rows(page.font, ch);
    bool twice = t.cell_w == 16;
    uint32_t* top = f.pixels + size_t(row) * t.cell_h * f.width + size_t(col) * t.cell_w;
    for (int32_t y = 0; y < t.cell_h; ++y) {
        uint32_t* out = top + size_t(y) * f.width;
        for (int32_t x = 0; x < t.cell_w; ++x) {
            uint8_t ink = glyph[y * 8 + (twice ? x / 2 : x)];
            out[x] = saved_palette[ink ? fg : bg];
        }
    }
    int32_t from, to;
    if (page.cursor_visible && t.cursor_phase == 1 && col == t.cursor_col && row == t.cursor_row &&
        text_cursor_rows(page.cursor_first_line, page.cursor_last_line, t.cell_h, from, to)) {
        for (int32_t y = from; y <= to; ++y)
            for (int32_t x = 0; x < t.cell_w; ++x)
                top[size_t(y) * f.width + x] = saved_palette[attr & 15];
    }
}

// Whether a cell may keep the pixels copied from the previous frame.
bool keep_cell(const text_pass& t, int32_t col, int32_t row, const uint8_t* cell,
               const uint8_t* saved) {
    if (!t.compare || cell[0] != saved[0] || cell[1] != saved[1]) return false;
    bool blinks = (cell[1] & 0x80) && text_blink_mode.load(std::memory_order_relaxed) == 1;
    if (blinks && t.blink_phase != previous_blink_phase) return false;
    if (col == previous_cursor_column && row == previous_cursor_row) return false;
    if (col == t.cursor_col && row == t.cursor_row) {
        bool cursor_moved = col != previous_cursor_column || row != previous_cursor_row;
        if (cursor_moved || t.cursor_phase != previous_cursor_phase) return false;
    }
    return true;
}

// Decides whether the text page needs a new frame; sets t.compare. False: the page is unchanged.
bool text_page_changed(const page_view& page, text_pass& t, size_t cell_bytes) {
    bool compare_valid = frame_compare_valid.load(std::memory_order_acquire) == 1;
    bool changed = frame_force_refresh.load(std::memory_order_acquire) != 0;
    t.compare = false;
    if (saved_cells.size() != cell_bytes) {
        resize_saved(saved_cells, cell_bytes);
        std::memcpy(saved_palette, page.palette, sizeof saved_palette);
        return true;
    }
    if (software_layer_position.load(std::memory_order_relaxed) == 0 && compare_valid) return false;
    if (std::memcmp(saved_palette, page.palette, sizeof saved_palette) != 0) {
        std::memcpy(saved_palette, page.palette, sizeof saved_palette);
        return true;
    }
    if (!compare_valid) return true;
    t.compare = true;
    changed = changed || std::memcmp(saved_cells.data(), page.pixels, cell_bytes) != 0;
    changed = changed || t.blink_phase != previous_blink_phase ||
              t.cursor_phase != previous_cursor_phase || t.cursor_col != previous_cursor_column ||
              t.cursor_row != previous_cursor_row;
    return changed;
}

// Starts the frame from the previous picture when comparing; false when there is none.
bool copy_previous_picture(display_frame& f) {
    const display_frame* prev = previous_frame();
    if (!prev || prev->width != f.width || prev->height != f.height) {
        show_alert("Text Screen Update: Failed to locate previous frame's data for comparison");
        return false;
    }
    std::memcpy(f.pixels, prev->pixels, size_t(f.width) * size_t(f.height) * 4);
    return true;
}

bool produce_text(display_frame& f, const page_view& page) {
    text_pass t{};
    t.columns = page.width;
    t.rows = page.height;
    t.cell_w = text_cell_width(page.font);
    t.cell_h = text_cell_height(page.font);
    t.blink_phase = static_cast<int32_t>((frame_tick.load(std::memory_order_relaxed) >> 3) & 1);
    t.cursor_phase = t.blink_phase;
    t.cursor_col = page.cursor_x - 1;
    t.cursor_row = page.cursor_y - 1;
    if (page.text_state == 2 && page.cursor_y < t.rows) {
        t.cursor_col = 0;
        t.cursor_row = page.cursor_y;
    }
    size_t cell_bytes = size_t(t.columns) * size_t(t.rows) * 2;
    if (!text_page_changed(page, t, cell_bytes) || saved_cells.size() != cell_bytes ||
        !size_frame(f, t.columns * t.cell_w, t.rows * t.cell_h)) {
        return false;
    }
    if (t.compare && !copy_previous_picture(f)) t.compare = false;
    for (int32_t row = 0; row < t.rows; ++row) {
        for (int32_t col = 0; col < t.columns; ++col) {
            size_t at = (size_t(row) * t.columns + col) * 2;
            const uint8_t* cell = page.pixels + at;
            if (keep_cell(t, col, row, cell, saved_cells.data() + at)) continue;
            saved_cells[at] = cell[0];
            saved_cells[at + 1] = cell[1];
            draw_cell(f, page, t, col, row, cell[0], cell[1]);
        }
    }
    previous_blink_phase = t.blink_phase;
    previous_cursor_phase = t.cursor_phase;
    previous_cursor_column = t.cursor_col;
    previous_cursor_row = t.cursor_row;
    return true;
}

// The visible page as the frame producer sees it.
bool read_display_page(page_view& v) {
    image_record* r = display_record.load(std::memory_order_acquire);
    if (!r || !r->valid || !r->pixels) return false;
    v.text = r->text != 0;
    v.mode = r->mode;
    v.width = r->width;
    v.height = r->height;
    v.bits_per_pixel = r->bits_per_pixel;
    v.pixels = r->pixels;
    v.palette = r->palette;
    v.font = r->font;
    v.cursor_x = r->cursor_x;
    v.cursor_y = r->cursor_y;
    v.cursor_visible = r->cursor_visible;
    v.cursor_first_line = r->cursor_first_line;
    v.cursor_last_line = r->cursor_last_line;
    v.text_state = r->text_state;
    v.glyph_rows = &glyph_rows;
    return true;
}

bool usable(const page_view& v) {
    if (!v.pixels || v.width <= 0 || v.height <= 0) return false;
    if (v.text || v.bits_per_pixel != 32) return v.palette != nullptr && (!v.text || v.glyph_rows);
    return true;
}

// Reads the page and fills the claimed frame from it; false when there is nothing to publish.
bool fill_frame(display_frame& f, page_reader read) {
    page_reads_unchecked unchecked;
    page_view page;
    last_match = {};
    if (!read(page) || !usable(page)) return false;
    f.base_order = 0;  // palette and text frames count every row as changed
    f.changed_from = 0;
    f.changed_to = -1;
    f.corner_order = 0;
    if (page.text) return produce_text(f, page);
    if (page.bits_per_pixel == 32) return produce_32(f, page);
    return produce_palette(f, page);
}

// Whether the page, untouched by the caller since the previous attempt, is certain to compare
// equal: that attempt matched this very page with a frame that is still the newest ready or shown
// one (its pixels are written only while it is claimed, which gives it a new order), and nothing
// asks for a new frame regardless.
bool page_still_matches(page_reader read) {
    if (!attempt_on_drawing_thread || last_match.frame_order == 0) return false;
    if (frame_force_refresh.load(std::memory_order_acquire) != 0 ||
        frame_compare_valid.load(std::memory_order_acquire) != 1)
        return false;
    page_view page;
    if (!read(page) || !usable(page) || page.text || page.bits_per_pixel != 32) return false;
    if (page.pixels != last_match.pixels || page.width != last_match.width ||
        page.height != last_match.height)
        return false;
    const display_frame* prev = previous_frame();
    return prev && prev->order.load(std::memory_order_relaxed) == last_match.frame_order;
}

// Called by the producer when automatic frames have ended (a program's start-up, such as the
// viewer's growing window, is over): free frames give back their buffers, which hold pictures of
// sizes the program may never show again; the next attempts allocate what they need. The heap's
// free memory left by start-up goes back to the system too.
void release_automatic_frames_memory() {
    for (auto& f : display_frames) {
        int32_t expected = frame_free;
        if (!f.pixels ||
            !f.state.compare_exchange_strong(expected, frame_writing, std::memory_order_acq_rel))
            continue;
        std::free(f.pixels);
        f.pixels = nullptr;
        f.capacity = 0;
        f.state.store(frame_free, std::memory_order_release);
    }
    malloc_trim(0);
}

}  // namespace

void produce_frame_using(page_reader read, bool page_untouched) {
    int32_t pause = display_pause.load(std::memory_order_acquire);
    attempt_on_drawing_thread = auto_display.load(std::memory_order_acquire) == 0;
    if (pause != 0) {  // no page is read, so a pending one-frame request stays pending
        last_match = {};
        if (pause == 1) acknowledge_pause();
        end_attempt();
        return;
    }
    attempt_answers_request = auto_display.load(std::memory_order_acquire) == -1;
    int64_t n = next_frame_order.load(std::memory_order_relaxed);
    int index = claim_frame(n);
    if (index < 0) {
        attempt_answers_request = false;
        show_alert("Software frame buffer: Failed to find available frame");
        return;
    }
    display_frame& f = display_frames[index];
    next_frame_order.store(n + 1, std::memory_order_relaxed);
    f.order.store(n, std::memory_order_relaxed);
    if (page_untouched && page_still_matches(read))
        discard_frame(f);
    else if (fill_frame(f, read))
        publish_frame(f);
    else
        discard_frame(f);
}

void produce_frame() {
    produce_frame_using(&read_display_page);
}

display_frame* shown_display_frame() {
    display_frame* shown = nullptr;
    for (auto& f : display_frames)
        if (f.state.load(std::memory_order_acquire) == frame_on_screen) shown = &f;
    return shown;
}

namespace {

display_frame* newest_ready_frame(int64_t above) {
    display_frame* newest = nullptr;
    int64_t best = above;
    for (auto& f : display_frames) {
        if (f.state.load(std::memory_order_acquire) != frame_ready) continue;
        int64_t o = f.order.load(std::memory_order_relaxed);
        if (o > best) newest = &f, best = o;
    }
    return newest;
}

// Releases a ready or shown frame older than the one just taken. The producer may be reusing a
// ready frame at this moment, so that move is a compare-exchange; only the renderer holds state 4.
void release_older_frame(display_frame& f) {
    int32_t s = frame_ready;
    if (!f.state.compare_exchange_strong(s, frame_free, std::memory_order_acq_rel) &&
        s == frame_on_screen)
        f.state.store(frame_free, std::memory_order_release);
}

}  // namespace

bool newer_display_frame_ready(int64_t above) {
    return newest_ready_frame(above) != nullptr;
}

display_frame* take_newest_display_frame(int64_t above) {
    for (;;) {
        display_frame* newest = newest_ready_frame(above);
        if (!newest) return nullptr;
        int32_t expected = frame_ready;
        if (!newest->state.compare_exchange_strong(expected, frame_on_screen,
                                                   std::memory_order_acq_rel))
            continue;  // the producer took it back for writing: choose again
        int64_t order = newest->order.load(std::memory_order_relaxed);
        for (auto& f : display_frames)
            if (&f != newest && f.order.load(std::memory_order_relaxed) < order)
                release_older_frame(f);
        return newest;
    }
}

void display_now() {
    if (start_hidden.load(std::memory_order_acquire)) return;
    if (auto_display.load(std::memory_order_acquire) != 0) {
        auto_display.store(-1, std::memory_order_release);
        // The frame thread stops producing once the process is ending; the wait must then give
        // way to the park, or the orderly exit would wait for this thread for ever.
        while (auto_display.load(std::memory_order_acquire) != 0) {
            if (exit_requested.load(std::memory_order_acquire)) end_program();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        release_automatic_frames_memory();
        return;
    }
    if (display_pause.load(std::memory_order_acquire) == 1) {
        acknowledge_pause();
        if (start_hidden.load(std::memory_order_acquire)) {
            frame_done.store(1, std::memory_order_release);
            return;
        }
    }
    produce_frame();
}

void display_now_untouched() {
    if (start_hidden.load(std::memory_order_acquire) ||
        auto_display.load(std::memory_order_acquire) != 0 ||
        display_pause.load(std::memory_order_acquire) != 0) {
        display_now();
        return;
    }
    produce_frame_using(&read_display_page, true);
}

void auto_display_on() {
    auto_display.store(1, std::memory_order_release);
    frame_thread_wake.signal();
}

int32_t auto_display_state() {
    return auto_display.load(std::memory_order_acquire) != 0 ? -1 : 0;
}

void wait_for_frame() {
    if (auto_display.load(std::memory_order_acquire) == 0) {
        display_now();
        return;
    }
    frame_done.store(0, std::memory_order_release);
    while (frame_done.load(std::memory_order_acquire) == 0) {
        if (exit_requested.load(std::memory_order_acquire)) end_program();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void reset_display_frames_for_test() {
    for (auto& f : display_frames) {
        std::free(f.pixels);
        f.pixels = nullptr;
        f.width = f.height = 0;
        f.capacity = 0;
        f.order.store(0);
        f.base_order = 0;
        f.changed_from = 0;
        f.changed_to = -1;
        f.corner_order = 0;
        f.state.store(frame_free);
    }
    next_frame_order.store(1);
    latest_frame_order.store(0);
    auto_display.store(1);
    frame_force_refresh.store(0);
    frame_done.store(0);
    frame_tick.store(0);
    software_layer_position.store(1);
    text_blink_mode.store(1);
    newest_hardware_command_order.store(0);
    std::memset(saved_palette, 0, sizeof saved_palette);
    saved_indices.assign(1, 0);
    saved_cells.assign(1, 0);
    previous_blink_phase = previous_cursor_phase = 0;
    previous_cursor_column = previous_cursor_row = -1;
    last_match = {};
}

}  // namespace orv
