// String functions over runtime strings: parts, trimming, case, search, in-place overwrite,
// repeated characters and the date and time texts. Positions count from 1. Program thread only.
#pragma once

#include <cstdint>
#include <ctime>

#include "strings/rt_string.h"

namespace orv {

// Given bits of the optional arguments (0: the argument was left out).
inline constexpr int32_t str_length_given = 1;    // str_mid, str_mid_assign: the length
inline constexpr int32_t str_start_given = 1;     // str_instr, str_instr_rev: the start
inline constexpr int32_t str_position_given = 1;  // str_asc: the position

// Function results may be the argument itself (whole string, or a plain temporary cut in place);
// otherwise a new temporary, and a temporary argument is released.
rt_string* str_left(rt_string* s, int32_t n);
rt_string* str_right(rt_string* s, int32_t n);
rt_string* str_mid(rt_string* s, int32_t start, int32_t length, int32_t length_given);
rt_string* str_ltrim(rt_string* s);  // removes leading spaces (byte 32 only)
rt_string* str_rtrim(rt_string* s);  // removes trailing spaces (byte 32 only)
rt_string* str_ucase(rt_string* s);  // a-z to A-Z, every other byte unchanged
rt_string* str_lcase(rt_string* s);  // A-Z to a-z, every other byte unchanged
rt_string* str_chr(uint32_t code);   // error 5 and an empty temporary above 255
rt_string* str_fill(int32_t n, int32_t byte);
rt_string* str_space(int32_t n);
rt_string* date_text();  // "MM-DD-YYYY", local time; error 5 if the clock fails
rt_string* time_text();  // "HH:MM:SS", 24-hour local time

// These never release their arguments (the statement-end release does).
int32_t str_instr(int32_t start, const rt_string* s, const rt_string* sub, int32_t start_given);
// Last occurrence of sub starting at or before start (from the end when not given); 0 if none.
int32_t str_instr_rev(int32_t start, const rt_string* s, const rt_string* sub, int32_t start_given);
void str_mid_assign(rt_string* d, int32_t start, int32_t length, const rt_string* s,
                    int32_t length_given);
// Byte code at position (1 when not given); error 5 and 0 on an empty string or bad position.
int32_t str_asc(const rt_string* s, int32_t position, int32_t position_given);

// Ordering comparisons, -1 true / 0 false; byte-wise, a shorter prefix sorts first.
int32_t str_less(const rt_string* a, const rt_string* b);
int32_t str_greater(const rt_string* a, const rt_string* b);
int32_t str_less_equal(const rt_string* a, const rt_string* b);
int32_t str_greater_equal(const rt_string* a, const rt_string* b);
// Three-way comparison folding A-Z to lower case: -1, 0 or 1.
int32_t str_compare_nocase(const rt_string* a, const rt_string* b);

namespace strings_detail {
// The date and time texts of a given broken-down local time (date_text and time_text use them
// with the current time).
rt_string* date_text_of(const std::tm& t);
rt_string* time_text_of(const std::tm& t);
}  // namespace strings_detail

}  // namespace orv
