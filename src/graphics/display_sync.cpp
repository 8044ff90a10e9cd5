// The frame hand-shakes (see display_sync.h): every request, acknowledgement and wait on the words
// shared by the program thread and the frame producer. The program thread rests on
// program_thread_wake, which the producer's answers and the orderly exit signal; the frame thread
// rests on frame_thread_wake, which the program thread's requests and the end of a pause signal.
#include "graphics/display_sync.h"

#include <chrono>
#include <thread>

#include "core/control_words.h"
#include "core/process.h"
#include "core/wake_event.h"

namespace orv {

std::atomic<display_pause_state> display_pause{display_pause_state::idle};
std::atomic<auto_display_mode> auto_display{auto_display_mode::on};
std::atomic<int32_t> frame_done{0};
std::atomic<int32_t> frame_compare_valid{0};
std::atomic<int32_t> frame_thread_running{0};

namespace {

bool process_ending() {
    return exit_requested.load(std::memory_order_acquire) != 0;
}

// Program thread: rests until answered() holds or the process is ending; true when answered. A
// wake-up meant for another rest of this thread (input, a statement event) only makes it look
// again: those rests look at their own conditions before they wait.
template <class Answered>
bool rest_until_answered(Answered answered) {
    while (!answered()) {
        if (process_ending()) return false;
        program_thread_wake.wait(-1);
    }
    return true;
}

}  // namespace

bool pause_frame_production() {
    if (frame_thread_running.load(std::memory_order_acquire) == 0 || !frames_are_automatic())
        return false;
    display_pause_state idle = display_pause_state::idle;
    display_pause.compare_exchange_strong(idle, display_pause_state::requested,
                                          std::memory_order_acq_rel);
    frame_thread_wake.signal();  // a resting frame thread answers at once
    rest_until_answered([] {
        return display_pause.load(std::memory_order_acquire) == display_pause_state::acknowledged;
    });
    return true;
}

void resume_frame_production(bool paused) {
    if (!paused) return;
    display_pause.store(display_pause_state::idle, std::memory_order_release);
    frame_thread_wake.signal();  // the frame thread waits for this in wait_for_pause_end
}

void request_last_automatic_frame() {
    auto_display.store(auto_display_mode::last_frame_requested, std::memory_order_release);
    frame_thread_wake.signal();  // the frame thread produces that frame at once
    // The frame thread stops producing once the process is ending; the wait must then give way
    // to the park, or the orderly exit would wait for this thread for ever.
    if (!rest_until_answered([] { return !frames_are_automatic(); })) end_program();
}

void wait_for_next_attempt() {
    frame_done.store(0, std::memory_order_release);
    if (!rest_until_answered([] { return frame_done.load(std::memory_order_acquire) != 0; }))
        end_program();
}

bool acknowledge_pause_request() {
    display_pause_state requested = display_pause_state::requested;
    if (!display_pause.compare_exchange_strong(requested, display_pause_state::acknowledged,
                                               std::memory_order_acq_rel))
        return false;
    program_thread_wake.signal();
    std::this_thread::sleep_for(std::chrono::milliseconds(0));  // yields once
    return true;
}

void wait_for_pause_end() {
    // Signals consumed here may have been meant for the frame loop's own rest (a close request,
    // a last-frame request): one is given back, and the loop looks at its conditions again.
    bool woken = false;
    while (display_pause.load(std::memory_order_acquire) == display_pause_state::acknowledged &&
           !process_ending())
        woken = frame_thread_wake.wait(-1) || woken;
    if (woken) frame_thread_wake.signal();
}

void end_production_attempt(bool answers) {
    auto_display_mode requested = auto_display_mode::last_frame_requested;
    const bool answered =
        answers && auto_display.compare_exchange_strong(requested, auto_display_mode::off,
                                                        std::memory_order_acq_rel);
    // Only a cleared frame_done has a waiter: the common attempt finds it set and wakes nobody.
    const bool was_cleared = frame_done.exchange(1, std::memory_order_acq_rel) == 0;
    if (answered || was_cleared) program_thread_wake.signal();
}

}  // namespace orv
