// Making, assigning, joining, comparing and releasing runtime strings, and the statement-end
// release of temporaries. Program thread only.
#include "strings/rt_string.h"

#include <algorithm>
#include <cstring>

#include "strings/string_pools.h"

namespace orv {

using namespace strings_detail;

namespace {

// Every new main-pool string is followed by this much room to grow in place.
constexpr size_t slack = 32;

rt_string* shared_empty = nullptr;
rt_string* single_space = nullptr;

bool owns_pool_bytes(const rt_string* s) {
    return !s->is_fixed && !s->is_readonly;
}

void copy_bytes(uint8_t* to, const uint8_t* from, int32_t n) {
    if (n > 0 && to != from) std::memmove(to, from, static_cast<size_t>(n));
}

// Removes s's bytes from the main pool; the used mark falls back to the last live string so
// that releasing the newest string returns its space at once.
void release_main_bytes(rt_string* s) {
    string_pool& p = main_pool();
    pool_list& l = p.list;
    // A grow-in-place may have cut the list back past this slot already.
    if (s->pool_index < l.count && l.entries[s->pool_index] == s) l.entries[s->pool_index] = hole();
    while (l.count > 0 && l.entries[l.count - 1] == hole()) l.count--;
    if (l.count == 0) {
        p.used = 0;
        return;
    }
    const rt_string* last = l.entries[l.count - 1];
    size_t end = static_cast<size_t>(last->data + last->length - p.base) + slack;
    p.used = std::min(p.capacity, end);
}

void release_legacy_bytes(rt_string* s) {
    pool_list& l = legacy_pool().list;
    if (s->pool_index < l.count && l.entries[s->pool_index] == s) {
        l.entries[s->pool_index] = hole();
        if (s->pool_index + 1 == l.count) l.count--;
    }
}

// d takes over the bytes of the temporary s without copying; s's descriptor is recycled.
void take_over(rt_string* d, rt_string* s) {
    pool_list& l = pool_of(d).list;
    l.entries[d->pool_index] = hole();
    l.entries[s->pool_index] = d;
    d->pool_index = s->pool_index;
    if (s->temp_index != 0) temp_release_slot(s->temp_index, false);
    d->data = s->data;
    d->length = s->length;
    give_back_descriptor(s);
    write_legacy_descriptor(d);
}

// Gives d a fresh reservation of n bytes at the used mark (no slack) and copies s there.
void move_and_copy(rt_string* d, const rt_string* s, size_t n) {
    string_pool& p = pool_of(d);
    p.list.entries[d->pool_index] = hole();
    if (p.capacity < p.used + n) compact_pool(p, n);  // may move s's bytes: read s->data after
    list_append(p, d);
    d->data = p.base + p.used;
    p.used += n;
    copy_bytes(d->data, s->data, s->length);
    d->length = s->length;
}

// The last string of its pool grows in place while it stays inside the arena.
void grow_last(rt_string* d, const rt_string* s, size_t n) {
    string_pool& p = pool_of(d);
    if (static_cast<size_t>(d->data - p.base) + n <= p.capacity) {
        copy_bytes(d->data, s->data, s->length);
        d->length = s->length;
        p.used = static_cast<size_t>(d->data - p.base) + n;
        return;
    }
    move_and_copy(d, s, n);
}

void grow_and_copy(rt_string* d, const rt_string* s) {
    string_pool& p = pool_of(d);
    pool_list& l = p.list;
    size_t n = static_cast<size_t>(s->length);
    const rt_string* skip = s->is_temp ? s : nullptr;
    uint32_t next = next_live_entry(l, d->pool_index, skip);
    if (next == l.count) {
        l.count = d->pool_index + 1;  // only holes (and perhaps s) follow d
        grow_last(d, s, n);
    } else if (l.entries[next]->data >= d->data + n) {
        copy_bytes(d->data, s->data, s->length);  // the gap before the neighbour is large enough
        d->length = s->length;
    } else {
        move_and_copy(d, s, n);
    }
}

}  // namespace

rt_string* str_new(uint32_t n, str_lifetime lifetime) {
    if (n > INT32_MAX - slack) out_of_memory(main_arena_exhausted);
    string_pool& p = main_pool();
    if (p.capacity < p.used + n + slack) compact_pool(p, n + slack);
    rt_string* s = take_descriptor();
    s->length = static_cast<int32_t>(n);
    s->data = p.base + p.used;
    p.used += n + slack;
    list_append(p, s);
    if (lifetime == str_lifetime::temporary) temp_append(s);
    return s;
}

rt_string* str_new_permanent(uint32_t n) {
    return str_new(n, str_lifetime::permanent);
}
rt_string* str_new_temp(uint32_t n) {
    return str_new(n, str_lifetime::temporary);
}

rt_string* str_new_text(const void* text, uint32_t length) {
    rt_string* s = take_descriptor();
    // The view never writes through data: is_readonly guards every in-place change.
    s->data = static_cast<uint8_t*>(const_cast<void*>(text));
    s->length = static_cast<int32_t>(std::min<uint32_t>(length, INT32_MAX));
    s->is_readonly = 1;
    temp_append(s);
    return s;
}

rt_string* str_new_cstring(const char* text) {
    return str_new_text(text, text ? static_cast<uint32_t>(std::strlen(text)) : 0);
}

rt_string* str_new_fixed(void* buffer, uint32_t length) {
    rt_string* s = take_descriptor();
    s->data = static_cast<uint8_t*>(buffer);
    s->length = static_cast<int32_t>(std::min<uint32_t>(length, INT32_MAX));
    s->is_fixed = 1;
    uint8_t* low = low_memory();
    if (s->data >= low && s->data < low + low_memory_size) {
        carve_legacy_descriptor(s, legacy_view_exhausted);
    }
    return s;
}

rt_string* str_make_temp(rt_string* s) {
    if (s->temp_index == 0) temp_append(s);
    s->is_temp = 1;
    return s;
}

rt_string* str_assign(rt_string* d, rt_string* s) {
    if (d == s) return d;
    int32_t n = s->length;
    if (d->is_fixed) {
        int32_t count = std::min(d->length, n);
        copy_bytes(d->data, s->data, count);
        if (count < d->length)
            std::memset(d->data + count, ' ', static_cast<size_t>(d->length - count));
    } else if (s->is_temp && owns_pool_bytes(s) && s->in_legacy_pool == d->in_legacy_pool) {
        take_over(d, s);
        return d;
    } else if (d->length >= n) {
        copy_bytes(d->data, s->data, n);
        d->length = n;
    } else {
        grow_and_copy(d, s);
    }
    if (s->is_temp) str_free(s);
    write_legacy_descriptor(d);
    return d;
}

rt_string* str_concat(rt_string* a, rt_string* b) {
    if (b->length == 0) return a;
    if (a->length == 0) return b;
    int64_t total = int64_t{a->length} + b->length;
    if (total > INT32_MAX - static_cast<int64_t>(slack)) out_of_memory(main_arena_exhausted);
    rt_string* r = str_new_temp(static_cast<uint32_t>(total));
    // Making r may have compacted the arena: a's and b's data are read only now.
    std::memcpy(r->data, a->data, static_cast<size_t>(a->length));
    std::memcpy(r->data + a->length, b->data, static_cast<size_t>(b->length));
    if (a->is_temp) str_free(a);
    if (b->is_temp && b != a) str_free(b);
    return r;
}

void str_free(rt_string* s) {
    s->field_link = nullptr;  // no file record fields exist to unbind from
    if (s->temp_index != 0) temp_release_slot(s->temp_index, true);
    if (owns_pool_bytes(s)) {
        if (s->in_legacy_pool) {
            release_legacy_bytes(s);
        } else {
            release_main_bytes(s);
        }
    }
    give_back_descriptor(s);
}

int32_t str_equal(const rt_string* a, const rt_string* b) {
    if (a->length != b->length) return 0;
    if (a->length == 0 || a->data == b->data) return -1;
    return std::memcmp(a->data, b->data, static_cast<size_t>(a->length)) == 0 ? -1 : 0;
}

int32_t str_not_equal(const rt_string* a, const rt_string* b) {
    return str_equal(a, b) ? 0 : -1;
}

rt_string* str_shared_empty() {
    return shared_empty;
}
rt_string* str_single_space() {
    return single_space;
}

uint32_t str_temp_mark() {
    return temps().count;
}

void str_release_temps(uint32_t mark) {
    temp_list& t = temps();
    while (t.count > mark && t.count > 1) {
        uint32_t top = t.count - 1;
        rt_string* s = t.entries[top];
        if (s == hole()) {
            t.count = top;
            continue;
        }
        t.count = top;
        str_free(s);
    }
}

void strings_init() {
    reset_pools();
    reset_working_memory();
    shared_empty = legacy_new(0, str_lifetime::permanent);
    single_space = legacy_new(1, str_lifetime::permanent);
    single_space->data[0] = ' ';
    write_legacy_descriptor(single_space);
}

}  // namespace orv
