// Clocks and waits. monotonic_ms and sleep_ms serve every thread; clock_seconds the program and
// frame threads; delay_seconds, limit_rate and limit_last belong to the program thread.
#include "core/timing.h"

#include <cmath>
#include <ctime>

#include "core/control_words.h"
#include "core/errors.h"
#include "core/wake_event.h"

namespace orv {

double limit_last = 0;

namespace {

// The program thread's wake event is signalled whenever event_pending is set (and when input
// arrives): a rest on it ends as soon as there is an event to service.
void rest_until_statement_event(uint32_t ms) {
    if (event_pending.load(std::memory_order_acquire)) return;
    program_thread_wake.wait(static_cast<int32_t>(ms));
}

const timing_source real_source{monotonic_ms, sleep_ms, rest_until_statement_event};
// Program thread only (tests swap it in before the code under test runs).
const timing_source* source = &real_source;

// Nearest integer, ties to even, under the default rounding mode.
double round_even(double x) {
    return std::nearbyint(x);
}

// Sleeps the last slice of a wait: 0 ms left still yields 1 ms, so no wait spins on the clock.
void sleep_final_slice(int64_t remaining) {
    source->sleep(remaining <= 0 ? 1u : uint32_t(remaining));
}

// Sleeps one 9 ms slice of a long wait and services statement events afterwards.
void sleep_slice_and_check() {
    source->sleep(9);
    statement_event_check_in_file(0, 0, nullptr);
}

}  // namespace

int64_t monotonic_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void sleep_ms(uint32_t n) {
    timespec ts{};
    ts.tv_sec = n / 1000;
    ts.tv_nsec = long(n % 1000) * 1000000L;
    nanosleep(&ts, nullptr);
}

void set_timing_source(const timing_source* s) {
    source = s ? s : &real_source;
}

double clock_seconds(int32_t rounding, double step) {
    if (error_pending()) return 0;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    int64_t ms = (int64_t(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec) * 1000 +
                 now.tv_nsec / 1000000;
    double t = double(ms) * 0.001;
    if (rounding) {
        if (step <= 0) {
            signal_error(error_illegal_function_call);
            return 0;
        }
        return step * round_even(t / step);
    }
    // The time in whole ticks of the 18.2 Hz timer, held as a single-precision value.
    return float(round_even(t * 18.2) * 0.054945054945054944);
}

void delay_seconds(double s) {
    int64_t start = source->now_ms();
    if (error_pending()) return;
    if (!(s >= 0 && s <= 2147483.647)) {
        signal_error(error_illegal_function_call);
        return;
    }
    double target = s * 1000;
    int64_t previous = start;
    for (;;) {
        int64_t now = source->now_ms();
        // A clock that steps back must not lose the time already waited.
        if (now < previous) start -= previous - now;
        previous = now;
        double elapsed = double(now - start);
        if (elapsed >= target) return;
        int64_t remaining = int64_t(target - elapsed);
        if (remaining < 10) {
            sleep_final_slice(remaining);
            return;
        }
        sleep_slice_and_check();
    }
}

void limit_rate(double x) {
    if (error_pending()) return;
    if (!(x > 0)) {
        signal_error(error_illegal_function_call);
        return;
    }
    double period = 1000 / x;
    if (period > 60000) {
        signal_error(error_illegal_function_call);
        return;
    }
    for (;;) {
        double now = double(source->now_ms());
        if (limit_last == 0 || limit_last > now) {
            limit_last = now;
            return;
        }
        double d = now - limit_last;
        if (d == period) {
            limit_last += period;
            return;
        }
        if (d > period) {
            // A slightly late pass keeps the grid; a pass more than 32 ms late restarts it.
            limit_last = d > period + 32 ? now : limit_last + period;
            return;
        }
        int64_t remaining = int64_t(limit_last + period - now);
        if (remaining < 10) {
            sleep_final_slice(remaining);
        } else if (source->rest) {
            // A slow pace (5 passes a second after the slowdown) would otherwise wake the thread
            // every 9 ms; the rest ends at once for a statement event, which is then serviced.
            source->rest(static_cast<uint32_t>(remaining - 9));
            statement_event_check_in_file(0, 0, nullptr);
        } else {
            sleep_slice_and_check();
        }
    }
}

}  // namespace orv
