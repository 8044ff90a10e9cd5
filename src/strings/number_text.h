// Number texts (printing numbers the way the console prints them), reading numbers from text,
// and the nearest-even rounding that every float-to-integer conversion uses. Program thread only.
#pragma once

#include <cstdint>

#include "strings/rt_string.h"

namespace orv {

// Sets the x87 control word 0x37F (all exceptions masked, 64-bit precision, round to nearest);
// run once at the start of the program body. A no-op where there is no x87 unit.
void fpu_set_default_mode();

// Texts start with a space for non-negative values and '-' for negative ones; a fraction
// below 1 has no leading zero (" .5"). Exponent letter E for single, D for double/extended.
rt_string* str_from_single(float x);          // up to 7 significant digits
rt_string* str_from_double(double x);         // up to 16 significant digits
rt_string* str_from_extended(long double x);  // via double precision

rt_string* str_from_int8(int8_t v);
rt_string* str_from_int16(int16_t v);
rt_string* str_from_int32(int32_t v);
rt_string* str_from_int64(int64_t v);
rt_string* str_from_uint8(uint8_t v);
rt_string* str_from_uint16(uint16_t v);
rt_string* str_from_uint32(uint32_t v);
rt_string* str_from_uint64(uint64_t v);

// The number at the start of s (spaces and tabs skipped, &H/&B/&O radix prefixes); 0 when none.
// Error 6 for a radix number with too many digits. s is not released.
long double text_value(const rt_string* s);

// Nearest integer, ties to even. Out-of-range values give the most negative integer.
int32_t round_single(float x);
int32_t round_double(double x);
int64_t round_extended(long double x);
// As round_extended, but values above 2^63-1 wrap through the unsigned range (2^63 gives
// the bit pattern with only the top bit set).
int64_t round_to_integer(long double x);

}  // namespace orv
