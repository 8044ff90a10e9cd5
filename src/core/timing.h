// Clocks and waits: the millisecond monotonic clock and sleep used by every runtime thread, the
// time of day, and the program thread's delay and rate limiter, which service statement events
// (pause, shutdown, a pending error) in 9 ms slices while they wait.
#pragma once

#include <cstdint>

namespace orv {

// Any thread.
int64_t monotonic_ms();
// Any thread: one nanosleep of n milliseconds; an interrupted sleep is not resumed.
void sleep_ms(uint32_t n);

// Program and frame threads: seconds since local midnight (millisecond resolution). With rounding
// non-zero the result is rounded to a multiple of step (step <= 0: error 5 and 0); without, it is
// the time in whole 18.2 Hz ticks, as a single-precision value. 0 while an error is pending.
double clock_seconds(int32_t rounding, double step);

// Program thread: waits s seconds (error 5 when s < 0 or s > 2147483.647).
void delay_seconds(double s);
// Program thread: paces the caller to x passes per second (error 5 when x <= 0 or when a pass
// would take more than a minute). The first call returns at once.
void limit_rate(double x);

// The time (monotonic milliseconds) at which the last limited pass was released; 0 before the
// first call. Shared by every caller of limit_rate. Program thread only.
extern double limit_last;

// The clock and sleep behind delay_seconds and limit_rate, replaceable so that their cadence can
// be checked against a simulated clock. Program thread only; null restores the real ones.
struct timing_source {
    int64_t (*now_ms)();
    void (*sleep)(uint32_t ms);
    // Blocks up to ms, ending early when a statement event is raised (or input arrives); the
    // rate limiter rests through all but the last slice of a long wait with it. Null: the wait
    // is slept in 9 ms slices with a statement check after each.
    void (*rest)(uint32_t ms) = nullptr;
};
void set_timing_source(const timing_source* source);

}  // namespace orv
