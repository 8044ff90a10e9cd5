// The runtime's own life cycle seen from outside: the "Untitled" window of the 80 x 25 text screen,
// the error dialog's title and text and both of its answers (through a recording stand-in for the
// dialog helper and through the real one), closing the window during a long delay, and the end
// prompt on the last text row waiting for a key or the window's close. Every ending is status 0.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "harness.h"

namespace orv::e2e {
namespace {

// ORV_CORE_E2E_PROGRAM_DIR points the tests at the programs of another build (a sanitizer build).
std::string program_path(const std::string& name) {
    const char* other = std::getenv("ORV_CORE_E2E_PROGRAM_DIR");
    return std::string(other ? other : ORV_E2E_PROGRAM_DIR) + "/e2e_prog_core_" + name;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The argument vectors of every call of the dialog helper, as recorded by the stand-in.
std::vector<std::vector<std::string>> recorded_calls(const std::string& trace) {
    std::vector<std::vector<std::string>> calls;
    std::vector<std::string> args;
    std::string text = read_file(trace);
    size_t start = 0;
    for (size_t nul = text.find('\0'); nul != std::string::npos; nul = text.find('\0', start)) {
        std::string arg = text.substr(start, nul - start);
        start = nul + 1;
        if (arg == "--end-of-call--") {
            calls.push_back(args);
            args.clear();
        } else {
            args.push_back(arg);
        }
    }
    return calls;
}

bool has_arg(const std::vector<std::string>& args, const std::string& want) {
    for (const std::string& a : args)
        if (a == want) return true;
    return false;
}

std::string describe(const std::vector<std::string>& args) {
    std::string out;
    for (const std::string& a : args) out += "[" + a + "] ";
    return out;
}

bool on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    size_t start = 0;
    for (;;) {
        size_t colon = dirs.find(':', start);
        std::string d = dirs.substr(start, colon - start);
        if (!d.empty() && access((d + "/" + name).c_str(), X_OK) == 0) return true;
        if (colon == std::string::npos) return false;
        start = colon + 1;
    }
}

class core_e2e : public ::testing::Test {
   protected:
    void SetUp() override { server = std::make_unique<x_server>(1024, 768); }

    // Starts a test program and waits for its window, which shows the 640 x 400 text screen.
    void start(const std::string& name, const env_list& env = {}) {
        program = server->spawn({program_path(name)}, env);
        std::optional<window_info> found = wait_for_window(*server, program.pid(), 20000);
        ASSERT_TRUE(found) << "the program opened no window";
        ASSERT_TRUE(wait_for_window_size(*server, found->id, 640, 400, window, 15000))
            << "window is " << window.width << " x " << window.height;
    }

    // A stand-in dialog helper first on PATH: it appends its arguments (each ended by a NUL, the
    // call by a marker) to `trace` and answers with the exit status given in ORV_FAKE_DIALOG_STATUS
    // (0 = the first button, "Yes").
    env_list fake_dialog_env(int status) {
        std::string helper = dir.file("zenity");
        {
            std::ofstream out(helper);
            out << "#!/bin/sh\nprintf '%s\\0' \"$@\" --end-of-call-- >> \"" << trace << "\"\n"
                << "exit \"$ORV_FAKE_DIALOG_STATUS\"\n";
        }
        std::filesystem::permissions(helper, std::filesystem::perms::owner_all);
        return {{"PATH", dir.path() + ":/usr/bin:/bin"},
                {"ORV_FAKE_DIALOG_STATUS", std::to_string(status)},
                {"ORV_CORE_MARKER", marker}};
    }

