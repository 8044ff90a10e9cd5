// Tests of the program thread's rest for input: it ends at once for input already queued, when
// input or a statement event arrives from another thread, and at its time limit; and while it
// lasts the frame thread is told that nobody reads the tick count.
#include "input/input_wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/control_words.h"
#include "core/errors.h"
#include "core/timing.h"
#include "core/wake_event.h"
#include "input/input_fixture.h"
#include "input/keyboard.h"
#include "input/mouse.h"

namespace orv {
namespace {

using test::input_test;
using input_wait = input_test;

// Milliseconds wait_for_input(timeout_ms) took.
int64_t timed_wait(int32_t timeout_ms) {
    const int64_t start = monotonic_ms();
    wait_for_input(timeout_ms);
    return monotonic_ms() - start;
}

// A limit far beyond any wake-up the tests expect: a rest that lasts it has missed its wake-up.
constexpr int32_t long_limit_ms = 20000;

TEST_F(input_wait, input_already_queued_ends_the_rest_at_once) {
    struct queued_case {
        const char* name;
        void (*queue)();
    };
    const queued_case cases[] = {
        {"mouse motion", [] { mouse_motion_event(10, 20); }},
        {"wheel step", [] { mouse_wheel_event(0, 1, 10, 20); }},
        {"key", [] { keyboard_down('a', 0); }},
        {"statement event", [] { event_pending.store(1); }},
    };
    for (const queued_case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.queue();
        EXPECT_LT(timed_wait(long_limit_ms), long_limit_ms / 2);
    }
    event_pending.store(0);
}

TEST_F(input_wait, input_from_another_thread_ends_the_rest) {
    struct arriving_case {
        const char* name;
        void (*arrive)();
    };
    const arriving_case cases[] = {
        {"mouse motion", [] { mouse_motion_event(30, 40); }},
        {"button", [] { mouse_button_event(0, 0, 30, 40); }},
        {"key", [] { special_down(101, 0); }},
        {"error raised", [] { signal_error(error_illegal_function_call); }},
    };
    for (const arriving_case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        std::atomic<int32_t> resting_seen{0};
        std::thread window([&] {
            // Arrive once the rest has begun, so that the wake-up, not the look before it, ends it.
            while (program_thread_resting.load() == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            resting_seen.store(1);
            c.arrive();
        });
        EXPECT_LT(timed_wait(long_limit_ms), long_limit_ms / 2);
        window.join();
        EXPECT_EQ(resting_seen.load(), 1);
        EXPECT_EQ(program_thread_resting.load(), 0);
        pending_error.store(0);
        event_pending.store(0);
    }
}

TEST_F(input_wait, without_input_the_rest_lasts_its_time_limit) {
    frame_thread_wake.clear();
    EXPECT_GE(timed_wait(60), 60);
    EXPECT_EQ(program_thread_resting.load(), 0);
    // The end of a rest wakes the frame thread, which may have stopped its tick count meanwhile.
    EXPECT_TRUE(frame_thread_wake.wait(0));
}

TEST_F(input_wait, input_read_before_the_rest_does_not_end_it) {
    mouse_motion_event(5, 6);
    while (mouse_input() != 0) {
    }
    EXPECT_GE(timed_wait(40), 40);
}

std::atomic<int32_t> long_rests{0};
void count_long_rest() {
    long_rests.fetch_add(1);
}

// The long-rest hook runs once a rest has lasted long_rest_ms, on the resting thread and while it
// still rests, and the rest then goes on to its own limit; a shorter rest, or one that input
// ends first, never runs it.
TEST_F(input_wait, a_long_rest_runs_its_hook_once_and_goes_on) {
    long_rests.store(0);
    register_long_rest_hook(count_long_rest);
    EXPECT_GE(timed_wait(long_rest_ms / 2), long_rest_ms / 2);
    EXPECT_EQ(long_rests.load(), 0);

    std::thread window([] {
        while (long_rests.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(program_thread_resting.load(), 1);
        mouse_motion_event(7, 8);
    });
    const int64_t waited = timed_wait(long_limit_ms);
    window.join();
    EXPECT_GE(waited, long_rest_ms);
    EXPECT_LT(waited, long_limit_ms / 2);
    EXPECT_EQ(long_rests.load(), 1);

    long_rests.store(0);
    mouse_motion_event(9, 9);
    timed_wait(long_limit_ms);
    EXPECT_EQ(long_rests.load(), 0);
    register_long_rest_hook(nullptr);
}

std::atomic<int32_t> rest_ends{0};
void count_rest_end() {
    rest_ends.fetch_add(1);
}

// The end hook runs when a rest that blocked ends with input waiting: not for input queued before
// the rest (which never blocks), nor for a rest that runs out its time limit.
TEST_F(input_wait, a_rest_ended_by_input_runs_the_end_hook) {
    rest_ends.store(0);
    register_rest_end_hook(count_rest_end);
    timed_wait(20);
    EXPECT_EQ(rest_ends.load(), 0);

    std::thread window([] {
        while (program_thread_resting.load() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        mouse_motion_event(3, 4);
    });
    EXPECT_LT(timed_wait(long_limit_ms), long_limit_ms / 2);
    window.join();
    EXPECT_EQ(rest_ends.load(), 1);

    wait_for_input(long_limit_ms);  // the motion is still queued: no rest
    EXPECT_EQ(rest_ends.load(), 1);
    register_rest_end_hook(nullptr);
}

}  // namespace
}  // namespace orv
