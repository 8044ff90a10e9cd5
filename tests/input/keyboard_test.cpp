// Keyboard: the handlers are called as the window thread would, and the key-hit queue, the
// held-key list and the legacy key buffer are read back as the program thread would.
#include "input/keyboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/control_words.h"
#include "input/input_fixture.h"

namespace orv::test {
namespace {

using std::string;
using hits = std::vector<int32_t>;
using texts = std::vector<string>;

constexpr int shift = key_modifier_shift, ctrl = key_modifier_ctrl, alt = key_modifier_alt;
// freeglut special key numbers.
constexpr int glut_left = 100, glut_up = 101, glut_right = 102, glut_down = 103, glut_home = 106,
              glut_insert = 108, glut_shift_l = 112, glut_ctrl_l = 114, glut_alt_l = 116,
              glut_f1 = 1;

string two(int a, int b) {
    return string{static_cast<char>(a), static_cast<char>(b)};
}
string one(int a) {
    return string(1, static_cast<char>(a));
}

using keyboard = input_test;

TEST_F(keyboard, q_press_and_release) {
    keyboard_down('q', 0);
    keyboard_up('q', 0);
    EXPECT_EQ(drain_key_hits(), (hits{113, -113}));
    EXPECT_EQ(key_hit(), 0);
    EXPECT_EQ(next_key_text(), "q");
    EXPECT_EQ(next_key_text(), "");
}

TEST_F(keyboard, arrow_keys_give_code_and_two_byte_text) {
    struct arrow {
        int glut_key;
        int32_t code;
        int scan;
    };
    for (arrow a : {arrow{glut_up, 18432, 'H'}, arrow{glut_down, 20480, 'P'},
                    arrow{glut_left, 19200, 'K'}, arrow{glut_right, 19712, 'M'}}) {
        special_down(a.glut_key, 0);
        special_up(a.glut_key, 0);
        EXPECT_EQ(drain_key_hits(), (hits{a.code, -a.code})) << a.glut_key;
        EXPECT_EQ(drain_key_texts(), (texts{two(0, a.scan)})) << a.glut_key;
    }
}

TEST_F(keyboard, ctrl_c_is_corrected_to_the_letter_and_stores_control_character) {
    special_down(glut_ctrl_l, ctrl);
    keyboard_down(3, ctrl);
    EXPECT_EQ(drain_key_hits(), (hits{100306, 99}));
    EXPECT_EQ(drain_key_texts(), (texts{one(3)}));

    special_down(glut_shift_l, ctrl | shift);
    keyboard_down(3, ctrl | shift);
    EXPECT_EQ(drain_key_hits(), (hits{100304, 67}));
    EXPECT_EQ(drain_key_texts(), (texts{one(3)}));
}

TEST_F(keyboard, ctrl_correction_of_line_feed_and_delete) {
    EXPECT_EQ(translate_character_key(10, ctrl), 13);
    EXPECT_EQ(translate_character_key(26, ctrl), 'z');
    EXPECT_EQ(translate_character_key(26, ctrl | shift), 'Z');
    EXPECT_EQ(translate_character_key(10, 0), 10);
    EXPECT_EQ(translate_character_key(127, 0), 21248);
    EXPECT_EQ(translate_character_key(127, ctrl), 21248);
}

TEST_F(keyboard, alt_a_stores_scan_code_only) {
    special_down(glut_alt_l, alt);
    keyboard_down('a', alt);
    EXPECT_EQ(drain_key_texts(), (texts{two(0, 30)}));
}

TEST_F(keyboard, ctrl_1_is_queued_but_makes_no_keystroke) {
    special_down(glut_ctrl_l, ctrl);
    keyboard_down('1', ctrl);
    EXPECT_EQ(drain_key_hits(), (hits{100306, 49}));
    EXPECT_EQ(drain_key_texts(), texts{});
}

TEST_F(keyboard, delete_arrives_as_extended_key) {
    keyboard_down(127, 0);
    EXPECT_EQ(drain_key_hits(), (hits{21248}));
    EXPECT_EQ(drain_key_texts(), (texts{two(0, 83)}));
    EXPECT_EQ(key_down(21248), -1);
    keyboard_up(127, 0);
    EXPECT_EQ(key_down(21248), 0);
}

// The keystroke a key makes with the modifiers held (the legacy buffer's text).
TEST_F(keyboard, keystroke_table) {
    struct row {
        int modifier_special;  // freeglut special number of the modifier to hold, 0 for none
        bool special;
        int key;
        string text;
    };
    const row rows[] = {
        {0, true, glut_f1, two(0, 0x3B)},
        {glut_shift_l, true, glut_f1, two(0, 0x54)},
        {glut_ctrl_l, true, 10, two(0, 0x67)},
        {glut_alt_l, true, 12, two(0, 0x8C)},
        {glut_alt_l, true, 5, two(0, 0x6C)},
        {glut_shift_l, true, 11, two(0, 0x85)},
        {glut_ctrl_l, true, 11, two(0, 0x89)},
        {0, true, 12, two(0, 0x86)},
        {glut_ctrl_l, true, glut_home, two(0, 0x77)},
        {glut_alt_l, true, glut_up, two(0, 0x98)},
        {0, false, 'A', "A"},
        {0, false, ' ', " "},
        {glut_alt_l, false, ' ', ""},
        {0, false, 27, one(27)},
        {glut_shift_l, false, 9, two(0, 0x0F)},
        {glut_ctrl_l, false, 9, two(0, 0x94)},
        {glut_ctrl_l, false, 8, one(127)},
        {glut_alt_l, false, 8, two(0, 0x0E)},
        {glut_alt_l, false, '1', two(0, 0x78)},
        {glut_alt_l, false, '0', two(0, 0x81)},
        {glut_alt_l, false, ')', two(0, 0x81)},
        {glut_alt_l, false, '-', two(0, 0x82)},
        {glut_alt_l, false, '+', two(0, 0x83)},
        {glut_alt_l, false, '/', two(0, 0x35)},
        {glut_ctrl_l, false, '[', one(27)},
        {glut_ctrl_l, false, '|', one(28)},
        {glut_ctrl_l, false, '^', one(30)},
        {glut_ctrl_l, false, '_', one(31)},
        {glut_ctrl_l, false, '@', two(0, 3)},
        {glut_ctrl_l, false, ';', ""},
        {0, false, 200, one(200)},
        {0, false, 1, one(1)},
        {glut_shift_l, false, 13, one(13)},
    };
    for (const row& r : rows) {
        keyboard_init();
        int mods = r.modifier_special == glut_shift_l  ? shift
                   : r.modifier_special == glut_ctrl_l ? ctrl
                   : r.modifier_special == glut_alt_l  ? alt
                                                       : 0;
        if (r.modifier_special) special_down(r.modifier_special, mods);
        if (r.special)
            special_down(r.key, mods);
        else
            key_press(r.key);  // already translated, as the character callback would give it
        EXPECT_EQ(drain_key_texts(), r.text.empty() ? texts{} : texts{r.text})
            << "key " << r.key << " with modifier " << r.modifier_special;
    }
}

TEST_F(keyboard, legacy_buffer_keeps_the_first_fifteen_keystrokes) {
    for (int i = 0; i < 16; ++i) keyboard_down(static_cast<unsigned char>('a' + i), 0);
    texts expected;
    for (int i = 0; i < 15; ++i) expected.push_back(one('a' + i));
    EXPECT_EQ(drain_key_texts(), expected);
    // The buffer works on after wrapping: one more round trip through every slot.
    for (int i = 0; i < 20; ++i) {
        keyboard_down('x', 0);
        EXPECT_EQ(next_key_text(), "x");
    }
}

TEST_F(keyboard, key_hit_queue_keeps_the_newest_8191_entries_in_order) {
    for (int32_t i = 0; i < 9000; ++i) key_press(300000 + i);
    hits got = drain_key_hits();
    ASSERT_EQ(got.size(), 8191u);
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], 300000 + 9000 - 8191 + static_cast<int32_t>(i));
}

