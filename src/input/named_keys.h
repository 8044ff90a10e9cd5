// The keys that make no text: function keys, navigation keys, modifiers and locks, one row each
// with everything the program knows of the key. The keyboard layer reads it to turn freeglut's
// special-key numbers into key codes and to find the keypad key that answers for a code; the X
// event filter reads it to tell which key event freeglut reports as which number. Constant data,
// so any thread may read it.
#pragma once

#include <array>
#include <cstdint>

namespace orv {

// A key that has a PC scan code but no character is stored as the scan code times 256.
constexpr int32_t extended_code(int32_t scan) {
    return scan << 8;
}

// Key codes of the modifier, lock and system keys, which have no extended code.
inline constexpr int32_t code_num_lock = 100300, code_caps_lock = 100301;
inline constexpr int32_t code_scroll_lock = 100302;
inline constexpr int32_t code_right_shift = 100303, code_left_shift = 100304;
inline constexpr int32_t code_right_ctrl = 100305, code_left_ctrl = 100306;
inline constexpr int32_t code_right_alt = 100307, code_left_alt = 100308;
inline constexpr int32_t code_pause = 100019, code_f15 = 100296, code_break = 100318;
// The first and last modifier codes (Shift, Ctrl, Alt and the keys beyond them).
inline constexpr int32_t code_first_modifier = code_right_shift, code_last_modifier = 100313;

// Keypad keys with Num Lock on: digits 0-9, then point, divide, multiply, minus, plus and Enter,
// each queued as its character.
inline constexpr int32_t code_keypad_first = 100256, code_keypad_last = 100271;
inline constexpr std::array<int32_t, 16> keypad_characters = {
    '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '.', '/', '*', '-', '+', 13};
// Keypad keys with Num Lock off, the digits and the point as navigation keys: digit d is
// 200000 + d, the point 200010. Each row below names the one that answers for its key.
inline constexpr int32_t code_keypad_navigation_first = 200000;
inline constexpr int32_t code_keypad_navigation_last = 200010;
constexpr int32_t keypad_navigation(int32_t digit) {
    return code_keypad_navigation_first + digit;
}
inline constexpr int32_t keypad_point = 10;

// freeglut's special-key numbers (GLUT_KEY_*) that have no row of their own below.
inline constexpr int glut_key_f1 = 1, glut_key_f12 = 12;

// X keysyms are fixed by the X protocol; the event filter checks these against Xlib's names.
inline constexpr uint32_t keysym_f1 = 0xFFBE;

// The PC make codes of F1-F12, in order: the one table of them, read by the rows below and by the
// key table (key_table.cpp). F11 and F12 came after the others and do not follow on from F10.
inline constexpr std::array<uint8_t, 12> function_key_scans = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40,
                                                               0x41, 0x42, 0x43, 0x44, 0x85, 0x86};

struct special_key {
    int glut_key;            // freeglut's special-key number; 0: freeglut reports no number
    uint32_t keysym;         // the X keysym of the key
    uint32_t keypad_keysym;  // the keypad key freeglut reports as the same number; 0 none
    int32_t code;            // the key code a press stores
    int32_t keypad_twin;     // the keypad code that also answers for the code in key_down; 0 none
    uint8_t scan;            // PC make code
};

// F1-F12 follow one rule (number n: keysym keysym_f1 + n - 1, scan code function_key_scans[n - 1])
// and make rows of their own too. Delete and the keypad's centre key are reported as text or not
// at all, but their keypad twins count.
inline constexpr auto special_keys = [] {
    std::array<special_key, 32> rows{};
    size_t n = 0;
    for (int key = glut_key_f1; key <= glut_key_f12; ++key) {
        const uint8_t scan = function_key_scans[size_t(key - glut_key_f1)];
        rows[n++] = {key, keysym_f1 + uint32_t(key - glut_key_f1), 0, extended_code(scan), 0, scan};
    }
    constexpr special_key named[] = {
        {100, 0xFF51, 0xFF96, extended_code(0x4B), keypad_navigation(4), 0x4B},  // Left
        {101, 0xFF52, 0xFF97, extended_code(0x48), keypad_navigation(8), 0x48},  // Up
        {102, 0xFF53, 0xFF98, extended_code(0x4D), keypad_navigation(6), 0x4D},  // Right
        {103, 0xFF54, 0xFF99, extended_code(0x50), keypad_navigation(2), 0x50},  // Down
        {104, 0xFF55, 0xFF9A, extended_code(0x49), keypad_navigation(9), 0x49},  // Page Up (Prior)
        {105, 0xFF56, 0xFF9B, extended_code(0x51), keypad_navigation(3), 0x51},  // Page Down (Next)
        {106, 0xFF50, 0xFF95, extended_code(0x47), keypad_navigation(7), 0x47},  // Home
        {107, 0xFF57, 0xFF9C, extended_code(0x4F), keypad_navigation(1), 0x4F},  // End
        {108, 0xFF63, 0xFF9E, extended_code(0x52), keypad_navigation(0), 0x52},  // Insert
        {0, 0xFFFF, 0xFF9F, extended_code(0x53), keypad_navigation(keypad_point),
         0x53},                                                           // Delete (character 127)
        {0, 0, 0xFF9D, extended_code(0x4C), keypad_navigation(5), 0x4C},  // keypad centre (Begin)
        {112, 0xFFE1, 0, code_left_shift, 0, 0x2A},                       // left Shift
        {113, 0xFFE2, 0, code_right_shift, 0, 0x36},                      // right Shift
        {114, 0xFFE3, 0, code_left_ctrl, 0, 0x1D},                        // left Ctrl
        {115, 0xFFE4, 0, code_right_ctrl, 0, 0x1D},                       // right Ctrl
        {116, 0xFFE9, 0, code_left_alt, 0, 0x38},                         // left Alt
        {117, 0xFFEA, 0, code_right_alt, 0, 0x38},                        // right Alt
        {0, 0xFF7F, 0, code_num_lock, 0, 0x45},                           // Num Lock
        {0, 0xFFE5, 0, code_caps_lock, 0, 0x3A},                          // Caps Lock
        {0, 0xFF14, 0, code_scroll_lock, 0, 0x46},                        // Scroll Lock
    };
    for (const special_key& k : named) rows[n++] = k;
    return rows;
}();
static_assert(special_keys.back().code == code_scroll_lock, "every row of special_keys is filled");

// The row of freeglut's special-key number; null for a number freeglut does not report.
constexpr const special_key* special_key_of_number(int glut_key) {
    if (glut_key == 0) return nullptr;
    for (const special_key& k : special_keys)
        if (k.glut_key == glut_key) return &k;
    return nullptr;
}
// The row of a key code; null for codes of character keys and keypad keys.
constexpr const special_key* special_key_of_code(int32_t code) {
    for (const special_key& k : special_keys)
        if (k.code == code) return &k;
    return nullptr;
}
// The row whose keypad twin is the code; null for codes outside the navigation codes.
constexpr const special_key* special_key_of_twin(int32_t code) {
    if (code < code_keypad_navigation_first || code > code_keypad_navigation_last) return nullptr;
    for (const special_key& k : special_keys)
        if (k.keypad_twin == code) return &k;
    return nullptr;
}
// The special-key number freeglut reports for an X keysym; 0 when it reports none.
constexpr int special_key_number_of_keysym(uint32_t keysym) {
    if (keysym == 0) return 0;
    for (const special_key& k : special_keys)
        if (k.glut_key != 0 && (k.keysym == keysym || k.keypad_keysym == keysym)) return k.glut_key;
    return 0;
}

}  // namespace orv
