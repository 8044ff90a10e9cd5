// Program timers and the timer thread that fires them; it rests until the next firing is due, or
// without a time limit while no timer is on. The program thread changes the table only inside the
// timer-pause handshake; the timer thread raises pending flags and event_pending, and the statement
// check consumes them on the program thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace orv {

enum class timer_state : uint8_t { off = 0, on = 1, stopped = 2 };

using timer_handler = void (*)(void* context);

// Timer-pause handshake: the program thread writes 1 before changing the timer table and 0 after;
// the timer thread acknowledges with 2 and checks nothing until the word is 0 again.
extern std::atomic<int32_t> timer_pause;

// Program thread. Index 0 is the record present from start-up (in use, off).
// A table that cannot grow is the critical error 257.
int32_t timer_new(timer_handler handler, void* context);  // in use, off, interval 0
void timer_free(int32_t index);
void timer_set_interval(int32_t index, double seconds);
// on: fires and is dispatched; stopped: fires are held (one pending) until on again; off: nothing.
void timer_set_state(int32_t index, timer_state state);
int32_t timer_count();

// Resets the table to its start-up state (one record, in use, off). Main before threads start,
// and tests.
void timers_init();
// Main: starts the timer thread (ends itself after exit_requested, setting bit 1 of
// finished_threads). Returns false when the thread cannot be created.
bool start_timer_thread();

// One pass of the timer thread at time now_seconds (monotonic); exposed for tests.
void timer_thread_pass(double now_seconds);
// Program thread (statement check): runs the handler of every timer that is on and has a pending
// firing, consuming one firing each.
void service_timer_traps();

}  // namespace orv