TEST_F(keyboard, held_space_stays_down_through_repeats_until_released) {
    keyboard_down(' ', 0);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(key_down(32), -1);
        keyboard_down(' ', 0);  // auto-repeat: presses without releases
    }
    EXPECT_EQ(key_down(32), -1);
    keyboard_up(' ', 0);
    EXPECT_EQ(key_down(32), 0);
    EXPECT_EQ(drain_key_hits(), (hits{32, 32, 32, 32, 32, 32, -32}));
}

TEST_F(keyboard, key_down_of_zero_or_less_is_error_5) {
    EXPECT_EQ(key_down(0), 0);
    EXPECT_EQ(pending_error.load(), 5u);
    pending_error.store(0);
    EXPECT_EQ(key_down(-32), 0);
    EXPECT_EQ(pending_error.load(), 5u);
}

// A letter pressed with Shift and released after Shift arrives as 'Z' down and 'z' up; the key
// must not stay held.
TEST_F(keyboard, character_released_after_shift_is_not_left_held) {
    special_down(glut_shift_l, shift);
    keyboard_down('Z', shift);
    special_up(glut_shift_l, 0);
    EXPECT_EQ(key_down('Z'), -1);
    keyboard_up('z', 0);
    EXPECT_EQ(key_down('Z'), 0);
    EXPECT_EQ(key_down('z'), 0);
    EXPECT_EQ(drain_key_hits(), (hits{100304, 'Z', -100304, -'Z'}));

    // The other way round, and for a shifted symbol: '1' down, Shift down, '!' up.
    keyboard_down('1', 0);
    special_down(glut_shift_l, shift);
    keyboard_up('!', shift);
    EXPECT_EQ(key_down('1'), 0);
    EXPECT_EQ(key_down('!'), 0);

    // Repeats that changed case while the key was held: every case is released.
    keyboard_down('A', shift);
    special_up(glut_shift_l, 0);
    keyboard_down('a', 0);
    keyboard_up('a', 0);
    EXPECT_EQ(key_down('A'), 0);
    EXPECT_EQ(key_down('a'), 0);
}

