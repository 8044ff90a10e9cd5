// Reading a number from text: decimal digits with fraction and exponent (spaces and tabs
// ignored anywhere) and the &H, &B and &O radix forms. Program thread only.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/errors.h"
#include "strings/number_text.h"

namespace orv {
namespace {

// Extended precision holds about 19.3 decimal digits; the digits kept beyond that only make
// the text conversion's rounding more faithful. Both buffers stay well inside 256 bytes.
constexpr int max_kept_digits = 200;
constexpr int max_exact_digits = 18;
constexpr int max_exponent_digits = 18;

enum scan_state {
    at_start,
    integer_digits,
    fraction_digits,
    after_exponent_letter,
    exponent_digits
};

struct decimal_reading {
    char digits[256];  // collected mantissa digits, at most max_kept_digits of them
    int kept = 0;
    int64_t collected = 0;  // every collected digit, kept or dropped
    int64_t integer_positions = 0;
    uint64_t exact = 0;  // the integer digits while there are at most max_exact_digits
    int64_t exponent = 0;
    int exponent_digit_count = 0;
    bool negative = false;
    bool exponent_negative = false;
};

int radix_digit(uint8_t c, int base) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    return v < base ? v : -1;
}

int radix_of(uint8_t c) {
    switch (c) {
        case 'H':
        case 'h':
            return 16;
        case 'B':
        case 'b':
            return 2;
        case 'O':
        case 'o':
            return 8;
        default:
            return 0;
    }
}

// The digits after "&H", "&B" or "&O"; p points at the first of them.
long double radix_value(const uint8_t* p, const uint8_t* end, int base) {
    bool any = false;
    while (p < end && *p == '0') {
        p++;
        any = true;
    }
    int limit = base == 16 ? 16 : (base == 2 ? 64 : 21);
    if (base == 8 && p < end && *p == '1') limit = 22;  // 22 octal digits fit when the first is 1
    uint64_t bits = 0;
    int count = 0;
    for (; p < end; p++) {
        int v = radix_digit(*p, base);
        if (v < 0) break;
        any = true;
        if (++count > limit) {
            signal_error(error_overflow);
            return 0;
        }
        bits = bits * static_cast<uint64_t>(base) + static_cast<uint64_t>(v);
    }
    if (!any) return 0;
    return static_cast<long double>(static_cast<int64_t>(bits));
}

void collect_digit(decimal_reading& r, uint8_t c) {
    r.collected++;
    if (r.kept < max_kept_digits) r.digits[r.kept++] = static_cast<char>(c);
}

// Handles one digit in the current state; returns false when it ends the scan.
bool read_digit(decimal_reading& r, scan_state& state, uint8_t c) {
    if (state == at_start || state == integer_digits) {
        state = integer_digits;
        if (c == '0' && r.collected == 0) return true;
        collect_digit(r, c);
        r.integer_positions++;
        if (r.collected <= max_exact_digits) r.exact = r.exact * 10 + (c - '0');
        return true;
    }
    if (state == fraction_digits) {
        if (c == '0' && r.collected == 0) {
            r.integer_positions--;
        } else {
            collect_digit(r, c);
        }
        return true;
    }
    state = exponent_digits;
    if (c == '0' && r.exponent_digit_count == 0) return true;
    if (++r.exponent_digit_count > max_exponent_digits) return false;
    r.exponent = r.exponent * 10 + (c - '0');
    return true;
}

// Handles one non-digit byte; returns false when it ends the scan.
bool read_sign_or_mark(decimal_reading& r, scan_state& state, uint8_t c) {
    switch (c) {
        case '+':
        case '-':
            if (state == at_start) {
                r.negative = c == '-';
                state = integer_digits;
                return true;
            }
            if (state == after_exponent_letter) {
                r.exponent_negative = c == '-';
                state = exponent_digits;
                return true;
            }
            return false;
        case '.':
            if (state != at_start && state != integer_digits) return false;
            state = fraction_digits;
            return true;
        case 'E':
        case 'D':
        case 'e':
        case 'd':
            if (state > fraction_digits) return false;
            state = after_exponent_letter;
            return true;
        default:
            return false;
    }
}

long double decimal_value(const decimal_reading& r) {
    if (r.collected == 0) return 0;
    if (r.exponent == 0 && r.collected <= max_exact_digits && r.collected == r.integer_positions) {
        long double v = static_cast<long double>(r.exact);
        return r.negative ? -v : v;
    }
    long long e = r.exponent_negative ? r.integer_positions - 1 - r.exponent
                                      : r.exponent + r.integer_positions - 1;
    char text[256];
    int n = 0;
    if (r.negative) text[n++] = '-';
    text[n++] = r.digits[0];
    if (r.kept > 1) {
        text[n++] = '.';
        for (int i = 1; i < r.kept; i++) text[n++] = r.digits[i];
    }
    std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "E%lli", e);
    return std::strtold(text, nullptr);
}

}  // namespace

long double text_value(const rt_string* s) {
    const uint8_t* p = s->data;
    const uint8_t* end = s->data + s->length;
    decimal_reading r;
    scan_state state = at_start;
    for (; p < end; p++) {
        uint8_t c = *p;
        if (c < 9 || c > 101) break;
        if (c == 9 || c == ' ') continue;
        if (c == '&') {
            if (state != at_start) break;
            if (end - p < 3) return 0;
            int base = radix_of(p[1]);
            return base ? radix_value(p + 2, end, base) : 0;
        }
        bool go_on =
            (c >= '0' && c <= '9') ? read_digit(r, state, c) : read_sign_or_mark(r, state, c);
        if (!go_on) break;
    }
    return decimal_value(r);
}

}  // namespace orv
