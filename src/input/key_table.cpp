// Builds the key table that turns a key code and the held modifiers into a legacy keystroke.
// Written once at start-up before other threads exist; read-only afterwards (window thread).
#include "input/key_table.h"

#include <cstring>
#include <initializer_list>

#include "input/named_keys.h"

namespace orv {

namespace {

key_entry key_table[key_table_size];
int32_t unshifted[256];

// The US layout by PC scan code: the character each key types without and with Shift.
// Characters are bytes (uint8_t), so that none turns negative on its way into a code.
struct layout_key {
    uint8_t scan;
    uint8_t plain;
    uint8_t shifted;
};
constexpr layout_key us_layout[] = {
    {0x02, '1', '!'}, {0x03, '2', '@'},  {0x04, '3', '#'}, {0x05, '4', '$'}, {0x06, '5', '%'},
    {0x07, '6', '^'}, {0x08, '7', '&'},  {0x09, '8', '*'}, {0x0A, '9', '('}, {0x0B, '0', ')'},
    {0x0C, '-', '_'}, {0x0D, '=', '+'},  {0x10, 'q', 'Q'}, {0x11, 'w', 'W'}, {0x12, 'e', 'E'},
    {0x13, 'r', 'R'}, {0x14, 't', 'T'},  {0x15, 'y', 'Y'}, {0x16, 'u', 'U'}, {0x17, 'i', 'I'},
    {0x18, 'o', 'O'}, {0x19, 'p', 'P'},  {0x1A, '[', '{'}, {0x1B, ']', '}'}, {0x1E, 'a', 'A'},
    {0x1F, 's', 'S'}, {0x20, 'd', 'D'},  {0x21, 'f', 'F'}, {0x22, 'g', 'G'}, {0x23, 'h', 'H'},
    {0x24, 'j', 'J'}, {0x25, 'k', 'K'},  {0x26, 'l', 'L'}, {0x27, ';', ':'}, {0x28, '\'', '"'},
    {0x29, '`', '~'}, {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'},
    {0x2F, 'v', 'V'}, {0x30, 'b', 'B'},  {0x31, 'n', 'N'}, {0x32, 'm', 'M'}, {0x33, ',', '<'},
    {0x34, '.', '>'}, {0x35, '/', '?'},
};

bool is_letter(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int32_t ctrl_result(int c) {
    if (is_letter(c)) return c & 31;
    switch (c) {
        case '[':
        case '{':
            return 27;
        case '\\':
        case '|':
            return 28;
        case ']':
        case '}':
            return 29;
        case '6':
        case '^':
            return 30;
        case '-':
        case '_':
            return 31;
        case '2':
        case '@':
            return 0x0300;
        default:
            return 0;
    }
}

// The digit row (scan 2-13) reports Alt combinations as 0x78-0x83; other keys as their scan code.
int32_t alt_result(int scan) {
    return (scan >= 0x02 && scan <= 0x0D ? scan + 0x76 : scan) << 8;
}

void set_entry(int index, int32_t scan, int32_t plain, int32_t shift, int32_t ctrl, int32_t alt) {
    key_entry& e = key_table[index];
    e.v[key_col_scan] = scan;
    e.v[key_col_plain] = plain;
    e.v[key_col_shift] = shift;
    e.v[key_col_ctrl] = ctrl;
    e.v[key_col_alt] = alt;
}

void build_character_entries() {
    for (int c = 0; c < 256; ++c) set_entry(c, 0, c, c, c, c);  // no scan code: stored as itself
    for (const layout_key& k : us_layout) {
        for (int c : {static_cast<int>(k.plain), static_cast<int>(k.shifted)}) {
            set_entry(c, k.scan, c, c, ctrl_result(c), alt_result(k.scan));
        }
    }
    set_entry(' ', 0x39, 32, 32, 32, 0);
    set_entry(13, 0x1C, 13, 13, 10, 0);
    set_entry(8, 0x0E, 8, 8, 127, 0x0E00);
    set_entry(9, 0x0F, 9, 0x0F00, 0x9400, 0);
    set_entry(27, 0x01, 27, 27, 27, 0);
}

struct extended_key {
    uint8_t scan;
    int32_t plain, shift, ctrl, alt;
};
constexpr extended_key extended_keys[] = {
    {0x47, 0x4700, 0x4700, 0x7700, 0x9700},  // Home
    {0x48, 0x4800, 0x4800, 0x8D00, 0x9800},  // Up
    {0x49, 0x4900, 0x4900, 0x8400, 0x9900},  // Page Up
    {0x4B, 0x4B00, 0x4B00, 0x7300, 0x9B00},  // Left
    {0x4D, 0x4D00, 0x4D00, 0x7400, 0x9D00},  // Right
    {0x4F, 0x4F00, 0x4F00, 0x7500, 0x9F00},  // End
    {0x50, 0x5000, 0x5000, 0x9100, 0xA000},  // Down
    {0x51, 0x5100, 0x5100, 0x7600, 0xA100},  // Page Down
    {0x52, 0x5200, 0x5200, 0x9200, 0xA200},  // Insert
    {0x53, 0x5300, 0x5300, 0x9300, 0xA300},  // Delete
};

// What F1-F12 type, in order: alone their scan code (function_key_scans) times 256; with Shift,
// Ctrl and Alt these numbers times 256.
struct function_key_strokes {
    uint8_t shift, ctrl, alt;
};
constexpr function_key_strokes function_keys[function_key_scans.size()] = {
    {0x54, 0x5E, 0x68}, {0x55, 0x5F, 0x69}, {0x56, 0x60, 0x6A}, {0x57, 0x61, 0x6B},
    {0x58, 0x62, 0x6C}, {0x59, 0x63, 0x6D}, {0x5A, 0x64, 0x6E}, {0x5B, 0x65, 0x6F},
    {0x5C, 0x66, 0x70}, {0x5D, 0x67, 0x71}, {0x85, 0x89, 0x8B}, {0x86, 0x8A, 0x8C},
};

void build_extended_entries() {
    for (size_t i = 0; i < function_key_scans.size(); ++i) {
        const int32_t scan = function_key_scans[i];
        const function_key_strokes& k = function_keys[i];
        set_entry(256 + scan, scan, scan << 8, k.shift << 8, k.ctrl << 8, k.alt << 8);
    }
    for (const extended_key& k : extended_keys) {
        set_entry(256 + k.scan, k.scan, k.plain, k.shift, k.ctrl, k.alt);
    }
}

// Keypad keys 100256-100271 (digits 0-9, point, divide, multiply, minus, plus, Enter): the scan
// code, the character, and for 0-9 and the point the navigation key they double as.
struct keypad_key {
    uint8_t scan;
    uint8_t character;
    int32_t navigation;
};
constexpr keypad_key keypad_keys[16] = {
    {0x52, '0', 0x5200}, {0x4F, '1', 0x4F00}, {0x50, '2', 0x5000}, {0x51, '3', 0x5100},
    {0x4B, '4', 0x4B00}, {0x4C, '5', 0x4C00}, {0x4D, '6', 0x4D00}, {0x47, '7', 0x4700},
    {0x48, '8', 0x4800}, {0x49, '9', 0x4900}, {0x53, '.', 0x5300}, {0x35, '/', 0},
    {0x37, '*', 0},      {0x4A, '-', 0},      {0x4E, '+', 0},      {0x1C, 13, 0},
};

void build_keypad_entries() {
    for (int i = 0; i < 16; ++i) {
        const keypad_key& k = keypad_keys[i];
        key_entry& e = key_table[512 + i];
        int32_t shifted = k.navigation ? k.navigation : k.character;
        const key_entry* nav = k.navigation ? &key_table[256 + (k.navigation >> 8)] : nullptr;
        e.v[key_col_scan] = k.scan;
        e.v[key_col_plain] = k.character;
        e.v[key_col_shift] = shifted;
        e.v[key_col_ctrl] = nav && nav->v[key_col_scan] ? nav->v[key_col_ctrl] : 0;
        e.v[key_col_alt] = 0;
        e.v[key_col_keypad_digit] = k.character;
        e.v[key_col_keypad_shift] = shifted;
    }
}

void build_unshifted() {
    for (int c = 0; c < 256; ++c) unshifted[c] = c;
    for (const layout_key& k : us_layout) unshifted[k.shifted] = k.plain;
}

}  // namespace

void build_key_table() {
    std::memset(key_table, 0, sizeof key_table);
    for (int i = 0; i < key_table_size; ++i) key_table[i].v[0] = i;
    build_character_entries();
    build_extended_entries();
    build_keypad_entries();
    build_unshifted();
}

const key_entry* key_table_entry(int32_t code) {
    if (code >= 1 && code <= 255) return &key_table[code];
    if (code >= 256 && code < 65536 && (code & 0xFF) == 0) return &key_table[256 + (code >> 8)];
    if (code >= code_keypad_first && code <= code_keypad_last)
        return &key_table[512 + code - code_keypad_first];
    if (code >= code_keypad_navigation_first && code <= code_keypad_navigation_last)
        return &key_table[512 + code - code_keypad_navigation_first];
    return nullptr;
}

int32_t unshifted_character(int32_t c) {
    return c >= 0 && c < 256 ? unshifted[c] : c;
}

int32_t modifier_scan_code(int32_t code) {
    if (code < code_num_lock || code > code_left_alt) return 0;
    const special_key* k = special_key_of_code(code);
    return k ? k->scan : 0;
}

}  // namespace orv