// With the physical key known (its X keycode), a release releases what that key's presses added,
// whatever Ctrl did in between: Space under Ctrl is character 0, Return 'm', Tab 'i', 2 is 0.
struct physical_case {
    const char* name;
    unsigned char pressed;  // as reported at the press
    int press_modifiers;
    unsigned char released;  // as reported at the release
    int release_modifiers;
    bool ctrl_first;  // Ctrl down before the key (else after it)
    int32_t added;    // the code the press adds
};

TEST_F(keyboard, release_of_a_physical_key_releases_what_its_press_added) {
    const physical_case cases[] = {
        {"Space, Ctrl down, Space up", ' ', 0, 0, ctrl, false, 32},
        {"Ctrl+Return, Ctrl up first", 13, ctrl, 13, 0, true, 109},
        {"Ctrl+2, Ctrl up first", 0, ctrl, '2', 0, true, 200013},
        {"Ctrl+Tab, Ctrl up first", 9, ctrl, 9, 0, true, 105},
    };
    constexpr int32_t keycode = 65, ctrl_keycode = 37;
    for (const physical_case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.ctrl_first) special_down(glut_ctrl_l, ctrl, ctrl_keycode);
        keyboard_down(c.pressed, c.press_modifiers, keycode);
        if (!c.ctrl_first) special_down(glut_ctrl_l, ctrl, ctrl_keycode);
        EXPECT_EQ(key_down(c.added), -1);
        if (c.ctrl_first) special_up(glut_ctrl_l, 0, ctrl_keycode);
        keyboard_up(c.released, c.release_modifiers, keycode);
        if (!c.ctrl_first) special_up(glut_ctrl_l, 0, ctrl_keycode);
        EXPECT_EQ(key_down(c.added), 0);
        std::vector<int32_t> h = drain_key_hits();
        EXPECT_NE(std::find(h.begin(), h.end(), -c.added), h.end()) << "no release queued";
    }
    // A held key repeating under another modifier added two codes: both go with the release.
    keyboard_down(' ', 0, keycode);
    special_down(glut_ctrl_l, ctrl, ctrl_keycode);
    keyboard_down(0, ctrl, keycode);
    special_up(glut_ctrl_l, 0, ctrl_keycode);
    keyboard_up(' ', 0, keycode);
    EXPECT_EQ(key_down(32), 0);
    EXPECT_EQ(key_down(200013), 0);
    // Without a physical key the release goes by the reported character, as before.
    keyboard_down('x', 0);
    keyboard_up('x', 0, 99);
    EXPECT_EQ(key_down('x'), 0);
}

