// The words by which page-changing operations on the program thread keep the frame producer out
// while the set of screen pages is replaced. The program thread writes them in set_screen; the
// frame thread (or the program thread inside display_now) acknowledges and reads them.
#pragma once

#include <atomic>
#include <cstdint>

namespace orv {

// 0 idle, 1 pause requested, 2 pause acknowledged. Program thread writes 1 and 0 (release);
// the frame producer writes 2 (release) when it sees 1 at the start of a frame.
extern std::atomic<int32_t> display_pause;

// 1 after every produced frame; 0 forces the next frame to be produced in full. Written by the
// frame producer (1) and by page operations on the program thread (0); read by the producer.
extern std::atomic<int32_t> frame_compare_valid;

// 1 once the frame thread has started (set by the frame thread before its first pass, release);
// read by the program thread (acquire) to decide whether a pause handshake is needed at all.
extern std::atomic<int32_t> frame_thread_running;

// The display side registers this at start-up (before other threads start): it answers whether
// frames are produced automatically (auto_display non-zero), i.e. whether the frame thread will
// acknowledge a pause request. Without it no pause is ever taken.
using automatic_frames_query = bool (*)();
void register_automatic_frames_query(automatic_frames_query query);

// Program thread only. Requests the pause and waits until the producer acknowledges it, when a
// producer on another thread exists; returns whether a pause was taken (pass it to the resume).
bool pause_frame_production();
void resume_frame_production(bool paused);

}  // namespace orv
