// String functions: parts, trimming, case, repeated characters, search, in-place overwrite,
// ordering comparisons and the date and time texts. Program thread only.
#include "strings/string_functions.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/control_words.h"
#include "core/errors.h"

namespace orv {
namespace {

// A new temporary holding count bytes of s from offset; s is released if it is a temporary.
// The bytes are read after the new string is made, since making it may move s's bytes.
rt_string* copy_part(rt_string* s, int32_t offset, int32_t count) {
    rt_string* r = str_new_temp(static_cast<uint32_t>(count));
    if (count > 0) std::memcpy(r->data, s->data + offset, static_cast<size_t>(count));
    if (s->is_temp) str_free(s);
    return r;
}

// The part of s from offset for count bytes: s itself when that is all of s, s cut in place
// when it is a plain temporary, otherwise a copy.
rt_string* part_of(rt_string* s, int32_t offset, int32_t count) {
    if (offset == 0 && count == s->length) return s;
    if (is_plain_temp(s)) {
        s->data += offset;
        s->length = count;
        return s;
    }
    return copy_part(s, offset, count);
}

int32_t clamp_count(int32_t n, int32_t length) {
    return std::max(0, std::min(n, length));
}

// Applies change to every byte of a plain temporary in place, or of a new temporary copy.
template <typename Change>
rt_string* change_bytes(rt_string* s, Change change) {
    if (s->length == 0) return s;
    rt_string* r = is_plain_temp(s) ? s : copy_part(s, 0, s->length);
    for (int32_t i = 0; i < r->length; i++) r->data[i] = change(r->data[i]);
    return r;
}

int32_t compare_bytes(const rt_string* a, const rt_string* b) {
    int32_t common = std::min(a->length, b->length);
    int c = common > 0 ? std::memcmp(a->data, b->data, static_cast<size_t>(common)) : 0;
    if (c != 0) return c < 0 ? -1 : 1;
    return a->length < b->length ? -1 : (a->length > b->length ? 1 : 0);
}

int32_t truth(bool b) {
    return b ? -1 : 0;
}

// The current local time; raises error 5 when the clock or the conversion fails.
bool local_now(std::tm& t) {
    std::time_t now = std::time(nullptr);
    if (now == static_cast<std::time_t>(-1) || !localtime_r(&now, &t)) {
        signal_error(error_illegal_function_call);
        return false;
    }
    return true;
}

// A new temporary of exactly `length` bytes of the formatted text.
rt_string* clock_text(const char* text, size_t length) {
    rt_string* r = str_new_temp(static_cast<uint32_t>(length));
    std::memcpy(r->data, text, length);
    return r;
}

}  // namespace

rt_string* str_left(rt_string* s, int32_t n) {
    return part_of(s, 0, clamp_count(n, s->length));
}

rt_string* str_right(rt_string* s, int32_t n) {
    int32_t k = clamp_count(n, s->length);
    return part_of(s, s->length - k, k);
}

rt_string* str_mid(rt_string* s, int32_t start, int32_t length, int32_t length_given) {
    int64_t first = start;  // 64-bit: start + length must not wrap
    int64_t count;
    int64_t total = s->length;
    if (length_given) {
        int64_t len = length;
        if (first < 1) {
            len += first - 1;
            first = 1;
        }
        if (len < 1 || first > total) {
            first = 1;
            count = 0;
        } else {
            count = std::min(len, total - first + 1);
        }
    } else {
        first = std::max<int64_t>(first, 1);
        count = total - first + 1;
        if (count <= 0) {
            first = 1;
            count = 0;
        }
    }
    return part_of(s, static_cast<int32_t>(first - 1), static_cast<int32_t>(count));
}

rt_string* str_ltrim(rt_string* s) {
    int32_t spaces = 0;
    while (spaces < s->length && s->data[spaces] == ' ') spaces++;
    if (spaces == 0) return s;
    return part_of(s, spaces, s->length - spaces);
}

rt_string* str_rtrim(rt_string* s) {
    int32_t kept = s->length;
    while (kept > 0 && s->data[kept - 1] == ' ') kept--;
    return part_of(s, 0, kept);
}

rt_string* str_ucase(rt_string* s) {
    return change_bytes(
        s, [](uint8_t c) { return static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 32 : c); });
}

