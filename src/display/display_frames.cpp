// Frame production: converts the visible page (32-bit, palette or text) into one of the three
// display frames (the page kinds in pixel_frames.cpp and text_frames.cpp, the frames' states in
// frame_slots.cpp). Runs on the frame thread while automatic display is on and on the program
// thread (display_now) once it is off; the renderer on the window thread takes frames by their
// state words.
#include "display/display_frames.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core/dialogs/dialogs.h"
#include "core/wake_event.h"
#include "display/frame_producer.h"
#include "display/frame_production.h"
#include "display/window_requests.h"
#include "graphics/display_sync.h"
#include "graphics/image_store.h"

#if defined(__SANITIZE_THREAD__)
extern "C" void AnnotateIgnoreReadsBegin(const char* file, int line);
extern "C" void AnnotateIgnoreReadsEnd(const char* file, int line);
#endif

namespace orv {

std::atomic<int64_t> next_frame_order{1};
std::atomic<int64_t> latest_frame_order{0};
std::atomic<int32_t> frame_force_refresh{0};
std::atomic<int32_t> frame_texture_release{0};
std::atomic<uint32_t> frame_tick{0};
std::atomic<int32_t> software_layer_position{1};
std::atomic<int32_t> text_blink_mode{1};
std::atomic<int64_t> newest_hardware_command_order{0};

producer_memory producer;

void remember_match(const page_view& page, int64_t frame_order) {
    if (producer.attempt_on_drawing_thread)
        producer.last_match = {page.pixels, page.width, page.height, frame_order};
}

void resize_saved(std::vector<uint8_t>& saved, size_t bytes) {
    try {
        saved.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
    }
}

namespace {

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

// The end of every attempt to make a frame, published or discarded. The answer to a last-frame
// request hands production to the program thread, which may start an attempt at once: every
// producer-only word is settled before it.
void end_attempt() {
    const bool answers = producer.attempt_answers_request;
    producer.attempt_answers_request = false;
    end_production_attempt(answers);
}

// Publishes a finished frame: it becomes the newest ready frame, the window thread is woken to
// show it, and a pending pause is acknowledged.
void publish_frame(display_frame& f) {
    frame_force_refresh.store(0, std::memory_order_relaxed);
    frame_compare_valid.store(1, std::memory_order_release);
    int64_t order = f.order.load(std::memory_order_relaxed);
    mark_frame_ready(f);
    latest_frame_order.store(order, std::memory_order_release);
    wake_window_thread();
    acknowledge_pause_request();
    end_attempt();
}

// The page did not change (or cannot be shown): the frame goes back to the free state.
// Nothing new reaches the window, so the window thread is not woken, unless hardware commands were
// issued for this attempt: they are drawn with it.
void discard_frame(display_frame& f) {
    int64_t order = f.order.load(std::memory_order_relaxed);
    latest_frame_order.store(order, std::memory_order_release);
    mark_frame_free(f);
    if (newest_hardware_command_order.load(std::memory_order_acquire) >= order)
        wake_window_thread();
    end_attempt();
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
    producer.last_match = {};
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
    const matched_page& last_match = producer.last_match;
    if (!producer.attempt_on_drawing_thread || last_match.frame_order == 0) return false;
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

}  // namespace

void produce_frame_using(page_reader read, bool page_untouched) {
    const display_pause_state pause = display_pause.load(std::memory_order_acquire);
    producer.attempt_on_drawing_thread = !frames_are_automatic();
    if (pause != display_pause_state::idle) {  // no page is read: a last-frame request stays
        producer.last_match = {};
        acknowledge_pause_request();
        end_attempt();
        return;
    }
    producer.attempt_answers_request =
        auto_display.load(std::memory_order_acquire) == auto_display_mode::last_frame_requested;
    int64_t n = next_frame_order.load(std::memory_order_relaxed);
    display_frame* claimed = claim_frame(n);
    if (!claimed) {
        producer.attempt_answers_request = false;
        show_alert("Software frame buffer: Failed to find available frame");
        return;
    }
    display_frame& f = *claimed;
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

void display_now() {
    if (start_hidden.load(std::memory_order_acquire)) return;
    if (frames_are_automatic()) {
        request_last_automatic_frame();
        // Automatic frames have ended (a program's start-up, such as the viewer's growing
        // window, is over): free frames give back their buffers, which hold pictures of sizes the
        // program may never show again, and the heap its free memory.
        release_free_frame_buffers();
        malloc_trim(0);
        return;
    }
    if (acknowledge_pause_request() && start_hidden.load(std::memory_order_acquire)) {
        end_production_attempt(false);
        return;
    }
    produce_frame();
}

void display_now_untouched() {
    if (start_hidden.load(std::memory_order_acquire) || frames_are_automatic() ||
        display_pause.load(std::memory_order_acquire) != display_pause_state::idle) {
        display_now();
        return;
    }
    produce_frame_using(&read_display_page, true);
}

void give_back_resting_memory() {
    if (frames_are_automatic()) return;
    const int64_t order = next_frame_order.load(std::memory_order_relaxed);
    if (order != producer.released_at_order) {
        producer.released_at_order = order;
        release_free_frame_buffers();
        malloc_trim(0);
    }
    if (producer.texture_given_back) return;
    producer.texture_given_back = true;
    frame_texture_release.store(frame_texture_ask::give_back, std::memory_order_release);
    wake_window_thread();
}

void take_up_resting_memory() {
    if (!producer.texture_given_back) return;
    producer.texture_given_back = false;
    frame_texture_release.store(frame_texture_ask::take_up, std::memory_order_release);
    wake_window_thread();
}

void auto_display_on() {
    auto_display.store(auto_display_mode::on, std::memory_order_release);
    frame_thread_wake.signal();
}

int32_t auto_display_state() {
    return frames_are_automatic() ? -1 : 0;
}

void wait_for_frame() {
    if (!frames_are_automatic()) {
        display_now();
        return;
    }
    wait_for_next_attempt();
}

void reset_display_frames_for_test() {
    reset_frame_slots();
    next_frame_order.store(1);
    latest_frame_order.store(0);
    auto_display.store(auto_display_mode::on);
    frame_force_refresh.store(0);
    frame_texture_release.store(0);
    frame_done.store(0);
    frame_tick.store(0);
    software_layer_position.store(1);
    text_blink_mode.store(1);
    newest_hardware_command_order.store(0);
    producer = producer_memory{};
}

}  // namespace orv
