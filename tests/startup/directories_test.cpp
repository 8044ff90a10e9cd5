// The command line and directory texts a program asks for, and the restore of a chained start
// from a hand-over file in the working directory (its directory, its screen mode, its removal and
// the shortened command line).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/control_words.h"
#include "core/process.h"
#include "graphics/display_sync.h"
#include "graphics/image_store.h"
#include "startup/startup.h"
#include "startup/startup_fixture.h"

namespace orv {
namespace {

using test::take_error;
using test::text_of;

// Asks getcwd directly, so checks on current_directory() have an independent answer to compare
// with. With a null buffer and size 0, glibc allocates the space, which has to be freed here. A
// failure gives an empty string.
std::string working_directory() {
    char* here = getcwd(nullptr, 0);
    std::string text = here ? here : "";
    std::free(here);
    return text;
}

// F_OK tests existence alone, so a folder counts too. Callers pass absolute paths because a
// restore may change the working directory in between.
bool file_exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// Installs the text as the global command line without going through the argument vector, so a
// chained line can be set on its own. The length counts bytes and no terminator is copied.
void set_command_line(const std::string& text) {
    command_line = str_new_permanent(uint32_t(text.size()));
    if (!text.empty()) std::memcpy(command_line->data, text.data(), text.size());
}

// Each test runs in a scratch folder of its own (removed afterwards) and with a known argument
// vector; the process's own arguments and directories are put back at the end.
class directories_test : public test::startup_test {
   protected:
    // The old working directory must be read before chdir leaves it. The scratch path is made
    // canonical because getcwd reports a path with symbolic links resolved; under a linked /tmp
    // the plain pattern would not compare equal.
    void SetUp() override {
        test::startup_test::SetUp();
        saved_cwd = working_directory();
        char pattern[] = "/tmp/orv_startup_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        scratch = std::filesystem::canonical(pattern).string();
        ASSERT_EQ(chdir(scratch.c_str()), 0);
        saved_argc = program_argc();
        saved_argv = program_argv();
    }
    // Leaves the scratch folder before deleting it. The error_code overload keeps a failed removal
    // from throwing. The process's arguments go back here because the test's argument pointers die
    // with the fixture.
    void TearDown() override {
        EXPECT_EQ(chdir(saved_cwd.c_str()), 0);
        std::error_code ignored;
        std::filesystem::remove_all(scratch, ignored);
        set_program_arguments(saved_argc, saved_argv);
        set_start_directories("", "");
        command_line = nullptr;
        test::startup_test::TearDown();
    }
    // Strings are stored in the member before their addresses are taken, since the argument vector
    // points into them. Changing the arguments member later would leave those pointers dangling.
    // The closing null follows the argv convention and is not counted in the argc passed on.
    void use_arguments(std::vector<std::string> args) {
        arguments = std::move(args);
        pointers.clear();
        for (std::string& a : arguments) pointers.push_back(a.data());
        pointers.push_back(nullptr);
        set_program_arguments(int(arguments.size()), pointers.data());
        set_command_line(join_command_line(int(arguments.size()), pointers.data()));
    }