rt_string* str_lcase(rt_string* s) {
    return change_bytes(
        s, [](uint8_t c) { return static_cast<uint8_t>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
}

rt_string* str_chr(uint32_t code) {
    if (code > 255) {
        signal_error(error_illegal_function_call);
        return str_new_temp(0);
    }
    rt_string* r = str_new_temp(1);
    r->data[0] = static_cast<uint8_t>(code);
    return r;
}

rt_string* str_fill(int32_t n, int32_t byte) {
    int32_t count = std::max(n, 0);
    rt_string* r = str_new_temp(static_cast<uint32_t>(count));
    if (count > 0) std::memset(r->data, byte & 0xFF, static_cast<size_t>(count));
    return r;
}

rt_string* str_space(int32_t n) {
    return str_fill(n, ' ');
}

rt_string* date_text() {
    std::tm t{};
    return local_now(t) ? strings_detail::date_text_of(t) : str_new_temp(0);
}

rt_string* time_text() {
    std::tm t{};
    return local_now(t) ? strings_detail::time_text_of(t) : str_new_temp(0);
}

namespace strings_detail {

rt_string* date_text_of(const std::tm& t) {
    char text[48];  // wide enough for any int fields; the year keeps its last four digits
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", t.tm_mon + 1, t.tm_mday,
                  (t.tm_year + 1900) % 10000);
    return clock_text(text, 10);
}

rt_string* time_text_of(const std::tm& t) {
    char text[48];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
    return clock_text(text, 8);
}

}  // namespace strings_detail

int32_t str_instr(int32_t start, const rt_string* s, const rt_string* sub, int32_t start_given) {
    int64_t l = s->length;
    int64_t m = sub->length;
    if (l == 0) return 0;
    int64_t from = start_given ? start : 1;
    if (from <= 0) {
        if (m == 0 || m > l) return 0;
        from = 1;
    }
    if (from > l) return 0;
    if (m == 0) return static_cast<int32_t>(from);
    for (int64_t i = from - 1; i + m <= l; i++) {
        const void* hit =
            std::memchr(s->data + i, sub->data[0], static_cast<size_t>(l - m - i + 1));
        if (!hit) return 0;
        i = static_cast<const uint8_t*>(hit) - s->data;
        if (std::memcmp(s->data + i, sub->data, static_cast<size_t>(m)) == 0)
            return static_cast<int32_t>(i + 1);
    }
    return 0;
}

int32_t str_instr_rev(int32_t start, const rt_string* s, const rt_string* sub,
                      int32_t start_given) {
    int64_t l = s->length;
    int64_t m = sub->length;
    int64_t from = start_given ? start : l;
    if (l == 0 || from <= 0) return 0;
    from = std::min(from, l);
    if (m == 0) return static_cast<int32_t>(from);
    for (int64_t i = std::min(from, l - m + 1); i >= 1; i--) {
        if (std::memcmp(s->data + i - 1, sub->data, static_cast<size_t>(m)) == 0)
            return static_cast<int32_t>(i);
    }
    return 0;
}

void str_mid_assign(rt_string* d, int32_t start, int32_t length, const rt_string* s,
                    int32_t length_given) {
    // A read-only destination (constant text) is never written: it may lie in read-only memory.
    if (error_pending() || d == str_shared_empty() || d->is_readonly) return;
    int64_t len = length_given ? length : s->length;
    int64_t first = start;
    int64_t skip = 0;
    if (first <= 0) {
        skip = 1 - first;
        len = first + len - 1;
        first = 1;
        if (len <= 0) return;
    } else if (len <= 0) {
        return;
    }
    if (first > d->length) return;
    len = std::min(len, d->length - first + 1);
    if (s->length <= skip) return;
    int64_t count = std::min(s->length - skip, len);
    uint8_t* to = d->data + first - 1;
    const uint8_t* from = s->data + skip;
    if (to != from) std::memmove(to, from, static_cast<size_t>(count));
}

int32_t str_asc(const rt_string* s, int32_t position, int32_t position_given) {
    int32_t at = position_given ? position : 1;
    if (s->length == 0 || at < 1 || at > s->length) {
        signal_error(error_illegal_function_call);
        return 0;
    }
    return s->data[at - 1];
}

int32_t str_less(const rt_string* a, const rt_string* b) {
    return truth(compare_bytes(a, b) < 0);
}
int32_t str_greater(const rt_string* a, const rt_string* b) {
    return truth(compare_bytes(a, b) > 0);
}
int32_t str_less_equal(const rt_string* a, const rt_string* b) {
    return truth(compare_bytes(a, b) <= 0);
}
int32_t str_greater_equal(const rt_string* a, const rt_string* b) {
    return truth(compare_bytes(a, b) >= 0);
}

int32_t str_compare_nocase(const rt_string* a, const rt_string* b) {
    int32_t common = std::min(a->length, b->length);
    for (int32_t i = 0; i < common; i++) {
        int ca = a->data[i] >= 'A' && a->data[i] <= 'Z' ? a->data[i] + 32 : a->data[i];
        int cb = b->data[i] >= 'A' && b->data[i] <= 'Z' ? b->data[i] + 32 : b->data[i];
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return a->length < b->length ? -1 : (a->length > b->length ? 1 : 0);
}

}  // namespace orv
