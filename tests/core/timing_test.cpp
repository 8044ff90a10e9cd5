// The rate limiter and the delay against a simulated millisecond clock (sleeping advances it),
// their error cases, and the time of day.
#include "core/timing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/control_words.h"
#include "core/core_fixture.h"
#include "core/errors.h"

namespace orv {
namespace {

// Simulated clock: sleeps advance it exactly; each sleep also records whether the statement check
// ran since the previous sleep (it clears event_pending, which every sleep sets again).
struct fake_clock {
    static inline int64_t now = 0;
    static inline std::vector<uint32_t> sleeps;
    static inline int checks = 0;
    static inline int64_t jump_at_sleep = -1;  // sleep index after which the clock steps
    static inline int64_t jump_by = 0;

    static int64_t read() { return now; }
    static void sleep(uint32_t ms) {
        if (!sleeps.empty() && event_pending.load() == 0) ++checks;
        event_pending = 1;
        sleeps.push_back(ms);
        now += ms;
        if (int64_t(sleeps.size()) == jump_at_sleep) now += jump_by;
    }
    static void reset(int64_t start) {
        now = start;
        sleeps.clear();
        checks = 0;
        jump_at_sleep = -1;
        jump_by = 0;
    }
};

const timing_source fake_source{fake_clock::read, fake_clock::sleep};

class timing_test : public test::core_test {
   protected:
    void SetUp() override {
        core_test::SetUp();
        fake_clock::reset(100000);
        set_timing_source(&fake_source);
    }
    static int64_t sum_of_sleeps() {
        int64_t total = 0;
        for (uint32_t ms : fake_clock::sleeps) total += ms;
        return total;
    }
};

TEST_F(timing_test, first_limit_returns_at_once_then_505_waits_two_millisecond_slices) {
    limit_rate(505);
    EXPECT_TRUE(fake_clock::sleeps.empty());
    EXPECT_EQ(limit_last, 100000);
    limit_rate(505);
    EXPECT_EQ(fake_clock::sleeps, (std::vector<uint32_t>{1, 1}));
    EXPECT_DOUBLE_EQ(limit_last, 100000 + 1000.0 / 505);
}

TEST_F(timing_test, two_limits_of_five_per_pass_make_a_pass_last_400_ms) {
    limit_rate(5);
    int64_t start = fake_clock::now;
    for (int pass = 0; pass < 3; ++pass) {
        limit_rate(5);
        limit_rate(5);
    }
    EXPECT_EQ(fake_clock::now - start, 3 * 400);
    // Long waits are cut into 9 ms slices with the statement check after each.
    EXPECT_GT(fake_clock::checks, 100);
    for (uint32_t ms : fake_clock::sleeps) EXPECT_LE(ms, 9u);
}

TEST_F(timing_test, slightly_late_pass_keeps_the_grid_and_very_late_pass_restarts_it) {
    limit_rate(5);  // limit_last = 100000, period 200
    fake_clock::now = 100000 + 220;
    limit_rate(5);
    EXPECT_EQ(limit_last, 100200);
    EXPECT_TRUE(fake_clock::sleeps.empty());
    fake_clock::now = 100200 + 250;
    limit_rate(5);
    EXPECT_EQ(limit_last, 100450);
}

TEST_F(timing_test, limit_after_clock_reset_restarts_from_now) {
    limit_last = 200000;  // later than now
    limit_rate(60);
    EXPECT_EQ(limit_last, 100000);
    EXPECT_TRUE(fake_clock::sleeps.empty());
}

TEST_F(timing_test, bad_rates_raise_error_5_without_waiting) {
    for (double x : {0.0, -1.0, 0.01, std::nan("")}) {
        test::reset_control_words();
        limit_rate(x);
        EXPECT_EQ(pending_error.load(), 5u) << x;
    }
    EXPECT_TRUE(fake_clock::sleeps.empty());
    EXPECT_EQ(limit_last, 0);
}

TEST_F(timing_test, pending_error_makes_waits_return_at_once) {
    signal_error(error_overflow);
    limit_rate(5);
    delay_seconds(1);
    delay_seconds(-1);
    EXPECT_TRUE(fake_clock::sleeps.empty());
    EXPECT_EQ(pending_error.load(), 6u);
    EXPECT_EQ(limit_last, 0);
}

TEST_F(timing_test, delay_of_zero_returns_without_sleeping) {
    delay_seconds(0);
    EXPECT_TRUE(fake_clock::sleeps.empty());
}

// A source that can rest: the limiter rests through a long wait but its last 9 ms, which it
// sleeps exactly, so the cadence is the same with far fewer wake-ups.
TEST_F(timing_test, a_long_limit_rests_once_then_sleeps_the_last_slice) {
    static std::vector<uint32_t> rests;
    rests.clear();
    const timing_source resting{fake_clock::read, fake_clock::sleep, [](uint32_t ms) {
                                    rests.push_back(ms);
                                    fake_clock::now += ms;
                                }};
    set_timing_source(&resting);
    limit_rate(5);
    const int64_t start = fake_clock::now;
    limit_rate(5);
    limit_rate(5);
    EXPECT_EQ(fake_clock::now - start, 400);
    EXPECT_EQ(rests, (std::vector<uint32_t>{191, 191}));
    EXPECT_EQ(fake_clock::sleeps, (std::vector<uint32_t>{9, 9}));
    // A rest that ends early (a statement event) leaves the rest of the wait to the next ones.
    rests.clear();
    fake_clock::sleeps.clear();
    const timing_source woken{fake_clock::read, fake_clock::sleep, [](uint32_t ms) {
                                  rests.push_back(ms);
                                  fake_clock::now += (ms + 1) / 2;
                              }};
    set_timing_source(&woken);
    const int64_t again = fake_clock::now;
    limit_rate(5);
    EXPECT_EQ(fake_clock::now - again, 200);
    EXPECT_GT(rests.size(), 1u);
    set_timing_source(&fake_source);
}

TEST_F(timing_test, delay_sleeps_nine_ms_slices_then_the_rest_in_one_piece) {
    delay_seconds(0.05);
    EXPECT_EQ(fake_clock::sleeps, (std::vector<uint32_t>{9, 9, 9, 9, 9, 5}));
    EXPECT_EQ(fake_clock::checks, 5);
}

TEST_F(timing_test, delay_counts_time_already_waited_when_the_clock_steps_back) {
    fake_clock::jump_at_sleep = 2;
    fake_clock::jump_by = -1000;
    delay_seconds(0.05);
    // Only the slice in which the clock stepped is lost: the delay neither ends early nor waits
    // for the clock to catch up with the second it went back.
    EXPECT_GE(sum_of_sleeps(), 50);
    EXPECT_LE(sum_of_sleeps(), 59);
}

TEST_F(timing_test, bad_delays_raise_error_5_without_waiting) {
    for (double s : {-1.0, 3000000.0, 2147483.648, std::nan("")}) {
        test::reset_control_words();
        delay_seconds(s);
        EXPECT_EQ(pending_error.load(), 5u) << s;
    }
    EXPECT_TRUE(fake_clock::sleeps.empty());
}

TEST_F(timing_test, error_during_delay_is_reported_at_once_and_the_wait_goes_on) {
    // The first slice's check finds the error raised meanwhile and shows the dialog (answer: go
    // on).
    struct raise_once {
        static void sleep(uint32_t ms) {
            fake_clock::sleep(ms);
            if (fake_clock::sleeps.size() == 1) signal_error(error_invalid_handle);
        }
    };
    const timing_source raising{fake_clock::read, raise_once::sleep};
    set_timing_source(&raising);
    delay_seconds(0.05);
    ASSERT_EQ(test::shown_boxes().size(), 1u);
    EXPECT_EQ(test::shown_boxes()[0].message,
              "Line: 0 (in main module)\nInvalid handle\nContinue?");
    EXPECT_EQ(sum_of_sleeps(), 50);
}

TEST_F(timing_test, clock_seconds_rounds_to_the_step_or_to_timer_ticks) {
    double t = clock_seconds(1, 0.001);
    EXPECT_GE(t, 0);
    EXPECT_LT(t, 86400.001);
    EXPECT_NEAR(t * 1000, std::round(t * 1000), 1e-6);
    double whole = clock_seconds(1, 1);
    EXPECT_EQ(whole, std::floor(whole));
    double ticks = clock_seconds(0, 0);
    double tick_count = std::round(ticks / 0.054945054945054944);
    EXPECT_EQ(ticks, double(float(tick_count * 0.054945054945054944)));
    EXPECT_EQ(pending_error.load(), 0u);
}

TEST_F(timing_test, clock_seconds_step_must_be_positive) {
    EXPECT_EQ(clock_seconds(1, 0), 0);
    EXPECT_EQ(pending_error.load(), 5u);
    EXPECT_EQ(clock_seconds(1, 1), 0);  // inert while the error is pending
}

TEST(sleep_ms, sleeps_at_least_the_time_asked) {
    int64_t start = monotonic_ms();
    sleep_ms(20);
    EXPECT_GE(monotonic_ms() - start, 19);  // a loose lower bound; never an upper one
}

}  // namespace
}  // namespace orv
