// Start-up data (command line, directories, chained start) and the ways a program ends: the
// orderly exit after the program parks, the "no" answer of the error dialog, a pause followed by
// closing the window, closing during a long delay, and each way end_process ends the process.
#include "core/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "core/control_words.h"
#include "core/core_fixture.h"
#include "core/dialogs/helper_process.h"
#include "core/errors.h"
#include "core/timers.h"
#include "core/timing.h"

namespace orv {
namespace {

std::string join(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return join_command_line(int(args.size()), argv.data());
}

TEST(command_line, joins_arguments_after_the_program_name_exactly) {
    EXPECT_EQ(join({"prog"}), "");
    EXPECT_EQ(join({}), "");
    EXPECT_EQ(join({"prog", "a"}), "a");
    EXPECT_EQ(join({"prog", "my picture.png", "x"}), "my picture.png x");
    EXPECT_EQ(join({"prog", " lead", "", "trail "}), " lead  trail ");
}

// Arguments as the window system and the program see them. "pic", "-gldebug" and "-iconic" name
// files in these cases; ":1" and "photo.png" do not.
struct split_case {
    std::vector<std::string> args;  // after the program name
    std::vector<std::string> program, window;
};

bool names_test_file(const char* path) {
    std::string p = path;
    return p == "pic" || p == "-gldebug" || p == "-iconic";
}

TEST(command_line, x_options_are_split_from_the_program_arguments) {
    const split_case cases[] = {
        {{"-display", ":1", "photo.png"}, {"photo.png"}, {"-display", ":1"}},
        {{"-geometry", "10x10+0+0", "-sync", "-direct", "a"},
         {"a"},
         {"-geometry", "10x10+0+0", "-sync", "-direct"}},
        {{"-gldebug", "-display"}, {"-gldebug"}, {"-display"}},  // a file, then an option alone
        {{"-iconic"}, {"-iconic"}, {}},                          // an existing file, not an option
        {{"-geometry"}, {}, {"-geometry"}},              // no value: the window system reports it
        {{"-geometry", "pic"}, {"pic"}, {"-geometry"}},  // a file is never an option's value
        {{"-sync", "-indirect", "x y"}, {"x y"}, {"-sync", "-indirect"}},
        {{"-displayx", "--display"}, {"-displayx", "--display"}, {}},
    };
    for (const split_case& c : cases) {
        std::vector<std::string> args = {"prog"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        split_arguments split =
            split_window_options(int(args.size()), argv.data(), names_test_file);
        auto texts = [](const std::vector<char*>& list) {
            EXPECT_EQ(list.back(), nullptr);
            EXPECT_STREQ(list.front(), "prog");
            return std::vector<std::string>(list.begin() + 1, list.end() - 1);
        };
        SCOPED_TRACE(join(args));
        EXPECT_EQ(texts(split.program), c.program);
        EXPECT_EQ(texts(split.window), c.window);
        EXPECT_EQ(split_arguments::count(split.program), int(c.program.size()) + 1);
    }
}

TEST(chained_start, hand_over_suffix_rules) {
    const std::string tag = "(unique-tag:=/@*$+-)chain";
    const std::string suffix = tag + "001.tmp";  // 32 characters
    ASSERT_EQ(suffix.size(), 32u);
    struct suffix_case {
        std::string line;
        bool chained;
        std::string remaining;
    };
    const suffix_case cases[] = {
        {suffix, true, ""},
        {"a " + suffix, true, "a"},
        {"x.png other " + suffix, true, "x.png other"},
        {suffix.substr(1), false, ""},                    // 31 characters
        {tag + "001.tmq", false, ""},                     // not .tmp
        {"(unique-tag:=/@*$+-)chaiN001.tmp", false, ""},  // tag differs
        {"", false, ""},
    };
    for (const auto& c : cases) {
        std::optional<std::string> file = chained_handover_file(c.line);
        ASSERT_EQ(file.has_value(), c.chained) << c.line;
        if (!c.chained) continue;
        EXPECT_EQ(*file, "chain001.tmp") << c.line;
        EXPECT_EQ(strip_chained_suffix(c.line), c.remaining) << c.line;
    }
}

// Writes a hand-over file of little-endian words and text pieces.
class handover_file {
   public:
    explicit handover_file(std::string path) : path_(std::move(path)) {}
    handover_file& word(int32_t v) {
        for (int i = 0; i < 4; ++i) bytes_ += char(uint32_t(v) >> (8 * i) & 0xFF);
        return *this;
    }
    handover_file& text(const std::string& t) {
        bytes_ += t;
        return *this;
    }
    const std::string& write() {
        std::FILE* f = std::fopen(path_.c_str(), "wb");
        std::fwrite(bytes_.data(), 1, bytes_.size(), f);
        std::fclose(f);
        return path_;
    }

   private:
    std::string path_, bytes_;
};

std::vector<int32_t> modes_seen;
void remember_mode(int32_t mode) {
    modes_seen.push_back(mode);
}

TEST(chained_start, hand_over_file_gives_directory_and_screen_then_disappears) {
    modes_seen.clear();
    const std::string path = testing::TempDir() + "chain_ok.tmp";
    handover_file(path)
        .word(7)
        .word(8)
        .text("/tmp/abc")
        .word(258)
        .word(8)
        .word(80)
        .word(25)  // text size: skipped
        .word(256)
        .word(4)
        .word(13)  // screen mode 13
        .word(0)
        .write();
    std::optional<std::string> dir = read_chain_handover(path, remember_mode);
    ASSERT_TRUE(dir.has_value());
    EXPECT_EQ(*dir, "/tmp/abc");
    EXPECT_EQ(modes_seen, (std::vector<int32_t>{13}));
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}

TEST(chained_start, damaged_hand_over_files_are_rejected_safely) {
    const std::string dir = testing::TempDir();
    EXPECT_FALSE(read_chain_handover(dir + "chain_none.tmp", remember_mode).has_value());
    // A directory text longer than the file, one above the limit, and a negative length.
    EXPECT_FALSE(
        read_chain_handover(handover_file(dir + "c1.tmp").word(0).word(100).text("/x").write(),
                            remember_mode)
            .has_value());
    EXPECT_FALSE(
        read_chain_handover(handover_file(dir + "c2.tmp").word(0).word(4096).write(), remember_mode)
            .has_value());
    EXPECT_FALSE(
        read_chain_handover(handover_file(dir + "c3.tmp").word(0).word(-1).write(), remember_mode)
            .has_value());
    // A screen record cut short still gives the directory.
    modes_seen.clear();
    std::optional<std::string> cut = read_chain_handover(
        handover_file(dir + "c4.tmp").word(0).word(2).text("/a").word(256).word(4).write(),
        remember_mode);
    EXPECT_EQ(cut.value_or("?"), "/a");
    EXPECT_TRUE(modes_seen.empty());
}

class directory_test : public ::testing::Test {
   protected:
    void SetUp() override {
        char* here = getcwd(nullptr, 0);
        saved = here;
        std::free(here);
        char pattern[] = "/tmp/orv_core_dirXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        scratch = pattern;
    }
    void TearDown() override {
        ASSERT_EQ(chdir(saved.c_str()), 0);
        rmdir(scratch.c_str());
    }
    std::string saved, scratch;
};

TEST_F(directory_test, long_working_directory_is_read_whole) {
    std::string path = scratch;
    while (path.size() < 1500) {
        path += "/" + std::string(100, 'd');
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    }
    ASSERT_EQ(chdir(path.c_str()), 0);
    int32_t error = 0;
    std::optional<std::string> dir = read_working_directory(&error);
    ASSERT_TRUE(dir.has_value());
    EXPECT_EQ(*dir, path);
    ASSERT_EQ(chdir(saved.c_str()), 0);
    while (path.size() > scratch.size()) {
        rmdir(path.c_str());
        path.resize(path.rfind('/'));
    }
}

TEST_F(directory_test, removed_working_directory_is_error_51) {
    std::string gone = scratch + "/gone";
    ASSERT_EQ(mkdir(gone.c_str(), 0700), 0);
    ASSERT_EQ(chdir(gone.c_str()), 0);
    ASSERT_EQ(rmdir(gone.c_str()), 0);
    int32_t error = 0;
    EXPECT_FALSE(read_working_directory(&error).has_value());
    EXPECT_EQ(error, 51);
}

TEST(executable_directory, is_the_folder_of_this_test_program) {
    std::optional<std::string> dir = executable_directory();
    ASSERT_TRUE(dir.has_value());
    struct stat info {};
    ASSERT_EQ(stat((*dir + "/core_tests").c_str(), &info), 0) << *dir;
}

TEST(threads, start_thread_runs_the_routine_with_its_argument) {
    std::atomic<int> value{0};
    ASSERT_TRUE(
        start_thread([](void* p) { static_cast<std::atomic<int>*>(p)->store(42); }, &value));
    for (int i = 0; i < 500 && value.load() == 0; ++i) sleep_ms(2);
    EXPECT_EQ(value.load(), 42);
}

TEST(orderly_exit, due_on_close_request_or_unintercepted_window_close) {
    test::reset_control_words();
    EXPECT_FALSE(orderly_exit_due());
    window_close_request = 1;
    EXPECT_TRUE(orderly_exit_due());
    close_intercepted = 1;
    EXPECT_FALSE(orderly_exit_due());
    close_requested = 1;
    EXPECT_TRUE(orderly_exit_due());
    test::reset_control_words();
}

// The orderly exit gives a thread stuck in a long call a limited time, but a thread waiting for the
// user's answer to a dialog is not stuck: the limit counts from the answer.
struct await_case {
    const char* name;
    bool parks_after_answer;  // the program thread reaches end_program once the dialog returns
    bool stopped;             // what await_runtime_threads reports
};

class await_with_dialog : public ::testing::TestWithParam<await_case> {};

TEST_P(await_with_dialog, limit_counts_from_the_answer) {
    const await_case& c = GetParam();
    test::reset_control_words();
    finished_threads = 2;  // the timer thread has ended
    constexpr int64_t limit_ms = 200, dialog_ms = 400;
    std::atomic<bool> dialog_shown{false};
    std::thread program([&] {
        {
            dialog_wait waiting;
            dialog_shown = true;
            sleep_ms(dialog_ms);
        }
        if (c.parks_after_answer) finished_threads.fetch_or(1);
    });
    while (!dialog_shown) sleep_ms(1);
    const int64_t start = monotonic_ms();
    EXPECT_EQ(await_runtime_threads(limit_ms), c.stopped);
    EXPECT_GE(monotonic_ms() - start, dialog_ms - 20) << "the wait gave up with the dialog open";
    program.join();
    test::reset_control_words();
}

INSTANTIATE_TEST_SUITE_P(cases, await_with_dialog,
                         ::testing::Values(await_case{"program_parks", true, true},
                                           await_case{"program_stuck", false, false}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- Whole shutdowns, each in a child process -------------------------------------------------
// The child runs a timer thread, a program thread and a stand-in for the frame thread that calls
// orderly_exit_check every 16 ms; the exit hook ends the child with the exit status it is given.

void exit_with(int32_t code) {
    std::_Exit(code);
}

[[noreturn]] void run_frame_loop() {
    for (;;) {
        orderly_exit_check();
        sleep_ms(16);
    }
}

void start_runtime_threads(void (*program)(void*)) {
    test::install_box_printer();
    exit_process_hook.store(exit_with);
    timers_init();
    ASSERT_TRUE(start_timer_thread());
    ASSERT_TRUE(start_thread(program, nullptr));
}

class shutdown_test : public test::core_test {
   protected:
    void SetUp() override {
        core_test::SetUp();
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

TEST_F(shutdown_test, close_statement_ends_the_process_with_exit_code) {
    EXPECT_EXIT(
        {
            exit_code = 3;
            start_runtime_threads([](void*) { system_exit(); });
            run_frame_loop();
        },
        ::testing::ExitedWithCode(3), "");
}

TEST_F(shutdown_test, declining_the_error_dialog_closes_the_program) {
    EXPECT_EXIT(
        {
            test::set_box_answer(2);  // "no" of a three-button box counts as no
            start_runtime_threads([](void*) {
                signal_error(error_file_not_found);
                statement_event_check(7);
                std::_Exit(9);  // the program must not continue
            });
            run_frame_loop();
        },
        ::testing::ExitedWithCode(0), "Unhandled Error #53");
}

TEST_F(shutdown_test, closing_the_window_while_paused_never_resumes_the_program) {
    EXPECT_EXIT(
        {
            suspended = 1;
            event_pending = 1;
            start_runtime_threads([](void*) {
                statement_event_check(1);
                std::_Exit(9);
            });
            sleep_ms(50);
            window_close_request = 1;
            run_frame_loop();
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(shutdown_test, closing_the_window_during_a_long_delay_ends_the_process) {
    EXPECT_EXIT(
        {
            start_runtime_threads([](void*) {
                delay_seconds(60);
                std::_Exit(9);
            });
            sleep_ms(50);
            window_close_request = 1;
            run_frame_loop();
        },
        ::testing::ExitedWithCode(0), "");
}

// ---- The ways to end ---------------------------------------------------------------------------
// Each way in a child whose standard error is fully buffered, holding a line not yet written, and
// whose exit handler would change the status to 9: the status tells whether exit handlers ran,
// and the line whether the streams were flushed.

struct end_case {
    const char* name;
    process_end how;
    int status;  // the status given to end_process
    int seen;    // the status the child ends with
};

void PrintTo(const end_case& c, std::ostream* os) {
    *os << c.name;
}

class end_process_ways : public test::core_test, public ::testing::WithParamInterface<end_case> {
   protected:
    void SetUp() override {
        core_test::SetUp();
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

TEST_P(end_process_ways, status_exit_handlers_and_streams) {
    const end_case c = GetParam();
    EXPECT_EXIT(
        {
            static char buffer[256];
            std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
            std::atexit([] {
                std::fflush(stderr);  // _Exit would drop the line that exit itself flushes later
                std::_Exit(9);
            });
            std::fputs("the buffered line", stderr);
            end_process(c.status, c.how);
        },
        ::testing::ExitedWithCode(c.seen), "the buffered line");
}

INSTANTIATE_TEST_SUITE_P(
    ways, end_process_ways,
    ::testing::Values(end_case{"orderly_runs_exit_handlers", process_end::orderly, 0, 9},
                      end_case{"at_once_skips_them", process_end::at_once, 1, 1},
                      end_case{"bare_skips_them", process_end::bare, 3, 3}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace orv