TEST_F(keyboard, keypad_keys_are_queued_as_their_characters_and_answer_for_their_twins) {
    key_press(100264);  // keypad 8
    EXPECT_EQ(key_down(56), -1);
    EXPECT_EQ(key_down(100264), -1);
    key_press(200008);  // keypad Up
    EXPECT_EQ(key_down(18432), -1);
    key_release(100264);
    EXPECT_EQ(key_down(56), 0);
    EXPECT_EQ(drain_key_hits(), (hits{56, 18432, -56}));
    EXPECT_EQ(drain_key_texts(), (texts{one('8'), two(0, 0x48)}));
}

// Every number freeglut reports for a key without text, and numbers it does not report.
TEST_F(keyboard, special_key_numbers_translate_to_their_codes) {
    const std::pair<int, int32_t> numbers[] = {
        {1, 0x3B00},   {2, 0x3C00},   {3, 0x3D00},   {4, 0x3E00},   {5, 0x3F00},   {6, 0x4000},
        {7, 0x4100},   {8, 0x4200},   {9, 0x4300},   {10, 0x4400},  {11, 0x8500},  {12, 0x8600},
        {100, 0x4B00}, {101, 0x4800}, {102, 0x4D00}, {103, 0x5000}, {104, 0x4900}, {105, 0x5100},
        {106, 0x4700}, {107, 0x4F00}, {108, 0x5200}, {112, 100304}, {113, 100303}, {114, 100306},
        {115, 100305}, {116, 100308}, {117, 100307}, {0, 0},        {13, 0},       {99, 0},
        {109, 0},      {110, 0},      {111, 0},      {118, 0},      {-1, 0},
    };
    for (const auto& [number, code] : numbers)
        EXPECT_EQ(translate_special_key(number), code) << "special key " << number;
}

// Each keypad key is queued as its character (Num Lock on) or its navigation key (off), and a
// press of the key it doubles for answers key_down for it too.
TEST_F(keyboard, every_keypad_key_is_queued_as_its_twin) {
    struct keypad_row {
        int32_t code, queued;
    };
    const keypad_row rows[] = {
        {100256, '0'},    {100257, '1'},    {100258, '2'},    {100259, '3'},    {100260, '4'},
        {100261, '5'},    {100262, '6'},    {100263, '7'},    {100264, '8'},    {100265, '9'},
        {100266, '.'},    {100267, '/'},    {100268, '*'},    {100269, '-'},    {100270, '+'},
        {100271, 13},     {200000, 0x5200}, {200001, 0x4F00}, {200002, 0x5000}, {200003, 0x5100},
        {200004, 0x4B00}, {200005, 0x4C00}, {200006, 0x4D00}, {200007, 0x4700}, {200008, 0x4800},
        {200009, 0x4900}, {200010, 0x5300},
    };
    for (const keypad_row& r : rows) {
        keyboard_init();
        key_press(r.code);
        EXPECT_EQ(drain_key_hits(), (hits{r.queued})) << r.code;
        EXPECT_EQ(key_down(r.queued), -1) << r.code;
        key_release(r.code);
        EXPECT_EQ(key_down(r.queued), 0) << r.code;
    }
    // Codes with no keypad key: a function key and a modifier answer only for themselves.
    for (int32_t code : {0x3B00, 100304}) {
        keyboard_init();
        key_press(code);
        EXPECT_EQ(drain_key_hits(), (hits{code}));
        EXPECT_EQ(key_down(code), -1);
    }
}

TEST_F(keyboard, leaving_the_window_releases_held_modifiers_once) {
    special_down(glut_shift_l, shift);
    special_down(glut_ctrl_l, shift | ctrl);
    keyboard_down('q', 0);
    pointer_enter_event();
    EXPECT_EQ(pointer_inside(), -1);
    pointer_leave_event();
    pointer_leave_event();  // freeglut reports each crossing twice
    EXPECT_EQ(pointer_inside(), 0);
    EXPECT_EQ(drain_key_hits(), (hits{100304, 100306, 'q', -100304, -100306}));
    EXPECT_EQ(key_down('q'), -1);
}

TEST_F(keyboard, pause_key_suspends_and_next_press_only_resumes) {
    key_press(100019);
    EXPECT_EQ(suspended.load() & 1, 1);
    EXPECT_EQ(event_pending.load(), 1);
    keyboard_down('a', 0);
    EXPECT_EQ(suspended.load() & 1, 0);
    keyboard_down('b', 0);
    EXPECT_EQ(drain_key_hits(), (hits{'b'}));
    EXPECT_EQ(drain_key_texts(), (texts{"b"}));
}

