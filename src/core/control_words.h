// The shared control words through which the runtime's threads tell each other about errors,
// pauses and shutdown. Each word has one meaning per value and is polled, never waited on.
// Written and read by several threads without a lock: every one is an atomic.
#pragma once

#include <atomic>
#include <cstdint>

namespace orv {

// Set by signal_error, the timer thread, the frame thread (exit) and the keyboard layer (pause
// key); read and cleared by the program thread's statement check.
extern std::atomic<int32_t> event_pending;
// First error not yet reported; 0 = none. Written by the program thread (signal_error, the error
// dialog); read by every runtime operation to stay inert while an error is pending.
extern std::atomic<uint32_t> pending_error;
// Set by the frame thread when the process is going down; the program thread must reach
// end_program.
extern std::atomic<uint8_t> exit_requested;
// Bit 0 set by the keyboard layer (window thread) while the user has paused the program.
extern std::atomic<uint8_t> suspended;
// Set by the program thread (system_exit, end_prompt, error dialog "no") or the close chord.
extern std::atomic<uint8_t> close_requested;
// Bit 0: the window's close button; bit 1: the close chord while closing is intercepted.
// Written by the window thread, read by the frame thread.
extern std::atomic<uint32_t> window_close_request;
// Non-zero while the program takes over close requests (the viewer never does).
extern std::atomic<int32_t> close_intercepted;
// Bit 0: the program thread parked in end_program; bit 1: the timer thread ended.
extern std::atomic<uint32_t> finished_threads;
// Exit status of the orderly exit; 0 unless a program ends with a status.
extern std::atomic<int32_t> exit_code;
// Dialogs waiting for the user's answer (a helper program or a terminal question). Raised and
// lowered by the thread showing the dialog (any thread), read by the frame thread's orderly exit,
// which waits for an open dialog to be answered before it gives up on the program thread.
extern std::atomic<int32_t> dialogs_open;

// True while an error is pending: runtime operations return a neutral value at once.
inline bool error_pending() {
    return pending_error.load(std::memory_order_acquire) != 0;
}

}  // namespace orv