    std::unique_ptr<x_server> server;
    process program;
    window_info window;
    temp_dir dir;
    std::string trace = dir.file("dialog.trace");
    std::string marker = dir.file("marker");
};

// ---- Closing during a delay
// ----------------------------------------------------------------------

TEST_F(core_e2e, untitled_window_closed_during_a_long_delay_ends_at_once) {
    start("delay", {{"ORV_CORE_MARKER", marker}});
    EXPECT_EQ(window.title, "Untitled");
    ASSERT_TRUE(wait_until([&] { return read_file(marker) == "waiting\n"; }, 10000))
        << "the program never reached its delay";

    auto closed_at = std::chrono::steady_clock::now();
    close_window(*server, window.id);
    int status = program.wait(30000);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - closed_at).count();
    std::printf("process ended %.3f s after the close request\n", seconds);
    EXPECT_EQ(status, 0);
    EXPECT_LT(seconds, 5.0) << "the 60-second delay held up the close";
    EXPECT_EQ(read_file(marker), "waiting\n") << "the program ran on past its delay";
}

// ---- The error dialog
// ----------------------------------------------------------------------------

struct answer_case {
    const char* name;
    int helper_status;  // the helper's exit status: 0 is "Yes"
    bool continues;
};

class core_error_dialog : public core_e2e, public ::testing::WithParamInterface<answer_case> {};

TEST_P(core_error_dialog, names_the_first_error_and_its_line_and_obeys_the_answer) {
    const answer_case& c = GetParam();
    program = server->spawn({program_path("error")}, fake_dialog_env(c.helper_status));
    EXPECT_EQ(program.wait(30000), 0);

    std::vector<std::vector<std::string>> calls = recorded_calls(trace);
    ASSERT_EQ(calls.size(), 1u) << "the dialog helper should be asked exactly once";
    const std::vector<std::string>& args = calls[0];
    EXPECT_TRUE(has_arg(args, "--title=Unhandled Error #5 - e2e_prog_core_error"))
        << describe(args);
    EXPECT_TRUE(has_arg(args, "--text=Line: 40 (in main module)\nIllegal function call\nContinue?"))
        << describe(args);
    EXPECT_TRUE(has_arg(args, "--question")) << describe(args);

    if (c.continues) {
        EXPECT_EQ(read_file(marker), "continued A 0\n")
            << "after Yes the next statement runs with the error cleared";
    } else {
        EXPECT_FALSE(std::filesystem::exists(marker)) << "the program ran on after No";
    }
}

INSTANTIATE_TEST_SUITE_P(answers, core_error_dialog,
                         ::testing::Values(answer_case{"yes", 0, true}, answer_case{"no", 1, false},
                                           answer_case{"helper_failed", 5, false}),
                         [](const auto& p) { return std::string(p.param.name); });

// The real dialog helper: its window carries the title; Return takes the default "Yes" button,
// Escape dismisses the question ("No").
struct key_case {
    const char* name;
    const char* keysym;
    bool continues;
};

class core_real_dialog : public core_e2e, public ::testing::WithParamInterface<key_case> {};

TEST_P(core_real_dialog, window_has_the_error_title_and_the_key_decides) {
    const key_case& c = GetParam();
    if (!on_path("zenity")) GTEST_SKIP() << "zenity is not installed";
    program = server->spawn({program_path("error")}, {{"ORV_CORE_MARKER", marker}});
    const std::string title = "Unhandled Error #5 - e2e_prog_core_error";
    std::optional<window_info> dialog;
    ASSERT_TRUE(wait_until(
        [&] {
            for (const window_info& w : client_windows(*server))
                if (w.title == title) dialog = w;
            return dialog.has_value();
        },
        30000))
        << "no dialog window titled \"" << title << "\"";
    focus_window(*server, dialog->id);
    key(*server, c.keysym);
    EXPECT_EQ(program.wait(30000), 0);
    EXPECT_EQ(std::filesystem::exists(marker), c.continues);
    if (c.continues) {
        EXPECT_EQ(read_file(marker), "continued A 0\n");
    }
}

INSTANTIATE_TEST_SUITE_P(keys, core_real_dialog,
                         ::testing::Values(key_case{"return_continues", "Return", true},
                                           key_case{"escape_ends", "Escape", false}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- Closing the window while the error dialog is open ------------------------------------------
// The dialog is the user's to answer: the close waits for it and takes effect at the next statement
// check, and the helper has ended by the time the program has.

bool process_exists(pid_t pid) {
    return pid > 0 && ::kill(pid, 0) == 0;
}

class core_close_during_dialog : public core_e2e,
                                 public ::testing::WithParamInterface<answer_case> {
   protected:
    // A stand-in helper that records its process id and waits until `answer` holds its exit status.
    env_list waiting_dialog_env() {
        std::string helper = dir.file("zenity");
        {
            std::ofstream out(helper);
            out << "#!/bin/sh\necho $$ > \"" << helper_pid << "\"\n"
                << "while [ ! -s \"" << answer << "\" ]; do sleep 0.05; done\n"
                << "exit \"$(cat \"" << answer << "\")\"\n";
        }
        std::filesystem::permissions(helper, std::filesystem::perms::owner_all);
        return {{"PATH", dir.path() + ":/usr/bin:/bin"}, {"ORV_CORE_MARKER", marker}};
    }

    pid_t helper_process() { return static_cast<pid_t>(std::atoi(read_file(helper_pid).c_str())); }

    std::string helper_pid = dir.file("helper.pid");
    std::string answer = dir.file("answer");
};

TEST_P(core_close_during_dialog, takes_effect_once_the_dialog_is_answered) {
    const answer_case& c = GetParam();
    start("error", waiting_dialog_env());
    if (HasFatalFailure()) return;
    ASSERT_TRUE(wait_until([&] { return helper_process() > 0; }, 15000)) << "no dialog was shown";

    close_window(*server, window.id);
    EXPECT_EQ(program.wait(2000), -1) << "the program ended while its dialog was still open";
    EXPECT_TRUE(process_exists(helper_process())) << "the dialog went away by itself";

    std::ofstream(answer) << c.helper_status << "\n";
    EXPECT_EQ(program.wait(15000), 0);
    EXPECT_FALSE(process_exists(helper_process())) << "the dialog helper outlived the program";
    if (c.continues) {
        EXPECT_EQ(read_file(marker), "continued A 0\n")
            << "after Yes the statement runs and the next check ends the program";
    } else {
        EXPECT_FALSE(std::filesystem::exists(marker)) << "the program ran on after No";
    }
}

INSTANTIATE_TEST_SUITE_P(answers, core_close_during_dialog,
                         ::testing::Values(answer_case{"yes", 0, true},
                                           answer_case{"no", 1, false}),
                         [](const auto& p) { return std::string(p.param.name); });

// The real helper: its window stays on screen after the close until the user answers it.
TEST_F(core_e2e, real_dialog_stays_until_answered_after_the_window_is_closed) {
    if (!on_path("zenity")) GTEST_SKIP() << "zenity is not installed";
    start("error", {{"ORV_CORE_MARKER", marker}});
    if (HasFatalFailure()) return;
    const std::string title = "Unhandled Error #5 - e2e_prog_core_error";
    auto dialog_window = [&]() -> std::optional<window_info> {
        for (const window_info& w : client_windows(*server))
            if (w.title == title) return w;
        return std::nullopt;
    };
    ASSERT_TRUE(wait_until([&] { return dialog_window().has_value(); }, 30000))
        << "no dialog window titled \"" << title << "\"";

    close_window(*server, window.id);
    EXPECT_EQ(program.wait(2000), -1) << "the program ended while its dialog was still open";
    std::optional<window_info> dialog = dialog_window();
    ASSERT_TRUE(dialog) << "the dialog went away with the close";

    focus_window(*server, dialog->id);
    key(*server, "Escape");
    EXPECT_EQ(program.wait(15000), 0);
    EXPECT_TRUE(wait_until([&] { return !dialog_window(); }, 5000))
        << "the dialog stayed on screen after the program ended";
}

// ---- The end prompt
// ------------------------------------------------------------------------------

constexpr uint32_t text_grey = 0xAAAAAA;  // colour 7 of the default palette, on colour 0

// The 640 x 400 text screen, empty but for `text` on its last row, drawn with the 8 x 16 glyphs.
std::vector<uint32_t> screen_with_last_row(const std::string& glyphs, const std::string& text) {
    std::vector<uint32_t> out(640 * 400, 0);
    for (size_t i = 0; i < text.size(); ++i) {
        const char* glyph = glyphs.data() + static_cast<uint8_t>(text[i]) * 128;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x)
                if (glyph[y * 8 + x]) out[(384 + y) * 640 + i * 8 + x] = text_grey;
    }
    return out;
}

class core_end_prompt : public core_e2e {
   protected:
    // Starts the program that runs off its end and waits until the screen shows the prompt alone.
    void start_and_see_prompt() {
        std::string glyph_file = dir.file("glyphs");
        start("end_prompt", {{"ORV_CORE_GLYPHS", glyph_file}});
        EXPECT_EQ(window.title, "Untitled");
        std::string glyphs;
        ASSERT_TRUE(wait_until(
            [&] {
                glyphs = read_file(glyph_file);
                return glyphs.size() == 256 * 128;
            },
            10000));
        std::vector<uint32_t> want = screen_with_last_row(glyphs, "Press any key to continue");
        rgb_image shot;
        bool shown = wait_until(
            [&] {
                window = window_state(*server, window.id).value_or(window);
                shot = screenshot(*server, window);
                return shot.pixels == want;
            },
            15000);
        if (!shown) {
            size_t bad = 0, first = 0;
            for (size_t i = 0; i < want.size() && i < shot.pixels.size(); ++i)
                if (shot.pixels[i] != want[i] && bad++ == 0) first = i;
            save_ppm(shot, dir.file("end_prompt.ppm"));
            FAIL() << "the prompt is not alone on the last row: " << bad
                   << " pixels differ, first at (" << first % 640 << ", " << first / 640 << ") got "
                   << std::hex << (first < shot.pixels.size() ? shot.pixels[first] : 0) << " want "
                   << want[first];
        }
        EXPECT_EQ(program.wait(1500), -1) << "the program ended without a key";
    }
};

TEST_F(core_end_prompt, waits_for_a_key_then_ends_with_status_0) {
    start_and_see_prompt();
    if (HasFatalFailure()) return;
    focus_window(*server, window.id);
    key(*server, "x");
    EXPECT_EQ(program.wait(15000), 0);
}

TEST_F(core_end_prompt, closing_the_window_during_the_prompt_ends_with_status_0) {
    start_and_see_prompt();
    if (HasFatalFailure()) return;
    close_window(*server, window.id);
    EXPECT_EQ(program.wait(15000), 0);
}

}  // namespace
}  // namespace orv::e2e
