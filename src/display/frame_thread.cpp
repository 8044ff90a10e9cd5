// The frame thread: a 16 ms loop that produces a frame every second pass while automatic display
// is on, advances the text blink tick and the emulated timer-tick count, and carries out the
// orderly exit when the window is closed or the program asks to close. While frames come only
// from display_now and the visible page does not blink (not a text page), it rests until woken
// (frame_thread_wake: automatic display switched on, a close requested, the program thread's rest
// for input ended) or until the tick count next changes, which nobody reads while the program
// thread rests. Frame thread only.
#include <pthread.h>

#include <cmath>
#include <cstdint>

#include "core/control_words.h"
#include "core/process.h"
#include "core/timing.h"
#include "core/wake_event.h"
#include "display/display_frames.h"
#include "display/frame_production.h"
#include "display/window_requests.h"
#include "graphics/display_sync.h"
#include "graphics/image_store.h"
#include "strings/rt_string.h"

namespace orv {

namespace {

// Stores the tick count for now; answers the time of day in milliseconds it was taken at.
int64_t update_timer_ticks() {
    double seconds = clock_seconds(1, 0.001);
    const int64_t day_ms = static_cast<int64_t>(std::llround(seconds * 1000.0));
    store_timer_ticks(low_memory(), day_ms);
    return day_ms;
}

bool window_close_pending() {
    return window_close_request.load(std::memory_order_acquire) != 0 &&
           close_intercepted.load(std::memory_order_acquire) == 0;
}

// A pass's frame while frames are automatic: a pending pause is acknowledged first; while the
// window starts hidden the attempt only ends, otherwise a frame is produced.
void automatic_frame() {
    if (!frames_are_automatic()) return;
    acknowledge_pause_request();
    if (start_hidden.load(std::memory_order_acquire))
        end_production_attempt(false);
    else
        produce_frame();
}

// A request to pause (the program thread is replacing or resizing the visible page) is answered
// at once rather than at the next automatic frame: the program thread waits for the answer. Once
// the page is in place the new page is shown at once, so that a program replacing its page at its
// own pace (the viewer's growing window) sees each page on screen after the replacement, not at
// whichever 32 ms tick comes next.
void answer_pause_request() {
    if (!acknowledge_pause_request()) return;
    wait_for_pause_end();
    if (!frames_are_automatic() ||
        display_pause.load(std::memory_order_acquire) != display_pause_state::idle ||
        exit_requested.load(std::memory_order_acquire))
        return;
    if (start_hidden.load(std::memory_order_acquire))
        end_production_attempt(false);
    else
        produce_frame();
}

// A program thread waits in display_now for the last automatic frame.
bool last_automatic_frame_asked() {
    return auto_display.load(std::memory_order_acquire) == auto_display_mode::last_frame_requested;
}

// The rest between two passes: ms milliseconds, during which a pause request is answered at once
// and a close request ends the rest, as does a wake-up from a program that now waits for the last
// automatic frame. Other wake-ups (automatic display switched on) are left to the next pass.
void rest_answering_pauses(int32_t ms) {
    const int64_t until = monotonic_ms() + ms;
    for (;;) {
        answer_pause_request();
        const int64_t left = until - monotonic_ms();
        if (left <= 0 || close_requested.load(std::memory_order_acquire) || window_close_pending())
            return;
        if (!frame_thread_wake.wait(static_cast<int32_t>(left)) || last_automatic_frame_asked())
            return;
    }
}

// Nothing is due while frames come only from display_now and the visible page has no blinking
// text (the blink phase of a text page follows frame_tick, which the passes advance).
bool nothing_due() {
    if (frames_are_automatic()) return false;
    const image_record* page = display_record.load(std::memory_order_acquire);
    return !page || page->text == 0;
}

// Runs passes until the process should end.
void frame_loop() {
    bool second_pass = false;
    for (;;) {
        frame_thread_wake.clear();  // a wake-up given from here on ends the rest below at once
        if (window_close_pending()) return;
        if (nothing_due()) {
            if (close_requested.load(std::memory_order_acquire)) return;
            // A running program may read the emulated tick count at any time, so the rest lasts
            // until the count next changes (18.2 times a second). A program thread resting for
            // input reads nothing, and the end of its rest wakes this thread: until then the
            // rest has no time limit. A wake-up ends it at once.
            const int64_t day_ms = update_timer_ticks();
            const bool program_resting =
                program_thread_resting.load(std::memory_order_acquire) != 0;
            frame_thread_wake.wait(program_resting ? -1 : ms_until_next_timer_tick(day_ms));
            continue;
        }
        update_timer_ticks();
        rest_answering_pauses(16);
        if (close_requested.load(std::memory_order_acquire)) return;
        // The program waits for this frame (its first display_now, after its start-up's
        // automatic frames): it is produced now rather than at the next 32 ms tick, which keeps
        // its pace.
        if (last_automatic_frame_asked()) {
            automatic_frame();
            continue;
        }
        second_pass = !second_pass;
        if (second_pass) continue;
        automatic_frame();
        frame_tick.fetch_add(1, std::memory_order_relaxed);
    }
}

}  // namespace

void frame_thread_main() {
    pthread_setname_np(pthread_self(), "orv-frame");  // for per-thread tools (top -H, /proc)
    frame_thread_running.store(1, std::memory_order_release);
    frame_loop();
    orderly_exit();
}

}  // namespace orv
