// Error numbers, the first-error rule, the unhandled-error dialog's texts and the answer rule,
// and the critical errors that end the process.
#include "core/errors.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <new>

#include "core/control_words.h"
#include "core/core_fixture.h"
#include "core/dialogs/dialogs.h"
#include "core/process.h"

namespace orv {
namespace {

using test::core_test;
using test::shown_boxes;

struct message_case {
    uint32_t number;
    const char* text;
};

TEST(error_table, named_and_unnamed_entries) {
    // The cases sit at the edges of the named numbers: 76 has a text and 77 none, 258 has one
    // between two without, and 315 is followed by an unnamed 316. The largest 32-bit value checks
    // that a number far past the table gets the general text too.
    const message_case cases[] = {
        {0, "No error"},
        {5, "Illegal function call"},
        {7, "Out of memory"},
        {11, "Unprintable error"},
        {15, "Unprintable error"},
        {40, "Variable required"},
        {41, "Unprintable error"},
        {60, "Unprintable error"},
        {75, "Path/File access error"},
        {76, "Path not found"},
        {77, "Unprintable error"},
        {257, "Unprintable error"},
        {258, "Invalid handle"},
        {259, "Unprintable error"},
        {299, "Unprintable error"},
        {300, "Memory region out of range"},
        {313, "Source and destination memory have been freed"},
        {315, "_ASSERT failed (check console for description)"},
        {316, "Unprintable error"},
        {0xFFFFFFFFu, "Unprintable error"},
    };
    for (const auto& c : cases) EXPECT_STREQ(error_message_text(c.number), c.text) << c.number;
}

TEST(error_table, critical_texts_and_titles) {
    struct critical_case {
        int32_t number;
        const char* text;
        const char* title;
    };
    // From 502 to 518 the title carries the number less 500, so 502 is #2 and 518 is #18. Out of
    // memory as 257 is #1, and the remaining cases have no number in the title.
    const critical_case cases[] = {
        {11, "Division by zero", "Critical Error"},
        {256, "Out of stack space", "Critical Error"},
        {257, "Out of memory", "Critical Error #1"},
        {261, "Sub/Function does not exist in dynamic library", "Critical Error"},
        {271, "END/SYSTEM called within SUB _GL's scope", "Critical Error"},
        {502, "Out of memory", "Critical Error #2"},
        {512, "Out of memory", "Critical Error #12"},
        {518, "Out of memory", "Critical Error #18"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(is_critical_error(c.number)) << c.number;
        EXPECT_STREQ(critical_error_text(c.number), c.text) << c.number;
        EXPECT_EQ(critical_error_title(c.number), c.title) << c.number;
    }
    // Mostly the neighbours of critical numbers, such as 501 and 519 around the range from 502 to
    // 518. 305 is not critical in this sense: it waits for the statement check, and only its
    // dialog is critical.
    for (int32_t n : {5, 258, 262, 269, 272, 305, 501, 519})
        EXPECT_FALSE(is_critical_error(n)) << n;
}

TEST_F(core_test, first_error_wins_until_reported) {
    signal_error(258);
    // Dropped, because 258 is still pending; the number is neither replaced nor queued.
    signal_error(6);
    EXPECT_EQ(pending_error.load(), 258u);
    EXPECT_EQ(event_pending.load(), 1);
    test::set_box_answer(1);  // continue
    // Shows the box and clears the pending number, which makes room for the next error. The answer
    // 1 set above lets the call return.
    statement_event_check(3);
    EXPECT_EQ(pending_error.load(), 0u);
    ASSERT_EQ(shown_boxes().size(), 1u);
    EXPECT_NE(shown_boxes()[0].message.find("Invalid handle"), std::string::npos);
    // The dropped error is gone for good.
    statement_event_check(4);
    EXPECT_EQ(shown_boxes().size(), 1u);
}

// Zero in pending_error means that there is no error, so it can't be stored as one; zero and
// negative numbers are recorded as 5.
TEST_F(core_test, non_positive_numbers_become_illegal_function_call) {
    for (int32_t n : {0, -3}) {
        // Without this the 5 left by the first round would still be pending, -3 would be dropped
        // under the first-error rule, and the check would pass without testing it.
        test::reset_control_words();
        signal_error(n);
        EXPECT_EQ(pending_error.load(), 5u) << n;
    }
}

TEST(error_dialog_text, reportable_error_in_main_module) {
    // The arguments are the error number, the line in the main module, the line in an included
    // file, that file's name and the program name. An included line of 0 with no file name means
    // the main module.
    error_dialog_text d = format_error_dialog(5, 120, 0, nullptr, "viewer");
    EXPECT_EQ(d.message, "Line: 120 (in main module)\nIllegal function call\nContinue?");
    EXPECT_EQ(d.title, "Unhandled Error #5 - viewer");
    EXPECT_FALSE(d.critical);
}

TEST(error_dialog_text, included_file_uses_its_own_line) {
    error_dialog_text d = format_error_dialog(53, 7, 42, "util.bi", "prog");
    EXPECT_EQ(d.message, "Line: 42 (in util.bi)\nFile not found\nContinue?");
}

TEST(error_dialog_text, memory_region_errors_are_critical) {
    // A critical dialog doesn't ask "Continue?", since there is no choice to offer, and its title
    // says so. 299 and 316, on either side of the memory region texts 300 to 315, stay ordinary
    // errors.
    error_dialog_text d = format_error_dialog(305, 9, 0, nullptr, "prog");
    EXPECT_EQ(d.message, "Line: 9 (in main module)\nSource memory has been freed");
    EXPECT_EQ(d.title, "Critical Error #305 - prog");
    EXPECT_TRUE(d.critical);
    EXPECT_FALSE(format_error_dialog(299, 1, 0, nullptr, "p").critical);
    EXPECT_FALSE(format_error_dialog(316, 1, 0, nullptr, "p").critical);
}

TEST(error_dialog_text, program_name_is_the_last_path_part) {
    EXPECT_EQ(program_name_from_path("/usr/local/bin/orvenna"), "orvenna");
    EXPECT_EQ(program_name_from_path("C:\\games\\viewer.exe"), "viewer.exe");
    // Both kinds of slash separate, and the last one of either kind counts.
    EXPECT_EQ(program_name_from_path("a/b\\c"), "c");
    EXPECT_EQ(program_name_from_path("plain"), "plain");
    EXPECT_EQ(program_name_from_path(nullptr), "");
}

// The bit of value 2 is left out of the test: 2 alone ends the program, while 3 still has the bit
// of value 1 and goes on. A -1 has every bit set and goes on as well.
TEST(error_dialog_answer, continue_only_with_a_bit_besides_two) {
    const std::pair<int32_t, bool> cases[] = {{0, false}, {1, true}, {2, false},
                                              {3, true},  {4, true}, {-1, true}};
    for (auto [answer, go_on] : cases) EXPECT_EQ(answer_means_continue(answer), go_on) << answer;
}

TEST_F(core_test, dialog_shows_yes_no_box_with_location_and_program_name) {
    char name[] = "/opt/tools/myprog";
    char* argv[] = {name, nullptr};
    set_program_arguments(1, argv);
    signal_error(258);
    statement_event_check(120);
    ASSERT_EQ(shown_boxes().size(), 1u);
    const test::shown_box& box = shown_boxes()[0];
    EXPECT_EQ(box.title, "Unhandled Error #258 - myprog");
    EXPECT_EQ(box.message, "Line: 120 (in main module)\nInvalid handle\nContinue?");
    EXPECT_EQ(box.dialog_type, "yesno");
    EXPECT_EQ(box.icon, "error");
    EXPECT_EQ(box.default_button, 1);
    EXPECT_EQ(event_pending.load(), 0);
    // The argument array is local to this test, so the arguments are cleared before it goes out of
    // scope.
    set_program_arguments(0, nullptr);
}

// event_pending only says that there may be something to do. With no error number behind it, the
// check clears the flag and shows no box.
TEST_F(core_test, check_without_error_shows_nothing) {
    event_pending = 1;
    statement_event_check(1);
    EXPECT_EQ(event_pending.load(), 0);
    EXPECT_TRUE(shown_boxes().empty());
}

// Death tests: the child process must end exactly as the runtime ends a real program.
class error_exit_test : public core_test {
   protected:
    void SetUp() override {
        core_test::SetUp();
        // In this style the child starts the test program afresh and runs the test from its
        // beginning, SetUp included, instead of going on in a fork of a process that may have
        // other threads.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

// Critical errors end the process inside signal_error, without waiting for a statement check. The
// printer is needed because boxes recorded in the child's memory are lost to the parent, which
// sees only stderr and the exit status. The bar in the pattern is escaped, or it would mean
// "either side".
TEST_F(error_exit_test, critical_error_shows_ok_box_and_exits_with_zero) {
    EXPECT_EXIT(
        {
            test::install_box_printer();
            signal_error(502);
        },
        ::testing::ExitedWithCode(0), "Critical Error #2\\|Out of memory");
    EXPECT_EXIT(
        {
            test::install_box_printer();
            signal_error(11);
        },
        ::testing::ExitedWithCode(0), "Critical Error\\|Division by zero");
}

int32_t box_without_memory(const char*, const char*, const char*, const char*, int32_t) {
    throw std::bad_alloc();
}

TEST_F(error_exit_test, critical_error_without_memory_for_its_box_still_exits_with_zero) {
    // The printer is installed first for its console back end, then its hook is replaced by the
    // throwing one. The empty pattern accepts any output, so the exit status alone decides.
    EXPECT_EXIT(
        {
            test::install_box_printer();
            message_box_hook.store(box_without_memory);
            signal_error(512);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(error_exit_test, division_signal_is_critical_error_11) {
    // The signal is raised directly, because an integer division by zero is undefined in C++ and
    // need not raise it. The handler is installed in the child only.
    EXPECT_EXIT(
        {
            test::install_box_printer();
            install_arithmetic_signal_handler();
            std::raise(SIGFPE);
        },
        ::testing::ExitedWithCode(0), "Critical Error\\|Division by zero");
}

TEST_F(error_exit_test, memory_region_error_ends_after_ok_even_when_answered_yes) {
    EXPECT_EXIT(
        {
            test::install_box_printer();
            test::set_box_answer(1);
            signal_error(305);
            statement_event_check(4);
            std::exit(9);  // not reached
        },
        ::testing::ExitedWithCode(0),
        "Critical Error #305 - [^|]*\\|Line: 4 \\(in main module\\)\nSource memory has been "
        "freed\n");
}

}  // namespace
}  // namespace orv
