// The dialog layer without a desktop: the helpers' argument vectors, the answers read back, the
// pattern, case and colour helpers, the alert's cut, and the console fallback.
#include "core/dialogs/dialogs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "core/core_fixture.h"
#include "core/dialogs/helper_process.h"

namespace orv {
namespace {

using argv_list = std::vector<std::string>;

// Compares whole arguments, so an option with a value has to be given in full, as in "--title=T".
bool has(const argv_list& argv, const std::string& arg) {
    return std::find(argv.begin(), argv.end(), arg) != argv.end();
}

TEST(dialog_argv, zenity_message_boxes) {
    argv_list ok = message_box_argv(dialog_helper::zenity, "T", "M", "ok", "error", 1);
    // The whole vector is compared here, so an extra option would fail too: button 1 as the
    // default adds nothing for zenity.
    EXPECT_EQ(ok, (argv_list{"zenity", "--error", "--title=T", "--text=M", "--no-markup"}));

    // Default button 0 means "no", which zenity expresses as --default-cancel. The program and the
    // kind of box come first; the later options are looked up by value, so their order is free.
    argv_list yesno = message_box_argv(dialog_helper::zenity, "T", "<b>M</b>", "yesno", "info", 0);
    EXPECT_EQ(yesno[1], "--question");
    EXPECT_TRUE(has(yesno, "--text=<b>M</b>"));
    EXPECT_TRUE(has(yesno, "--no-markup"));  // texts are shown literally
    EXPECT_TRUE(has(yesno, "--icon-name=dialog-information"));
    EXPECT_TRUE(has(yesno, "--default-cancel"));

    // A zenity question has two buttons of its own, so the third answer is an extra button. Its
    // label comes back as output, which helper_box_answer needs to tell "No" from cancel.
    argv_list three =
        message_box_argv(dialog_helper::zenity, "T", "M", "yesnocancel", "question", 1);
    EXPECT_TRUE(has(three, "--extra-button=No"));
    EXPECT_FALSE(has(three, "--default-cancel"));
}

// No quoting or escaping is added: title and message each fill one element byte for byte, with
// quotes, semicolons and backquotes kept as ordinary characters.
TEST(dialog_argv, texts_stay_single_arguments) {
    const std::string hostile = "x\"; rm -rf ~; echo '$(id)' `id`";
    argv_list argv = message_box_argv(dialog_helper::kdialog, hostile, hostile, "ok", "info", 1);
    EXPECT_EQ(argv, (argv_list{"kdialog", "--title", hostile, "--msgbox", hostile}));
}

// The answers are 1 for yes or ok, 0 for cancel or a closed box, and "no" is 0 in a yesno box but
// 2 in a yesnocancel box.
TEST(dialog_argv, helper_answers_in_library_numbering) {
    struct answer_case {
        dialog_helper helper;
        const char* type;
        int status;
        const char* output;
        int32_t answer;
    };
    // Zenity exits with 1 both for its extra button and for cancel, so only the output "No" turns
    // status 1 into answer 2. Kdialog has a status for each: 1 is "no" and gives 2, 2 is cancel
    // and gives 0. The same kdialog status 1 gives 0 in a yesno box, so the type has to be looked
    // at as well.
    const answer_case cases[] = {
        {dialog_helper::zenity, "yesno", 0, "", 1},
        {dialog_helper::zenity, "yesno", 1, "", 0},
        {dialog_helper::zenity, "ok", 5, "", 0},
        {dialog_helper::zenity, "yesnocancel", 1, "No", 2},
        {dialog_helper::zenity, "yesnocancel", 1, "", 0},
        {dialog_helper::kdialog, "yesnocancel", 1, "", 2},
        {dialog_helper::kdialog, "yesnocancel", 2, "", 0},
        {dialog_helper::kdialog, "yesno", 1, "", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(helper_box_answer(c.helper, c.type, c.status, c.output), c.answer)
            << c.type << " " << c.status;
    }
}

// An empty default and a missing one differ: std::string() gives a visible, empty entry, while
// std::nullopt asks for a hidden one, as for a password.
TEST(dialog_argv, input_box_hidden_only_without_default_text) {
    argv_list visible = input_box_argv(dialog_helper::zenity, "T", "M", std::string());
    EXPECT_TRUE(has(visible, "--entry-text="));
    EXPECT_FALSE(has(visible, "--hide-text"));
    argv_list hidden = input_box_argv(dialog_helper::zenity, "T", "M", std::nullopt);
    EXPECT_TRUE(has(hidden, "--hide-text"));
    EXPECT_TRUE(has(input_box_argv(dialog_helper::kdialog, "T", "M", std::nullopt), "--password"));
}

TEST(dialog_argv, file_choosers_with_patterns_and_description) {
    // The split patterns are joined again with spaces behind the description and a bar. With
    // several files allowed, zenity is also told to put a bar between the chosen paths.
    argv_list open = file_dialog_argv(dialog_helper::zenity, false, "Open", "/tmp/",
                                      split_patterns("*.png|*.jpg"), "Pictures", true);
    EXPECT_TRUE(has(open, "--file-filter=Pictures | *.png *.jpg"));
    EXPECT_TRUE(has(open, "--filename=/tmp/"));
    EXPECT_TRUE(has(open, "--multiple"));
    EXPECT_TRUE(has(open, "--separator=|"));

    // The last argument asks for several files, but a save dialog names one, so the request is
    // dropped.
    argv_list save = file_dialog_argv(dialog_helper::zenity, true, "Save", "", {"*.txt"}, "", true);
    EXPECT_TRUE(has(save, "--save"));
    EXPECT_TRUE(has(save, "--file-filter=*.txt | *.txt"));  // no description: the patterns name it
    EXPECT_FALSE(has(save, "--multiple"));

    // Kdialog wants the filter the other way round, patterns first and description after the bar.
    // Its start path is positional, so an empty one becomes "." to keep the filter in its place.
    argv_list kde = file_dialog_argv(dialog_helper::kdialog, false, "Open", "", {"*.png", "*.gif"},
                                     "Pictures", false);
    EXPECT_EQ(kde, (argv_list{"kdialog", "--title", "Open", "--getopenfilename", ".",
                              "*.png *.gif|Pictures"}));
}

// Each channel becomes two hex digits, zero-padded: 255, 128, 0 gives ff, 80, 00. Zenity takes the
// colour as an option value, kdialog as an argument of its own.
TEST(dialog_argv, colour_chooser_offers_the_default) {
    const uint8_t orange[3] = {255, 128, 0};
    EXPECT_TRUE(has(colour_chooser_argv(dialog_helper::zenity, "C", orange), "--color=#ff8000"));
    EXPECT_TRUE(has(colour_chooser_argv(dialog_helper::kdialog, "C", orange), "#ff8000"));
}

TEST(dialog_helpers, patterns_split_at_each_bar_in_order) {
    EXPECT_EQ(split_patterns("*.png|*.jpg"), (argv_list{"*.png", "*.jpg"}));
    EXPECT_EQ(split_patterns("*.bmp"), (argv_list{"*.bmp"}));
    // An empty text gives an empty list, not a list with one empty pattern.
    EXPECT_TRUE(split_patterns("").empty());
}

TEST(dialog_helpers, lower_case_touches_only_capitals) {
    EXPECT_EQ(lower_case("YesNo"), "yesno");
    // The byte C4 is a capital letter in some 8-bit code pages; it has to stay, so the result
    // can't depend on the locale.
    EXPECT_EQ(lower_case("OK \xC4-9"), "ok \xC4-9");
}

TEST(dialog_helpers, colour_answers) {
    struct colour_case {
        const char* text;
        bool ok;
        uint8_t r, g, b;
    };
    // The twelve-digit form has four digits per channel, of which the upper two count: ffff, 8080,
    // 0000 gives 255, 128, 0. The alpha of rgba is ignored. A channel above 255, a wrong number of
    // digits, an empty answer and a colour name are all refused.
    const colour_case cases[] = {
        {"rgb(255,128,0)", true, 255, 128, 0},
        {"rgba(1,2,3,0.5)", true, 1, 2, 3},
        {"#ff8000", true, 255, 128, 0},
        {"#ffff80800000", true, 255, 128, 0},
        {"rgb(256,0,0)", false, 0, 0, 0},
        {"#ff80", false, 0, 0, 0},
        {"", false, 0, 0, 0},
        {"orange", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // The nines are no channel value in the table, so a channel the parser failed to write
        // would show up in the comparisons below.
        uint8_t rgb[3] = {9, 9, 9};
        ASSERT_EQ(parse_colour_answer(c.text, rgb), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(rgb[0], c.r) << c.text;
        EXPECT_EQ(rgb[1], c.g) << c.text;
        EXPECT_EQ(rgb[2], c.b) << c.text;
    }
}

class message_box_test : public test::core_test {};

TEST_F(message_box_test, runtime_box_uses_error_icon_and_default_button_one) {
    test::set_box_answer(2);
    // The call takes the text before the title, while the hook gets the title first; the checks
    // below would catch the two being swapped. The hook's answer comes back unchanged.
    EXPECT_EQ(show_message_box("text", "title", "yesno"), 2);
    ASSERT_EQ(test::shown_boxes().size(), 1u);
    const test::shown_box& box = test::shown_boxes()[0];
    EXPECT_EQ(box.title, "title");
    EXPECT_EQ(box.message, "text");
    EXPECT_EQ(box.dialog_type, "yesno");
    EXPECT_EQ(box.icon, "error");
    EXPECT_EQ(box.default_button, 1);
}

// The alert shows at most twice the format's length plus 254 characters. The six characters of
// "%s-%s!" allow 2 * 6 + 254 = 266, so the 400 x's fill the whole text and the "-y!" after them is
// lost.
TEST_F(message_box_test, alert_cuts_its_text_to_the_buffer) {
    const std::string long_text(400, 'x');
    EXPECT_EQ(show_alert("%s-%s!", long_text.c_str(), "y"), 1);  // format of 6 characters
    ASSERT_EQ(test::shown_boxes().size(), 1u);
    EXPECT_EQ(test::shown_boxes()[0].message, std::string(2 * 6 + 254, 'x'));
    EXPECT_EQ(test::shown_boxes()[0].title, "Alert");
    EXPECT_EQ(test::shown_boxes()[0].dialog_type, "ok");

    // Emptied so that the next two alerts are boxes 0 and 1. The first of them has a ten-character
    // format and so a limit of 2 * 10 + 254 = 274.
    test::shown_boxes().clear();
    EXPECT_EQ(show_alert("0123%s6789", long_text.c_str()), 1);  // 10 characters: 274 shown
    EXPECT_EQ(test::shown_boxes()[0].message.size(), 274u);
    EXPECT_EQ(show_alert("gluBuild2DMipmaps failed: %i", 7), 1);
    EXPECT_EQ(test::shown_boxes()[1].message, "gluBuild2DMipmaps failed: 7");
}

// The result 0 tells the caller that no box was shown; a shown alert gives 1.
TEST_F(message_box_test, alert_without_format_shows_nothing) {
    EXPECT_EQ(show_alert(nullptr), 0);
    EXPECT_TRUE(test::shown_boxes().empty());
}

// Stands for a box whose texts cannot be allocated.
int32_t box_without_memory(const char*, const char*, const char*, const char*, int32_t) {
    throw std::bad_alloc();
}

TEST_F(message_box_test, a_box_that_cannot_be_built_counts_as_closed_and_throws_nothing) {
    message_box_hook.store(box_without_memory);
    // Starts at a value that is no answer, so the 0 checked below must come from the call.
    int32_t answer = -1;
    EXPECT_NO_THROW(answer = show_message_box("text", "title", "yesno"));
    EXPECT_EQ(answer, 0);  // read as "no" by the error dialog
    EXPECT_NO_THROW(answer = show_alert("free_hardware_img: image does not exist"));
    EXPECT_EQ(answer, 0);
}

// Unlike show_message_box, which hands the hook's answer on, show_alert returns 1 for each of
// these answers, 0 included. The list isn't cleared between rounds, hence three boxes at the end.
TEST_F(message_box_test, alert_reports_shown_whatever_the_answer) {
    for (int32_t box_answer : {0, 1, 2}) {
        test::set_box_answer(box_answer);
        EXPECT_EQ(show_alert("gluBuild2DMipmaps failed: %i", 3), 1) << box_answer;
    }
    EXPECT_EQ(test::shown_boxes().size(), 3u);
}

// The console fallback when standard input is not a terminal: questions are answered "no".
class console_dialog_test : public ::testing::Test {
   protected:
    void SetUp() override {
        // At a terminal the questions would wait for someone to type. Skipping here leaves out the
        // test body, but TearDown still runs.
        if (isatty(0)) GTEST_SKIP() << "standard input is a terminal";
        // Removes the hook a core_test may have left behind, since that fixture doesn't take it
        // out again.
        message_box_hook.store(nullptr);
        set_dialog_backend(dialog_backend::console);
    }
    void TearDown() override { set_dialog_backend(dialog_backend::automatic); }
};

// Without anyone to ask, a yesno box gives 0 and an ok box, which has nothing to refuse, gives 1.
// The input, folder, colour and file dialogs report a cancel, even where a default text was
// offered.
TEST_F(console_dialog_test, questions_answer_no_and_texts_cancel) {
    EXPECT_EQ(native_message_box("T", "M", "yesno", "info", 1), 0);
    EXPECT_EQ(native_message_box("T", "M", "ok", "info", 1), 1);
    EXPECT_FALSE(native_input_box("T", "M", std::string("d")).has_value());
    EXPECT_FALSE(native_select_folder("T", "/").has_value());
    uint8_t rgb[3] = {1, 2, 3};
    EXPECT_FALSE(native_colour_chooser("T", rgb));
    EXPECT_FALSE(native_open_file("T", "", {}, "", false).has_value());
}

// A nonzero exit status is still a result, because helpers answer through it; only a program that
// can't be started gives no value. The newline that ends the output is removed, the space inside
// it is kept.
TEST(helper_process, runs_an_argument_vector_and_reads_its_answer) {
    std::optional<helper_result> r = run_helper({"sh", "-c", "printf 'a b\\n'; exit 3"});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->exit_status, 3);
    EXPECT_EQ(r->output, "a b");
    EXPECT_FALSE(run_helper({"orv-no-such-helper-program"}).has_value());
}

TEST(helper_process, console_back_end_or_no_display_means_no_helper) {
    set_dialog_backend(dialog_backend::console);
    EXPECT_FALSE(find_dialog_helper().has_value());
    // The back end is shared by the whole process; left on console, it would keep later tests from
    // finding a helper.
    set_dialog_backend(dialog_backend::automatic);
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// ---- Long texts and the console ------------------------------------------------------------

// The one argument of argv that holds `marker`, or an empty text.
std::string argument_with(const argv_list& argv, const std::string& marker) {
    // Searches inside the arguments, because the text may follow an option prefix such as
    // "--text=". The first match wins.
    for (const std::string& a : argv) {
        if (a.find(marker) != std::string::npos) return a;
    }
    return {};
}

TEST(dialog_argv, long_texts_are_cut_visibly_below_the_argument_limit) {
    // A two-byte character straddles the cut: it is left out whole.
    const std::string head(helper_text_limit - 1, 'a');
    // The head ends one byte below the limit, so only the first byte of the two-byte character
    // would still fit. Both bytes are dropped and counted in the note, with the 204800 b's: 204802
    // bytes not shown.
    const std::string message = head + "\xC3\xA9" + std::string(200 * 1024, 'b');
    const std::string note = "[" + std::to_string(message.size() - head.size()) +
                             " more bytes of this message are not shown]";
    // The note is added after the cut, so the result is longer than helper_text_limit. Raising
    // that limit has to leave room for the note and an option prefix below 128 KiB.
    EXPECT_EQ(fit_helper_text(message), head + "\n\n" + note);
    EXPECT_EQ(fit_helper_text("short"), "short");

    for (dialog_helper helper : {dialog_helper::zenity, dialog_helper::kdialog}) {
        const argv_list boxes[] = {
            message_box_argv(helper, "T", message, "yesno", "error", 1),
            notify_argv(helper, "T", message, "info"),
            input_box_argv(helper, "T", message, std::string("d")),
        };
        for (const argv_list& argv : boxes) {
            const std::string text = argument_with(argv, "more bytes of this message");
            // Linux refuses a single argument of 128 KiB or more, its ending zero byte included,
            // so the length has to stay strictly below.
            EXPECT_LT(text.size(), size_t{128 * 1024});
            EXPECT_NE(text.find(head), std::string::npos);
        }
    }
}

// A directory holding a stand-in "zenity" that records that it ran and answers "yes".
class fake_helper_test : public ::testing::Test {
   protected:
    void SetUp() override {
        char pattern[] = "/tmp/orv-dialog-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // The file "ran" proves that the answer came from this script and not from another back
        // end. Exit status 0 is "yes" in a yesno box.
        const std::string script = "#!/bin/sh\necho ran > '" + dir + "/ran'\nexit 0\n";
        const std::string helper = dir + "/zenity";
        FILE* f = std::fopen(helper.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(script.c_str(), f);
        std::fclose(f);
        // A file made by fopen has no execute permission, and without it the script could not be
        // started.
        chmod(helper.c_str(), 0700);
        // Both variables are copied into strings before the setenv calls, which may invalidate the
        // pointers getenv returned.
        saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        const char* display = std::getenv("DISPLAY");
        saved_display = display ? std::optional<std::string>(display) : std::nullopt;
        setenv("PATH", (dir + ":/usr/bin:/bin").c_str(), 1);
        setenv("DISPLAY", ":99", 1);  // the stand-in needs no server
        message_box_hook.store(nullptr);
        set_dialog_backend(dialog_backend::automatic);
    }
    void TearDown() override {
        setenv("PATH", saved_path.c_str(), 1);
        // An unset DISPLAY is removed again rather than set to an empty text, so later tests see
        // the environment they would have had.
        if (saved_display) {
            setenv("DISPLAY", saved_display->c_str(), 1);
        } else {
            unsetenv("DISPLAY");
        }
        std::filesystem::remove_all(dir);
    }

    std::string dir, saved_path;
    std::optional<std::string> saved_display;
};

// At 300 KiB the message could not be passed as one argument, and the helper would not start at
// all. The cut made by fit_helper_text lets it run, and its exit status 0 becomes answer 1; the
// console fallback would give 0 when input is not a terminal.
TEST_F(fake_helper_test, a_message_over_128_kib_still_gets_the_helpers_answer) {
    const std::string message(300 * 1024, 'm');
    EXPECT_EQ(native_message_box("Title", message, "yesno", "error", 1), 1);
    EXPECT_TRUE(std::filesystem::exists(dir + "/ran"));
}

TEST(console_text, control_characters_become_visible_escapes) {
    // Newline and tab stay, while other control bytes become \x and two capital hex digits. The
    // third text is built with its length, 6, because it holds a zero byte. C2 9B is one control
    // character in UTF-8 and is shown by its code point; its literal is split so that the digits
    // of "31m" are not read as part of the hex escape.
    const std::pair<std::string, std::string> cases[] = {
        {"plain text\nsecond line\tcolumn", "plain text\nsecond line\tcolumn"},
        {"\x1B[2J\x1B]0;title\x07", "\\x1B[2J\\x1B]0;title\\x07"},
        {std::string("a\0b\rc\x7F", 6), "a\\x00b\\x0Dc\\x7F"},
        {"\xC2\x9B"
         "31m and \xC3\xA9",
         "\\u009B31m and \xC3\xA9"},  // C1 CSI; é stays
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(console_safe_text(text), shown);
}

TEST_F(console_dialog_test, the_console_box_prints_escaped_texts) {
    char path[] = "/tmp/orv-console-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Flushed before each switch of the descriptor, so that earlier output doesn't land in the
    // file and the box's own text isn't left out of it.
    std::fflush(stderr);
    // The box writes to standard error, so descriptor 2 itself is pointed at the file; this copy
    // brings the old target back before any check can fail.
    const int saved = dup(STDERR_FILENO);
    dup2(fd, STDERR_FILENO);
    native_message_box("T\x1B[31m", "line\x1B[2J", "ok", "info", 1);
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::string shown(4096, '\0');
    // Reads from offset 0 explicitly, because fd shares its file position with the redirected
    // descriptor and that stands at the end of the written text. A failed read gives -1, which the
    // max turns into an empty text instead of a huge size.
    shown.resize(size_t(std::max<ssize_t>(0, pread(fd, shown.data(), shown.size(), 0))));
    close(fd);
    unlink(path);
    EXPECT_EQ(shown, "\nT\\x1B[31m\nline\\x1B[2J\n");
}

}  // namespace
}  // namespace orv
