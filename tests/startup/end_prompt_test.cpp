// The end prompt of a program without a window: the console prompt, one line read from standard
// input, then the orderly exit with the program's exit status. Each run is a child process with a
// timer thread, the program thread and a stand-in for the frame thread.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "core/control_words.h"
#include "core/process.h"
#include "core/timers.h"
#include "core/timing.h"
#include "startup/startup.h"
#include "startup/startup_fixture.h"

namespace orv {
namespace {

void exit_with(int32_t code) {
    std::_Exit(code);
}

class end_prompt_test : public test::startup_test {
   protected:
    void SetUp() override {
        test::startup_test::SetUp();
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

TEST_F(end_prompt_test, console_prompt_then_orderly_exit_with_the_exit_status) {
    EXPECT_EXIT(
        {
            // The prompt goes to standard output: show it where the death test looks.
            dup2(STDERR_FILENO, STDOUT_FILENO);
            if (!std::freopen("/dev/null", "r", stdin)) std::_Exit(8);
            exit_code = 5;
            close_intercepted = 1;  // taken back by the prompt: closing now always ends
            exit_process_hook.store(exit_with);
            timers_init();
            if (!start_timer_thread()) std::_Exit(8);
            if (!start_thread([](void*) { end_prompt(); }, nullptr)) std::_Exit(8);
            for (;;) {
                orderly_exit_check();
                if (close_requested.load() && close_intercepted.load() != 0) std::_Exit(9);
                sleep_ms(16);
            }
        },
        ::testing::ExitedWithCode(5), "Press enter to continue");
}

}  // namespace
}  // namespace orv
