// The timer table and the timer thread. The program thread adds and changes timers; the timer
// thread (resting until the next firing is due) raises their pending flags and event_pending; the
// program thread's statement check runs the handlers. The table only grows inside the timer-pause
// handshake.
#include "core/timers.h"

#include <pthread.h>

#include <cmath>
#include <deque>
#include <new>

#include "core/control_words.h"
#include "core/errors.h"
#include "core/process.h"
#include "core/timing.h"
#include "core/wake_event.h"

namespace orv {

std::atomic<int32_t> timer_pause{0};

namespace {

struct timer_record {
    // Written by the program thread, read by the timer thread.
    std::atomic<uint8_t> in_use{0};
    std::atomic<uint8_t> state{0};
    std::atomic<double> interval{0};
    // Set by the timer thread, cleared by the program thread when the handler is dispatched.
    std::atomic<uint8_t> pending{0};
    // Timer thread; reset to 0 (not started) by the program thread when the interval changes.
    std::atomic<double> reference{0};
    // Program thread only.
    timer_handler handler = nullptr;
    void* context = nullptr;
};

// Grown by the program thread while the timer thread is paused; elements never move.
std::deque<timer_record> table;
// Written by main/the timer thread: true while the timer thread is running.
std::atomic<bool> timer_thread_running{false};

// Program thread: holds the timer thread off the table for the duration of a change.
class timer_table_pause {
   public:
    timer_table_pause() {
        timer_pause.store(1, std::memory_order_release);
        timer_thread_wake.signal();
        while (timer_thread_running.load(std::memory_order_acquire) &&
               timer_pause.load(std::memory_order_acquire) != 2) {
            sleep_ms(1);
        }
    }
    ~timer_table_pause() {
        timer_pause.store(0, std::memory_order_release);
        timer_thread_wake.signal();
    }
    timer_table_pause(const timer_table_pause&) = delete;
    timer_table_pause& operator=(const timer_table_pause&) = delete;
};

timer_record* record_at(int32_t index) {
    if (index < 0 || size_t(index) >= table.size()) return nullptr;
    timer_record& r = table[size_t(index)];
    return r.in_use.load(std::memory_order_acquire) ? &r : nullptr;
}

void fire_if_due(timer_record& r, double now) {
    if (!r.in_use.load(std::memory_order_acquire)) return;
    if (r.state.load(std::memory_order_acquire) == uint8_t(timer_state::off)) return;
    if (r.pending.load(std::memory_order_acquire)) return;
    double reference = r.reference.load(std::memory_order_relaxed);
    double interval = r.interval.load(std::memory_order_acquire);
    if (reference == 0) {
        r.reference.store(now, std::memory_order_relaxed);
        return;
    }
    if (!(interval < now - reference)) return;
    r.pending.store(1, std::memory_order_release);
    event_pending.store(1, std::memory_order_release);
    program_thread_wake.signal();
    // More than one interval behind: restart from now rather than firing a burst.
    bool behind = std::fabs(now - (reference + interval)) >= interval;
    r.reference.store(behind ? now : reference + interval, std::memory_order_relaxed);
}

// Milliseconds from now_ms until the next firing of a timer that is on: 1 at least, -1 when none
// can fire (no timer on, or each one holds a firing until the program consumes it, which wakes
// this thread). A timer fires at the first millisecond after reference + interval.
int32_t next_timer_wait_ms(int64_t now_ms) {
    double wait = -1;
    for (timer_record& r : table) {
        if (!r.in_use.load(std::memory_order_acquire)) continue;
        if (r.state.load(std::memory_order_acquire) == uint8_t(timer_state::off)) continue;
        if (r.pending.load(std::memory_order_acquire)) continue;
        double reference = r.reference.load(std::memory_order_relaxed);
        double interval = r.interval.load(std::memory_order_acquire);
        double due = reference == 0 ? 1 : (reference + interval) * 1000 - double(now_ms) + 1;
        if (!(due >= 1)) due = 1;
        if (due > 1000) due = 1000;  // a long interval is measured in one-second rests
        if (wait < 0 || due < wait) wait = due;
    }
    return static_cast<int32_t>(wait);
}

void timer_thread_main(void*) {
    pthread_setname_np(pthread_self(), "orv-timer");  // for per-thread tools (top -H, /proc)
    for (;;) {
        timer_thread_wake.clear();  // a change made from here on wakes the rest below
        int32_t expected = 1;
        // Acknowledge a pause request; while paused, check nothing.
        timer_pause.compare_exchange_strong(expected, 2, std::memory_order_acq_rel);
        bool paused = timer_pause.load(std::memory_order_acquire) != 0;
        int64_t now = monotonic_ms();
        if (!paused) timer_thread_pass(double(now) * 0.001);
        if (exit_requested.load(std::memory_order_acquire)) {
            timer_thread_running.store(false, std::memory_order_release);
            finished_threads.fetch_or(2, std::memory_order_acq_rel);
            return;
        }
        // Rest until the next firing is due, or until the program changes something.
        timer_thread_wake.wait(paused ? -1 : next_timer_wait_ms(now));
    }
}

}  // namespace

void timers_init() {
    table.clear();
    table.emplace_back();
    table.front().in_use.store(1, std::memory_order_release);
}

bool start_timer_thread() {
    timer_thread_running.store(true, std::memory_order_release);
    if (start_thread(timer_thread_main, nullptr)) return true;
    timer_thread_running.store(false, std::memory_order_release);
    return false;
}

void timer_thread_pass(double now_seconds) {
    for (timer_record& r : table) fire_if_due(r, now_seconds);
}

int32_t timer_new(timer_handler handler, void* context) {
    timer_table_pause pause;
    size_t index = 0;
    while (index < table.size() && table[index].in_use.load(std::memory_order_acquire)) ++index;
    if (index == table.size()) {
        try {
            table.emplace_back();
        } catch (const std::bad_alloc&) {
            signal_error(error_timer_table_exhausted);  // critical: does not return
        }
    }
    timer_record& r = table[index];
    r.state.store(uint8_t(timer_state::off), std::memory_order_relaxed);
    r.interval.store(0, std::memory_order_relaxed);
    r.pending.store(0, std::memory_order_relaxed);
    r.reference.store(0, std::memory_order_relaxed);
    r.handler = handler;
    r.context = context;
    r.in_use.store(1, std::memory_order_release);
    return int32_t(index);
}

void timer_free(int32_t index) {
    if (timer_record* r = record_at(index)) r->in_use.store(0, std::memory_order_release);
}

void timer_set_interval(int32_t index, double seconds) {
    timer_table_pause pause;
    if (timer_record* r = record_at(index)) {
        r->interval.store(seconds, std::memory_order_release);
        r->reference.store(0, std::memory_order_relaxed);
    }
}

void timer_set_state(int32_t index, timer_state state) {
    if (timer_record* r = record_at(index)) {
        if (state == timer_state::off) r->pending.store(0, std::memory_order_release);
        r->state.store(uint8_t(state), std::memory_order_release);
        timer_thread_wake.signal();
    }
}

int32_t timer_count() {
    return int32_t(table.size());
}

void service_timer_traps() {
    for (timer_record& r : table) {
        if (!r.in_use.load(std::memory_order_acquire)) continue;
        if (r.state.load(std::memory_order_acquire) != uint8_t(timer_state::on)) continue;
        uint8_t one = 1;
        if (!r.pending.compare_exchange_strong(one, 0, std::memory_order_acq_rel)) continue;
        timer_thread_wake.signal();  // the timer may fire again: its next time is due
        if (r.handler) r.handler(r.context);
    }
}

}  // namespace orv
