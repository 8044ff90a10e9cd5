// The key table: for every character code, extended key and keypad code, its PC scan code and
// the keystroke it makes with no modifier, Shift, Ctrl or Alt (US layout, PC BIOS conventions).
// Built once at start-up and read-only afterwards, so any thread may read it.
#pragma once

#include <cstdint>

namespace orv {

inline constexpr int key_table_size = 528;

// Columns of a key-table entry.
enum key_column : int {
    key_col_scan = 1,
    key_col_plain = 2,
    key_col_shift = 3,
    key_col_ctrl = 4,
    key_col_alt = 5,
    key_col_keypad_digit = 6,
    key_col_keypad_shift = 9,
};

struct key_entry {
    int32_t v[10];
};

// Fills the table; start-up (and tests) only.
void build_key_table();
// The entry of a key code: characters 1-255, extended codes scan * 256, keypad codes
// 100256-100271 and navigation codes 200000-200010; null for any other code.
const key_entry* key_table_entry(int32_t code);

// The key of a US keyboard that types character c without Shift ('Z' -> 'z', '!' -> '1');
// other codes answer themselves.
int32_t unshifted_character(int32_t c);
// PC make code of the modifier and lock keys (100300-100308); 0 for other codes.
int32_t modifier_scan_code(int32_t code);

}  // namespace orv