    std::string saved_cwd, scratch;
    int saved_argc = 0;
    char** saved_argv = nullptr;
    std::vector<std::string> arguments;
    std::vector<char*> pointers;
};

// Four arguments give argc 4. The joined line leaves out the program name and keeps the empty
// argument, hence the two spaces before x. By index, an empty argument and an index out of range
// both answer with an empty text and raise no error.
TEST_F(directories_test, command_line_text_whole_or_by_index) {
    use_arguments({"/opt/viewer/orvenna", "my picture.png", "", "x"});
    struct text_case {
        int32_t index, by_index;
        const char* expected;
    };
    const text_case cases[] = {
        {0, 0, "my picture.png  x"},  // the switch off ignores the index
        {7, 0, "my picture.png  x"},
        {0, 1, "/opt/viewer/orvenna"},
        {1, 1, "my picture.png"},
        {2, 1, ""},
        {3, -1, "x"},  // any non-zero switch, as the true value -1
        {4, 1, ""},    // index == argc
        {-1, 1, ""},
        {INT32_MIN, 1, ""},
        {INT32_MAX, 1, ""},
    };
    for (const auto& c : cases) {
        rt_string* s = command_line_text(c.index, c.by_index);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(text_of(s), c.expected) << c.index << "," << c.by_index;
        EXPECT_TRUE(s->is_temp) << c.index << "," << c.by_index;
    }
    EXPECT_EQ(take_error(), 0u);
}

// Writing into the returned text must not reach the stored line, so the line is checked both
// directly and through a second call.
TEST_F(directories_test, command_line_text_is_a_copy) {
    use_arguments({"prog", "abc"});
    rt_string* copy = command_line_text(0, 0);
    ASSERT_EQ(copy->length, 3);
    EXPECT_NE(copy->data, command_line->data);
    copy->data[0] = 'X';
    EXPECT_EQ(text_of(command_line), "abc");
    EXPECT_EQ(text_of(command_line_text(0, 0)), "abc");
}

TEST_F(directories_test, command_line_text_without_arguments_is_empty) {
    use_arguments({"prog"});
    EXPECT_EQ(text_of(command_line_text(0, 0)), "");
    EXPECT_EQ(text_of(command_line_text(1, 1)), "");
    EXPECT_EQ(text_of(command_line_text(0, 1)), "prog");
    // Before start-up has kept anything there is no command line at all.
    command_line = nullptr;
    // With argc 0 even index 0 is out of range, so a null vector must not be read.
    set_program_arguments(0, nullptr);
    EXPECT_EQ(text_of(command_line_text(0, 0)), "");
    EXPECT_EQ(text_of(command_line_text(0, 1)), "");
}

TEST_F(directories_test, current_directory_follows_the_working_directory) {
    EXPECT_EQ(text_of(current_directory()), scratch);
    const std::string inner = scratch + "/inner folder";
    ASSERT_EQ(mkdir(inner.c_str(), 0700), 0);
    ASSERT_EQ(chdir(inner.c_str()), 0);
    rt_string* s = current_directory();
    EXPECT_EQ(text_of(s), inner);
    EXPECT_TRUE(s->is_temp);
    EXPECT_EQ(take_error(), 0u);
}

// Each level adds 101 characters. From a 23-character scratch path, 13 levels make 1336, past the
// 1300 goal yet well below Linux's 4096-byte limit for the paths given to mkdir and chdir.
TEST_F(directories_test, current_directory_longer_than_the_first_buffer) {
    std::string path = scratch;
    while (path.size() < 1300) {
        path += "/" + std::string(100, 'd');
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    }
    ASSERT_EQ(chdir(path.c_str()), 0);
    EXPECT_EQ(text_of(current_directory()), path);
    EXPECT_EQ(take_error(), 0u);
}

// Linux lets a process remove its own working directory, after which getcwd fails. The caller must
// still get a string object, empty, along with the error.
TEST_F(directories_test, current_directory_of_a_removed_folder_is_error_51) {
    const std::string gone = scratch + "/gone";
    ASSERT_EQ(mkdir(gone.c_str(), 0700), 0);
    ASSERT_EQ(chdir(gone.c_str()), 0);
    ASSERT_EQ(rmdir(gone.c_str()), 0);
    rt_string* s = current_directory();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->length, 0);
    EXPECT_EQ(take_error(), 51u);
}

// The launch folder is only stored text here, so it need not exist on the machine.
TEST_F(directories_test, start_directory_text_is_the_launch_folder_not_the_current_one) {
    set_start_directories("/home/user/pictures", scratch);
    EXPECT_EQ(text_of(start_directory_text()), "/home/user/pictures");
    ASSERT_EQ(chdir("/"), 0);
    rt_string* s = start_directory_text();
    EXPECT_EQ(text_of(s), "/home/user/pictures");
    EXPECT_TRUE(s->is_temp);
}

// ---- Chained start ----------------------------------------------------------------------------

const std::string handover_tag = "(unique-tag:=/@*$+-)chain";

// A hand-over file as a chaining program writes it: a leading word, the directory text with its
// length, the saved screen records (a screen mode when mode >= 0) and the closing word.
void write_handover(const std::string& path, const std::string& directory, int32_t mode = -1) {
    std::string bytes;
    // Appends four bytes, lowest first, whatever the host's byte order: 256 becomes 0, 1, 0, 0.
    // The cast to unsigned keeps the shifts free of sign bits.
    auto word = [&bytes](int32_t v) {
        for (int i = 0; i < 4; ++i) bytes += char(uint32_t(v) >> (8 * i) & 0xFF);
    };
    word(1);
    word(int32_t(directory.size()));
    bytes += directory;
    if (mode >= 0) {
        word(256);
        word(4);
        word(mode);
    }
    word(0);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // A failed ASSERT returns from this helper only; the calling test carries on.
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

class chained_start_test : public directories_test {
   protected:
    // Starts from screen mode 0, so a later 320 x 200 display can only come from the hand-over
    // file. The target folder lies inside scratch, so the base set-up must run first, and the
    // inherited TearDown removes it.
    void SetUp() override {
        directories_test::SetUp();
        frame_thread_running.store(0);
        display_pause.store(display_pause_state::idle);
        image_store_init();
        set_screen(0, 0, 0, screen_mode_given);
        ASSERT_EQ(take_error(), 0u);
        target = scratch + "/handed over";
        ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    }
    std::string target;
};

// A chained line loses its 32-character suffix and one character before it, if there is one,
// without checking that it is a space: "a" plus the suffix becomes empty.
TEST_F(chained_start_test, only_a_line_ending_in_the_suffix_is_restored) {
    const std::string suffix = handover_tag + "001.tmp";
    ASSERT_EQ(suffix.size(), 32u);
    struct restore_case {
        std::string line;
        bool chained;
        std::string remaining;
    };
    const restore_case cases[] = {
        {"", false, ""},
        {"picture.png", false, "picture.png"},
        {suffix, true, ""},          // exactly 32 characters
        {"a " + suffix, true, "a"},  // 34: loses 33
        {"my picture.png -x " + suffix, true, "my picture.png -x"},
        {"a" + suffix, true, ""},                     // 33 characters: nothing left
        {suffix.substr(1), false, suffix.substr(1)},  // 31 characters
        {handover_tag + "001.tmq", false, handover_tag + "001.tmq"},
        {"(unique-tag:=/@*$+-)chaiN001.tmp", false, "(unique-tag:=/@*$+-)chaiN001.tmp"},
        {suffix + " ", false, suffix + " "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // A restored case leaves the process in the target folder, and the next hand-over file is
        // looked up in the working directory.
        ASSERT_EQ(chdir(scratch.c_str()), 0);
        // The file the last 12 characters name exists every time: only a chained line reads it.
        const std::string file =
            scratch + "/" + (c.line.size() >= 12 ? c.line.substr(c.line.size() - 12) : "none.tmp");
        write_handover(file, target);
        set_command_line(c.line);

        restore_chained_state();

        EXPECT_EQ(text_of(command_line), c.remaining);
        EXPECT_EQ(working_directory(), c.chained ? target : scratch);
        // A restore deletes its file, while a line that is not chained must leave it untouched.
        EXPECT_EQ(file_exists(file), !c.chained);
        EXPECT_EQ(take_error(), 0u);
        std::remove(file.c_str());
    }
}

// The three characters after "chain" need not be digits. The line has 12 + 32 = 44 characters and
// loses 33, leaving the 11 of "holiday.png".
TEST_F(chained_start_test, hand_over_file_brings_the_directory_and_the_screen) {
    write_handover(scratch + "/chain7ab.tmp", target, 13);
    set_command_line("holiday.png " + handover_tag + "7ab.tmp");

    restore_chained_state();

    EXPECT_EQ(working_directory(), target);
    EXPECT_EQ(text_of(current_directory()), target);
    EXPECT_FALSE(file_exists(scratch + "/chain7ab.tmp"));
    EXPECT_EQ(text_of(command_line), "holiday.png");
    EXPECT_EQ(image_width(display_handle(), image_handle_given), 320);  // screen mode 13
    EXPECT_EQ(image_height(display_handle(), image_handle_given), 200);
    EXPECT_EQ(take_error(), 0u);
}

// Failing to enter the folder does not stop the rest: the file is still removed and the command
// line still shortened.
TEST_F(chained_start_test, a_folder_that_is_gone_leaves_the_program_where_it_started) {
    write_handover(scratch + "/chain002.tmp", scratch + "/no such folder");
    set_command_line("x " + handover_tag + "002.tmp");

    restore_chained_state();

    EXPECT_EQ(working_directory(), scratch);
    EXPECT_FALSE(file_exists(scratch + "/chain002.tmp"));
    EXPECT_EQ(text_of(command_line), "x");
}

}  // namespace
}  // namespace orv
