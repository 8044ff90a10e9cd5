// Program timers: when the timer thread's pass fires them, how a late thread keeps or restarts
// the cadence, and how the statement check dispatches them.
#include "core/timers.h"

#include <gtest/gtest.h>

#include "core/control_words.h"
#include "core/core_fixture.h"
#include "core/errors.h"

namespace orv {
namespace {

class timers_test : public test::core_test {
   protected:
    void SetUp() override {
        core_test::SetUp();
        timers_init();
        fired = 0;
        timer = timer_new(count_firing, &fired);
        timer_set_interval(timer, 1.0);
    }
    static void count_firing(void* context) { ++*static_cast<int*>(context); }
    int fired = 0;
    int32_t timer = -1;
};

TEST_F(timers_test, start_up_table_has_one_record_that_never_fires) {
    timers_init();
    EXPECT_EQ(timer_count(), 1);
    for (double t = 1; t < 100; t += 10) timer_thread_pass(t);
    EXPECT_EQ(event_pending.load(), 0);
}

TEST_F(timers_test, fires_after_its_interval_and_runs_on_the_next_check) {
    timer_set_state(timer, timer_state::on);
    timer_thread_pass(10.0);  // starts the timer
    timer_thread_pass(11.0);  // exactly one interval: not yet
    EXPECT_EQ(event_pending.load(), 0);
    timer_thread_pass(11.2);
    EXPECT_EQ(event_pending.load(), 1);
    statement_event_check(1);
    EXPECT_EQ(fired, 1);
    statement_event_check(2);
    EXPECT_EQ(fired, 1);  // one firing, one dispatch
}

TEST_F(timers_test, late_thread_keeps_cadence_within_an_interval_and_restarts_beyond) {
    timer_set_state(timer, timer_state::on);
    timer_thread_pass(10.0);
    timer_thread_pass(11.5);  // half an interval late: next reference 11.0
    statement_event_check(1);
    timer_thread_pass(12.05);  // 1.05 after 11.0: fires, reference 12.0
    statement_event_check(2);
    EXPECT_EQ(fired, 2);
    timer_thread_pass(14.5);  // 2.5 after 12.0: more than one interval behind, reference 14.5
    statement_event_check(3);
    timer_thread_pass(15.4);  // only 0.9 after 14.5
    statement_event_check(4);
    EXPECT_EQ(fired, 3);
}

TEST_F(timers_test, stopped_timer_holds_one_firing_until_switched_on) {
    timer_set_state(timer, timer_state::stopped);
    timer_thread_pass(10.0);
    timer_thread_pass(12.0);
    timer_thread_pass(14.0);
    statement_event_check(1);
    EXPECT_EQ(fired, 0);
    timer_set_state(timer, timer_state::on);
    statement_event_check(2);
    EXPECT_EQ(fired, 1);
}

TEST_F(timers_test, off_and_freed_timers_never_fire) {
    timer_thread_pass(10.0);
    timer_thread_pass(20.0);
    EXPECT_EQ(event_pending.load(), 0);
    timer_set_state(timer, timer_state::on);
    timer_free(timer);
    timer_thread_pass(30.0);
    timer_thread_pass(40.0);
    EXPECT_EQ(event_pending.load(), 0);
    EXPECT_EQ(timer_new(nullptr, nullptr), timer);  // the freed record is reused
}

}  // namespace
}  // namespace orv
