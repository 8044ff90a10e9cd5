// Number texts: single and double precision values in the console's own short form, and the
// integer texts. Program thread only (the exponent form is assembled in one static buffer).
#include "strings/number_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace orv {
namespace {

// Layout of a "% .<p>E" text once its exponent is three digits wide.
struct exponent_text {
    char text[64];
    int fraction_digits;  // digits after the point
    int exponent_at;      // index of the exponent letter
};

// The one working buffer for the exponent form; the program thread is its only user.
exponent_text working;

// Writes x with "% .<digits>E" and widens a two-digit exponent to three digits.
void write_exponent_form(exponent_text& e, double x, int digits) {
    int n = std::snprintf(e.text, sizeof e.text, "% .*E", digits, x);
    e.fraction_digits = digits;
    e.exponent_at = 3 + digits;
    if (n - (e.exponent_at + 2) == 2) {
        std::memmove(e.text + e.exponent_at + 3, e.text + e.exponent_at + 2, 3);  // digits and NUL
        e.text[e.exponent_at + 2] = '0';
    }
}

// Significant digits in use: 1 + the fraction digits up to the last non-zero one; 0 for zero.
int used_digits(const exponent_text& e) {
    int d = e.fraction_digits + 1;
    while (d > 1 && e.text[d + 1] == '0') d--;
    if (d == 1 && e.text[1] == '0') return 0;
    return d;
}

int exponent_value(const exponent_text& e) {
    int g = (e.text[e.exponent_at + 2] - '0') * 100 + (e.text[e.exponent_at + 3] - '0') * 10 +
            (e.text[e.exponent_at + 4] - '0');
    return e.text[e.exponent_at + 1] == '-' ? -g : g;
}

rt_string* text_result(const char* text, size_t length, uint32_t reserve) {
    rt_string* r = str_new_temp(reserve);
    std::memcpy(r->data, text, length);
    r->length = static_cast<int32_t>(length);
    return r;
}

rt_string* scientific(const exponent_text& e, int d, int g, char letter, uint32_t reserve) {
    char out[64];
    size_t n = 0;
    out[n++] = e.text[0];
    out[n++] = e.text[1];
    if (d > 1) {
        out[n++] = '.';
        std::memcpy(out + n, e.text + 3, static_cast<size_t>(d - 1));
        n += static_cast<size_t>(d - 1);
    }
    out[n++] = letter;
    out[n++] = e.text[e.exponent_at + 1];
    int first = (g > 99 || g < -99) ? 2 : 3;
    for (int i = first; i <= 4; i++) out[n++] = e.text[e.exponent_at + i];
    return text_result(out, n, reserve);
}

rt_string* fixed(double x, int decimals, uint32_t reserve) {
    char out[400];  // the widest fixed form is far shorter; snprintf bounds it anyway
    int n = std::snprintf(out, sizeof out, "% .*f", decimals, x);
    if (n < 0) n = 0;
    size_t length = std::min(static_cast<size_t>(n), sizeof out - 1);
    if (length > 1 && out[1] == '0') {  // " 0.5" is written " .5"
        std::memmove(out + 1, out + 2, length - 1);
        length--;
    }
    return text_result(out, std::min<size_t>(length, reserve), reserve);
}

// Infinities and NaN have no digits to place: they get a plain word.
rt_string* not_finite(double x, uint32_t reserve) {
    const char* word = std::isnan(x) ? " NAN" : (x < 0 ? "-INF" : " INF");
    return text_result(word, 4, reserve);
}

struct precision_rules {
    int digits;  // fraction digits of the exponent form
    int max_fixed_exponent;
    int min_fixed_drop;  // scientific when g - d is below this
    char letter;
    uint32_t reserve;
};

rt_string* number_text(double x, const precision_rules& rules, bool reround_on_nine) {
    if (!std::isfinite(x)) return not_finite(x, rules.reserve);
    exponent_text& e = working;
    write_exponent_form(e, x, rules.digits);
    if (reround_on_nine && e.text[2 + rules.digits] == '9') {
        // A trailing 9 is noise from the binary value: use one digit less, padded with a zero.
        write_exponent_form(e, x, rules.digits - 1);
        std::memmove(e.text + 3 + rules.digits, e.text + 2 + rules.digits, 6);
        e.text[2 + rules.digits] = '0';
        e.fraction_digits = rules.digits;
        e.exponent_at = 3 + rules.digits;
    }
    int d = used_digits(e);
    if (d == 0) return text_result(" 0", 2, rules.reserve);
    int g = exponent_value(e);
    if (g > rules.max_fixed_exponent || g - d < rules.min_fixed_drop) {
        return scientific(e, d, g, rules.letter, rules.reserve);
    }
    int decimals = d - g - 1;
    return fixed(x, decimals < 0 ? 0 : decimals, rules.reserve);
}

constexpr precision_rules single_rules{6, 6, -8, 'E', 16};
constexpr precision_rules double_rules{15, 15, -17, 'D', 32};

template <typename T>
rt_string* integer_text(const char* format, T v, uint32_t reserve) {
    char out[32];
    int n = std::snprintf(out, sizeof out, format, v);
    return text_result(out, static_cast<size_t>(n), reserve);
}

}  // namespace

rt_string* str_from_single(float x) {
    return number_text(x, single_rules, false);
}
rt_string* str_from_double(double x) {
    return number_text(x, double_rules, true);
}
rt_string* str_from_extended(long double x) {
    return str_from_double(static_cast<double>(x));
}

rt_string* str_from_int8(int8_t v) {
    return integer_text("% i", int{v}, 4);
}
rt_string* str_from_int16(int16_t v) {
    return integer_text("% i", int{v}, 6);
}
rt_string* str_from_int32(int32_t v) {
    return integer_text("% i", int{v}, 11);
}
rt_string* str_from_int64(int64_t v) {
    return integer_text("% lli", static_cast<long long>(v), 20);
}
rt_string* str_from_uint8(uint8_t v) {
    return integer_text(" %u", unsigned{v}, 4);
}
rt_string* str_from_uint16(uint16_t v) {
    return integer_text(" %u", unsigned{v}, 6);
}
rt_string* str_from_uint32(uint32_t v) {
    return integer_text(" %u", unsigned{v}, 11);
}
rt_string* str_from_uint64(uint64_t v) {
    return integer_text(" %llu", static_cast<unsigned long long>(v), 21);
}

}  // namespace orv
