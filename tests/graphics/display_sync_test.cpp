// The frame hand-shakes between a program thread (the test's thread) and a stand-in frame thread
// that, like the real one, rests on frame_thread_wake until it is given work. Every wait of both
// sides blocks on a wake event without a time limit, so a lost wake-up shows as a test that hangs.
#include "graphics/display_sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/control_words.h"
#include "core/wake_event.h"

namespace orv::test {
namespace {

class display_sync_test : public ::testing::Test {
   protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        display_pause = display_pause_state::idle;
        auto_display = auto_display_mode::on;
        frame_done = 0;
        frame_thread_running = 1;
        exit_requested = 0;
        frame_thread_wake.clear();
        program_thread_wake.clear();
    }
};

// A frame thread that rests until woken, then does what the real one does with a pause request:
// acknowledges it and rests again until the pause ends. `phase` records how far it got.
class resting_frame_thread {
   public:
    resting_frame_thread() : thread_([this] { run(); }) {}
    ~resting_frame_thread() { thread_.join(); }
    std::atomic<int> phase{0};  // 1 acknowledged, 2 the pause ended

   private:
    void run() {
        while (!acknowledge_pause_request()) frame_thread_wake.wait(-1);
        phase = 1;
        wait_for_pause_end();
        phase = 2;
    }
    std::thread thread_;
};

TEST_F(display_sync_test, a_pause_is_answered_by_a_resting_frame_thread_and_ends_on_resume) {
    resting_frame_thread frame_thread;
    ASSERT_TRUE(pause_frame_production());
    EXPECT_EQ(display_pause.load(), display_pause_state::acknowledged);
    while (frame_thread.phase.load() == 0) std::this_thread::yield();
    EXPECT_EQ(frame_thread.phase.load(), 1);  // it keeps out until the resume
    resume_frame_production(true);
    while (frame_thread.phase.load() != 2) std::this_thread::yield();
    EXPECT_EQ(display_pause.load(), display_pause_state::idle);
}

TEST_F(display_sync_test, no_pause_without_a_frame_thread_that_produces) {
    const struct {
        const char* name;
        int32_t running;
        auto_display_mode mode;
    } cases[] = {
        {"frame thread not started", 0, auto_display_mode::on},
        {"frames made by display_now", 1, auto_display_mode::off},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        frame_thread_running = c.running;
        auto_display = c.mode;
        EXPECT_FALSE(pause_frame_production());  // would wait for ever for an answer
        EXPECT_EQ(display_pause.load(), display_pause_state::idle);
    }
}

// The orderly exit sets exit_requested and wakes the program thread; a frame thread that has left
// its loop answers nothing, and the pause must not wait for it.
TEST_F(display_sync_test, a_pause_gives_way_to_the_orderly_exit) {
    std::thread exiting([] {
        while (display_pause.load() != display_pause_state::requested) std::this_thread::yield();
        exit_requested = 1;
        program_thread_wake.signal();
    });
    EXPECT_TRUE(pause_frame_production());
    exiting.join();
    EXPECT_EQ(display_pause.load(), display_pause_state::requested);
}

TEST_F(display_sync_test, the_last_automatic_frame_is_made_on_request_and_ends_automatic_frames) {
    std::thread frame_thread([] {
        while (auto_display.load() != auto_display_mode::last_frame_requested)
            frame_thread_wake.wait(-1);
        end_production_attempt(false);  // an attempt that began before the request: no answer
        end_production_attempt(true);
    });
    request_last_automatic_frame();
    frame_thread.join();
    EXPECT_EQ(auto_display.load(), auto_display_mode::off);
    EXPECT_FALSE(frames_are_automatic());
    EXPECT_EQ(frame_done.load(), 1);
}

TEST_F(display_sync_test, waiting_for_the_next_attempt_ends_when_one_ends) {
    frame_done = 1;
    std::thread frame_thread([] {
        while (frame_done.load() != 0) std::this_thread::yield();  // the waiter cleared it
        end_production_attempt(false);
    });
    wait_for_next_attempt();
    frame_thread.join();
    EXPECT_EQ(frame_done.load(), 1);
    EXPECT_EQ(auto_display.load(), auto_display_mode::on);
}

// An answer with nobody asking changes nothing but frame_done: on and off stay as they are.
TEST_F(display_sync_test, an_attempt_answers_only_a_pending_request) {
    for (auto mode : {auto_display_mode::on, auto_display_mode::off}) {
        auto_display = mode;
        end_production_attempt(true);
        EXPECT_EQ(auto_display.load(), mode);
    }
    EXPECT_FALSE(acknowledge_pause_request());  // no pause requested
    EXPECT_EQ(display_pause.load(), display_pause_state::idle);
}

}  // namespace
}  // namespace orv::test
