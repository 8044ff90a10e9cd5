// The hand-shakes between the program thread and the frame producer, all in one place: the pause
// by which page-changing operations keep the producer out while the set of screen pages is
// replaced, the switch from automatic frames to frames made by display_now, and the wait for the
// next automatic attempt. A side that waits for the other rests on its wake event
// (core/wake_event.h); the other side signals it when it answers. The words are defined and
// changed only in display_sync.cpp; other files read them.
#pragma once

#include <atomic>
#include <cstdint>

namespace orv {

// The pause hand-shake's states.
enum class display_pause_state : int32_t {
    idle = 0,          // frames are produced as usual
    requested = 1,     // the program thread waits to replace the pages
    acknowledged = 2,  // the producer has seen the request and keeps out until idle again
};
// Program thread writes requested and idle (release); the producer writes acknowledged when it
// sees requested (compare-exchange).
extern std::atomic<display_pause_state> display_pause;

// Who produces frames.
enum class auto_display_mode : int32_t {
    last_frame_requested = -1,  // the program waits for one more automatic frame, then off
    off = 0,                    // only display_now produces, on the program thread
    on = 1,                     // the frame thread produces about every 32 ms
};
// Program thread writes on and last_frame_requested (release); the producer answers
// last_frame_requested with off at the end of its next attempt (compare-exchange). Read by both.
extern std::atomic<auto_display_mode> auto_display;

// 1 after every production attempt (the producer stores it); cleared by wait_for_frame on the
// program thread, which then waits for it.
extern std::atomic<int32_t> frame_done;

// 1 after every produced frame; 0 forces the next frame to be produced in full. Written by the
// frame producer (1) and by page operations on the program thread (0); read by the producer.
extern std::atomic<int32_t> frame_compare_valid;

// 1 once the frame thread has started (set by the frame thread before its first pass, release);
// read by the program thread (acquire) to decide whether a pause hand-shake is needed at all.
extern std::atomic<int32_t> frame_thread_running;

// ---- Program thread ----

// Requests the pause and waits until the producer acknowledges it, when a producer on another
// thread exists (the frame thread runs and frames are automatic); returns whether a pause was
// taken (pass it to the resume). A frame thread that has begun the orderly exit answers no more:
// the wait then ends without the answer.
bool pause_frame_production();
// Ends a pause that was taken, and wakes the frame thread that waits for it.
void resume_frame_production(bool paused);
// Asks the frame thread for one last automatic frame and waits until it has been made
// (auto_display off). Parks the thread in end_program when the process ends meanwhile.
void request_last_automatic_frame();
// Clears frame_done and waits until the producer sets it again (or the process ends, as above).
void wait_for_next_attempt();

// ---- Frame producer (the frame thread, or the program thread inside display_now) ----

// Answers a pending pause request (requested -> acknowledged), wakes the program thread and
// yields once; false when no request was pending.
bool acknowledge_pause_request();
// Frame thread, after acknowledging: rests until the program thread has ended the pause (or the
// process is ending).
void wait_for_pause_end();
// The end of an attempt: answers a last-frame request when `answers` (last_frame_requested ->
// off), sets frame_done, and wakes the program thread when it may be waiting for either.
void end_production_attempt(bool answers);

// Whether frames are produced by the frame thread (auto_display not off).
inline bool frames_are_automatic() {
    return auto_display.load(std::memory_order_acquire) != auto_display_mode::off;
}

}  // namespace orv