TEST_F(keyboard, close_chord_requests_close_or_reports_it_when_intercepted) {
    special_down(glut_ctrl_l, ctrl);
    key_press(100302);  // Ctrl+Scroll Lock
    EXPECT_EQ(close_requested.load(), 1);
    close_requested.store(0);
    close_intercepted.store(1);
    key_press(100318);
    EXPECT_EQ(close_requested.load(), 0);
    EXPECT_EQ(window_close_request.load() & 2u, 2u);
    EXPECT_EQ(drain_key_hits(), (hits{100306}));
}

TEST_F(keyboard, insert_toggles_its_state_on_fresh_presses_without_modifiers) {
    special_down(glut_insert, 0);
    special_down(glut_insert, 0);  // repeat: not fresh
    EXPECT_EQ(key_down(200012), -1);
    special_up(glut_insert, 0);
    special_down(glut_insert, 0);
    EXPECT_EQ(key_down(200012), 0);
    special_up(glut_insert, 0);
    special_down(glut_shift_l, shift);
    special_down(glut_insert, shift);
    EXPECT_EQ(key_down(200012), 0);
}

TEST_F(keyboard, alt_enter_goes_to_the_full_screen_cycle_unless_disallowed) {
    static int steps = 0;
    static bool allowed = true;
    steps = 0;
    alt_enter_handler = [] {
        ++steps;
        return allowed;
    };
    special_down(glut_alt_l, alt);
    keyboard_down(13, alt);
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(drain_key_hits(), (hits{100308}));
    allowed = false;
    keyboard_down(13, alt);
    EXPECT_EQ(drain_key_hits(), (hits{13}));
    allowed = true;
}

TEST_F(keyboard, key_clear_empties_the_chosen_buffers) {
    keyboard_down('a', 0);
    key_clear(2, 1);
    EXPECT_EQ(key_hit(), 0);
    EXPECT_EQ(next_key_text(), "a");
    keyboard_down('b', 0);
    key_clear(1, 1);
    EXPECT_EQ(next_key_text(), "");
    EXPECT_EQ(key_hit(), 'b');
    keyboard_down('c', 0);
    key_clear(0, 0);
    EXPECT_EQ(key_hit(), 0);
    EXPECT_EQ(next_key_text(), "");
    key_clear(4, 1);
    EXPECT_EQ(pending_error.load(), 5u);
}

TEST_F(keyboard, key_read_text_removes_nothing_while_an_error_is_pending) {
    keyboard_down('a', 0);
    pending_error.store(5);
    EXPECT_EQ(next_key_text(), "");
    pending_error.store(0);
    EXPECT_EQ(next_key_text(), "a");
}

TEST_F(keyboard, special_keys_outside_the_table_are_ignored) {
    special_down(109, 0);
    special_up(120, 0);
    EXPECT_EQ(key_hit(), 0);
    EXPECT_EQ(next_key_text(), "");
}

}  // namespace
}  // namespace orv::test

namespace orv::test {
namespace {

// The window thread changes the held-key list while the program thread searches it: Space, held
// behind ten other keys, moves forward each time one of them is released, and must never look
// released meanwhile. Space itself is released and pressed again only inside an odd phase.
TEST_F(keyboard, held_key_never_looks_released_while_the_list_changes) {
    std::atomic<uint32_t> phase{1};
    std::atomic<bool> stop{false};
    std::thread window_thread([&] {
        for (int round = 0; round < 3000; ++round) {
            for (unsigned char c = 'a'; c <= 'j'; ++c) keyboard_down(c, 0);
            keyboard_down(' ', 0);
            phase.fetch_add(1);  // even: Space stays held
            for (unsigned char c = 'a'; c <= 'j'; ++c) keyboard_up(c, 0);
            phase.fetch_add(1);
            keyboard_up(' ', 0);
        }
        stop = true;
    });
    int misses = 0;
    while (!stop) {
        uint32_t before = phase.load();
        bool down = key_down(32) == -1;
        if (before % 2 == 0 && phase.load() == before && !down) ++misses;
    }
    window_thread.join();
    EXPECT_EQ(misses, 0);
}

}  // namespace
}  // namespace orv::test
