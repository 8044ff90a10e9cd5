// The program-level dialogs over the plain dialog layer: "given" bits, the defaults of icons,
// dialog types, default button and colour, lower-casing, the hidden input entry, pattern lists,
// the multiple-selection switch and the answers turned into temporaries. Nothing is shown: both
// test hooks answer, and the console back end is selected in case one is missed.
#include "startup/program_dialogs.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/dialogs/dialogs.h"
#include "startup/startup_fixture.h"

namespace orv {
namespace {

using test::temp;
using test::text_of;

// Checks how the program-level dialog functions turn their arguments into calls on the dialog
// layer, and its answers into return values. Two hooks stand at that boundary: record_box catches
// message boxes and record_request the other kinds, each storing what arrived and returning an
// answer set beforehand. A test therefore sets the answer, makes the call, then reads boxes or
// requests. These variables are shared by the whole suite, so SetUp empties them, and loops that
// count calls clear them again on each round.
struct shown_box {
    std::string title, message, dialog_type, icon;
    int32_t default_button;
};

std::vector<shown_box> boxes;
int32_t box_answer = 1;
std::vector<dialog_request> requests;
// No value stands for a cancelled dialog, which differs from an answer that is an empty text.
std::optional<std::string> request_answer;

// The strings are copied into the record, so it can be read after the call that supplied the
// pointers has returned. The pointers must not be null, as std::string cannot be built from one.
int32_t record_box(const char* title, const char* message, const char* type, const char* icon,
                   int32_t default_button) {
    boxes.push_back({title, message, type, icon, default_button});
    return box_answer;
}

std::optional<std::string> record_request(const dialog_request& request) {
    requests.push_back(request);
    return request_answer;
}

// One bit per argument position, counted from the first. The sum tells which arguments count as
// given, so 15 means the first four and 31 all five.
constexpr int32_t given_1 = 1, given_2 = 2, given_3 = 4, given_4 = 8, given_5 = 16;

class program_dialogs_test : public test::startup_test {
   protected:
    void SetUp() override {
        test::startup_test::SetUp();
        set_dialog_backend(dialog_backend::console);
        boxes.clear();
        requests.clear();
        box_answer = 1;
        request_answer = std::nullopt;
        message_box_hook.store(record_box);
        dialog_hook.store(record_request);
    }
    void TearDown() override {
        // The hooks and the back end are process-wide; left in place they would answer dialogs in
        // tests that follow.
        message_box_hook.store(nullptr);
        dialog_hook.store(nullptr);
        set_dialog_backend(dialog_backend::automatic);
        test::startup_test::TearDown();
    }
    // The one request the call made.
    const dialog_request& only_request() {
        // Needs at least one recorded request. The reference points into the vector, so it must
        // not be used after requests is cleared or another dialog is recorded.
        EXPECT_EQ(requests.size(), 1u);
        return requests.back();
    }
};

TEST_F(program_dialogs_test, message_boxes_default_to_the_info_icon_and_lower_case_it) {
    struct icon_case {
        const char* icon;
        int32_t given;
        const char* expected;
    };
    const icon_case cases[] = {
        {"", given_1 | given_2, "info"},
        {"WARNING", given_1 | given_2 | given_3, "warning"},
        {"Question", given_1 | given_2 | given_3, "question"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.icon);
        boxes.clear();
        message_box(temp("Title"), temp("Some message"), temp(c.icon), c.given);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, "Title");
        EXPECT_EQ(boxes[0].message, "Some message");
        // message_box takes neither a type nor a button, so the type ok and button 1 are values it
        // supplies itself.
        EXPECT_EQ(boxes[0].dialog_type, "ok");
        EXPECT_EQ(boxes[0].icon, c.expected);
        EXPECT_EQ(boxes[0].default_button, 1);

        requests.clear();
        notify_popup(temp("Title"), temp("Some message"), temp(c.icon), c.given);
        const dialog_request& r = only_request();
        EXPECT_EQ(r.kind, "notify");
        EXPECT_EQ(r.title, "Title");
        EXPECT_EQ(r.message, "Some message");
        EXPECT_EQ(r.icon, c.expected);
    }
}

TEST_F(program_dialogs_test, texts_not_given_are_empty) {
    // Null stands for a text that was not given, and an empty string with its bit clear must end
    // up the same way.
    message_box(nullptr, temp(""), nullptr, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "");
    EXPECT_EQ(boxes[0].message, "");
    EXPECT_EQ(boxes[0].icon, "info");
    notify_popup(nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(only_request().title, "");
    EXPECT_EQ(only_request().icon, "info");
}

TEST_F(program_dialogs_test, message_box_answer_types_buttons_and_answers) {
    struct answer_case {
        const char* type;
        const char* icon;
        int32_t default_button, given, answer;
        const char* expected_type;
        const char* expected_icon;
        int32_t expected_button;
    };
    const int32_t texts = given_1 | given_2;
    // The default button shows why the bit matters: a 0 with the fifth bit set stays 0, as in the
    // yesNoCancel row, while a 0 without it becomes 1. The okcancel row gives its 2 and keeps it.
    // The answers 0, 1 and 2 must come back as the box returned them.
    const answer_case cases[] = {
        {"", "", 0, texts, 1, "ok", "info", 1},
        {"YESNO", "", 0, texts | given_3, 0, "yesno", "info", 1},
        {"YesNo", "", 0, texts | given_3, 1, "yesno", "info", 1},
        {"yesNoCancel", "WARNING", 0, texts | given_3 | given_4 | given_5, 2, "yesnocancel",
         "warning", 0},
        {"okcancel", "", 2, texts | given_3 | given_5, 0, "okcancel", "info", 2},
        {"OK", "ERROR", 0, texts | given_3 | given_4, 1, "ok", "error", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        boxes.clear();
        box_answer = c.answer;
        int32_t answer = message_box_answer(temp("T"), temp("M"), temp(c.type), temp(c.icon),
                                            c.default_button, c.given);
        EXPECT_EQ(answer, c.answer);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].dialog_type, c.expected_type);
        EXPECT_EQ(boxes[0].icon, c.expected_icon);
        EXPECT_EQ(boxes[0].default_button, c.expected_button);
    }
}

TEST_F(program_dialogs_test, input_box_hidden_only_for_an_explicitly_empty_default) {
    struct input_case {
        const char* name;
        const char* default_text;
        int32_t given;
        std::optional<std::string> expected_default;
    };
    // The text is empty in both of the first two rows, so the third bit alone decides: set, the
    // default is missing and the entry hidden; clear, it is an empty text and the entry visible.
    const input_case cases[] = {
        {"empty default given", "", given_1 | given_2 | given_3, std::nullopt},
        {"no default", "", given_1 | given_2, std::string()},
        {"default given", "Bob", given_1 | given_2 | given_3, std::string("Bob")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        requests.clear();
        request_answer = "typed text";
        rt_string* answer =
            input_box(temp("Name"), temp("Who are you?"), temp(c.default_text), c.given);
        const dialog_request& r = only_request();
        EXPECT_EQ(r.kind, "input");
        EXPECT_EQ(r.title, "Name");
        EXPECT_EQ(r.message, "Who are you?");
        EXPECT_EQ(r.default_text, c.expected_default);
        EXPECT_EQ(text_of(answer), "typed text");
        EXPECT_TRUE(answer->is_temp);
    }
    // The default not given at all, as a null argument, is still a visible entry.
    requests.clear();
    input_box(temp("Name"), temp("Who?"), nullptr, given_1 | given_2);
    EXPECT_EQ(only_request().default_text, std::optional<std::string>(""));
}

TEST_F(program_dialogs_test, cancelled_text_dialogs_give_empty_temporaries) {
    request_answer = std::nullopt;
    // The 15 passed to the file choosers covers title, path, patterns and description. In the open
    // dialog that leaves the fifth argument, multiple selection, not given.
    rt_string* results[] = {
        input_box(temp("T"), temp("M"), temp("d"), given_1 | given_2 | given_3),
        select_folder_dialog(temp("T"), temp("/"), given_1 | given_2),
        open_file_dialog(temp("T"), temp("/"), temp("*.png"), temp(""), 0, 15),
        save_file_dialog(temp("T"), temp("/"), temp("*.png"), temp(""), 15),
    };
    EXPECT_EQ(requests.size(), 4u);
    for (rt_string* s : results) {
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->length, 0);
        EXPECT_TRUE(s->is_temp);
    }
}

TEST_F(program_dialogs_test, folder_chooser_offers_the_default_path) {
    request_answer = "/home/user/pictures";
    rt_string* folder = select_folder_dialog(temp("Pick"), temp("/home/user"), given_1 | given_2);
    EXPECT_EQ(only_request().kind, "folder");
    EXPECT_EQ(only_request().title, "Pick");
    // The starting path travels in the message field, for the folder chooser as for the file
    // choosers.
    EXPECT_EQ(only_request().message, "/home/user");
    EXPECT_EQ(text_of(folder), "/home/user/pictures");

    requests.clear();
    select_folder_dialog(temp("Pick"), temp(""), given_1);
    EXPECT_EQ(only_request().message, "");
}

TEST_F(program_dialogs_test, colour_chooser_default_and_answer_with_alpha) {
    struct colour_case {
        const char* name;
        uint32_t default_colour;
        int32_t given;
        std::optional<std::string> answer;
        // Red, green and blue as the chooser should be offered them, taken from the default:
        // 0x102030 gives 16, 32, 48.
        uint8_t offered[3];
        // A chosen colour has 0xFF in the top byte, so black is 0xFF000000 and cannot be confused
        // with the 0 returned for a cancelled or unreadable answer.
        uint32_t expected;
    };
    // Both answer forms are read: #ff8000 as hexadecimal pairs and rgb(1,2,3) as decimal numbers,
    // the latter giving 0xFF010203.
    const colour_case cases[] = {
        {"orange accepted unchanged",
         0xFF8000,
         given_1 | given_2,
         "#ff8000",
         {255, 128, 0},
         0xFFFF8000u},
        {"no default offers black", 0, given_1, "rgb(1,2,3)", {0, 0, 0}, 0xFF010203u},
        {"black chosen is not a cancel",
         0x102030,
         given_1 | given_2,
         "#000000",
         {16, 32, 48},
         0xFF000000u},
        {"alpha byte of the default ignored",
         0x7F0000FF,
         given_2,
         "#0000ff",
         {0, 0, 255},
         0xFF0000FFu},
        {"cancelled", 0xFF8000, given_1 | given_2, std::nullopt, {255, 128, 0}, 0u},
        {"unreadable answer", 0xFF8000, given_1 | given_2, "orange", {255, 128, 0}, 0u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        requests.clear();
        request_answer = c.answer;
        EXPECT_EQ(colour_chooser(temp("Colour"), c.default_colour, c.given), c.expected);
        const dialog_request& r = only_request();
        EXPECT_EQ(r.kind, "colour");
        // The row that sets the second bit alone still passes a title, which must then be dropped.
        EXPECT_EQ(r.title, (c.given & given_1) ? "Colour" : "");
        EXPECT_EQ(r.rgb[0], c.offered[0]);
        EXPECT_EQ(r.rgb[1], c.offered[1]);
        EXPECT_EQ(r.rgb[2], c.offered[2]);
    }
}

TEST_F(program_dialogs_test, file_choosers_split_patterns_at_each_bar) {
    using list = std::vector<std::string>;
    struct pattern_case {
        const char* patterns;
        int32_t given;
        list expected;
    };
    // Nothing between bars is discarded: *.a||*.b| has three bars and so four entries, two of them
    // empty. An empty text is the exception and gives no entries, not one empty one.
    const pattern_case cases[] = {
        {"*.png|*.jpg", 15, {"*.png", "*.jpg"}},
        {"*.bmp", 15, {"*.bmp"}},
        {"*.a||*.b|", 15, {"*.a", "", "*.b", ""}},
        {"", 15, {}},
        {"", given_1 | given_2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.patterns);
        requests.clear();
        request_answer = "/tmp/a.png";
        rt_string* opened = open_file_dialog(temp("Open"), temp("/tmp/"), temp(c.patterns),
                                             temp("Pictures"), 0, c.given);
        EXPECT_EQ(only_request().kind, "open");
        EXPECT_EQ(only_request().patterns, c.expected);
        EXPECT_EQ(text_of(opened), "/tmp/a.png");

        requests.clear();
        rt_string* saved =
            save_file_dialog(temp("Save"), temp("/tmp/"), temp(c.patterns), temp(""), c.given);
        EXPECT_EQ(only_request().kind, "save");
        EXPECT_EQ(only_request().title, "Save");
        EXPECT_EQ(only_request().message, "/tmp/");
        EXPECT_EQ(only_request().patterns, c.expected);
        EXPECT_EQ(only_request().description, "");
        EXPECT_FALSE(only_request().allow_multiple);
        EXPECT_EQ(text_of(saved), "/tmp/a.png");
    }
}

TEST_F(program_dialogs_test, multiple_selection_only_when_given_and_non_zero) {
    struct multiple_case {
        int32_t allow_multiple, given;
        bool expected;
    };
    const int32_t four = given_1 | given_2 | given_3 | given_4;
    // four is 15, and with the fifth bit it is 31, so rows one and three differ in that bit alone.
    // The -1 row shows that a non-zero value other than 1 counts too.
    const multiple_case cases[] = {
        {1, four, false},  // the switch's value without its bit
        {0, four | given_5, false},
        {1, four | given_5, true},
        {-1, four | given_5, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.allow_multiple << " " << c.given);
        requests.clear();
        // The bar between the two paths must come through untouched: the answer is handed back as
        // one text, whatever the switch says.
        request_answer = "/a.png|/b.png";
        rt_string* files = open_file_dialog(temp("Open"), temp("/"), temp("*.png"),
                                            temp("Pictures"), c.allow_multiple, c.given);
        EXPECT_EQ(only_request().allow_multiple, c.expected);
        EXPECT_EQ(only_request().description, "Pictures");
        EXPECT_EQ(text_of(files), "/a.png|/b.png");
    }
}

}  // namespace
}  // namespace orv
