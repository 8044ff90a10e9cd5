// Descriptor blocks and the free-descriptor stack, the main and legacy string pools with their
// ordered lists and compaction, and the temporary list. Program thread only: nothing is locked.
#include "strings/string_pools.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/errors.h"
#include "core/process.h"

namespace orv::strings_detail {
namespace {

constexpr uint32_t descriptor_block_size = 65536;
constexpr uint32_t initial_free_capacity = 65536;
constexpr uint32_t initial_list_capacity = 65535;
constexpr size_t initial_arena_size = 1048576;
constexpr uint32_t legacy_pool_start_limit = 65536;
constexpr uint32_t legacy_pool_limit_after_start = 65528;
// Compaction leaves gaps this small in place: moving bytes costs more than the space is worth.
constexpr size_t keep_gap = 32;

struct descriptor_store {
    std::vector<rt_string*> blocks;  // every block, kept only so a reset can free them
    uint32_t next_in_block = descriptor_block_size;
    rt_string** free_stack = nullptr;
    uint32_t free_count = 0;
    uint32_t free_capacity = 0;
};

descriptor_store descriptors;
string_pool main_arena{};
string_pool legacy_area{};
temp_list temporaries{};

template <typename T>
T* allocate_zeroed(size_t count, critical_error n) {
    // NOLINTNEXTLINE(bugprone-sizeof-expression): T is also a pointer (lists of strings).
    void* p = std::calloc(count, sizeof(T));
    if (!p) out_of_memory(n);
    return static_cast<T*>(p);
}

// Clears a block page by page, writing only the pages that hold something: a page of static
// storage never written since load reads as zero without taking memory, and stays so.
void clear_written_pages(uint8_t* block, size_t size) {
    constexpr size_t page = 4096;
    for (size_t at = 0; at < size; at += page) {
        const size_t n = std::min(page, size - at);
        uint8_t* p = block + at;
        if (std::any_of(p, p + n, [](uint8_t b) { return b != 0; })) std::memset(p, 0, n);
    }
}

void init_list(pool_list& l, critical_error n) {
    std::free(l.entries);
    l.capacity = initial_list_capacity;
    l.entries = allocate_zeroed<rt_string*>(l.capacity + 1, n);
    l.count = 0;
    l.exhausted = n;
}

void grow_list(pool_list& l) {
    uint64_t capacity = uint64_t{l.capacity} * 2;
    if (capacity + 1 > UINT32_MAX) out_of_memory(l.exhausted);
    // NOLINTNEXTLINE(bugprone-sizeof-expression): the elements are pointers.
    void* p = std::realloc(l.entries, (capacity + 1) * sizeof(rt_string*));
    if (!p) out_of_memory(l.exhausted);
    l.entries = static_cast<rt_string**>(p);
    l.capacity = static_cast<uint32_t>(capacity);
}

void compact_list(pool_list& l) {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < l.count; i++) {
        rt_string* s = l.entries[i];
        if (s == hole()) continue;
        s->pool_index = kept;
        l.entries[kept++] = s;
    }
    l.count = kept;
    if (l.count >= l.capacity / 2) grow_list(l);
}

// Moves every live string down over the gaps before it; gaps of keep_gap bytes or less stay.
void compact_main_bytes(string_pool& p) {
    uint8_t* dest = p.base;
    for (uint32_t i = 0; i < p.list.count; i++) {
        rt_string* s = p.list.entries[i];
        if (s == hole()) continue;
        if (s->data > dest + keep_gap) {
            if (s->length > 0) std::memmove(dest, s->data, static_cast<size_t>(s->length));
            s->data = dest;
        }
        dest = s->data + s->length;
    }
    p.used = static_cast<size_t>(dest - p.base);
}

void grow_main_arena(string_pool& p, size_t r) {
    size_t capacity = r + 2 * p.capacity;
    uintptr_t old_base = reinterpret_cast<uintptr_t>(p.base);
    void* grown = std::realloc(p.base, capacity);
    if (!grown) out_of_memory(main_arena_exhausted);
    p.base = static_cast<uint8_t*>(grown);
    p.capacity = capacity;
    // Offsets are taken from the old addresses as integers: the old block no longer exists.
    for (uint32_t i = 0; i < p.list.count; i++) {
        rt_string* s = p.list.entries[i];
        if (s == hole()) continue;
        s->data = p.base + (reinterpret_cast<uintptr_t>(s->data) - old_base);
    }
}

// The legacy pool is small: every live string slides down, and there is no growing.
void compact_legacy_bytes(string_pool& p, size_t r) {
    uint8_t* dest = p.base;
    for (uint32_t i = 0; i < p.list.count; i++) {
        rt_string* s = p.list.entries[i];
        if (s == hole()) continue;
        if (s->data != dest && s->length > 0)
            std::memmove(dest, s->data, static_cast<size_t>(s->length));
        s->data = dest;
        dest += s->length;
        write_legacy_descriptor(s);
    }
    p.used = static_cast<size_t>(dest - p.base);
    if (p.used + r > p.capacity) out_of_memory(legacy_bytes_exhausted);
}

void store_u16(uint8_t* at, uint16_t v) {
    std::memcpy(at, &v, sizeof v);
}

}  // namespace

[[noreturn]] void out_of_memory(critical_error n) {
    signal_error(n);
    // signal_error ends the process for these numbers; this only guards against it returning.
    terminate_process(0);
}

string_pool& main_pool() {
    return main_arena;
}
string_pool& legacy_pool() {
    return legacy_area;
}
temp_list& temps() {
    return temporaries;
}
string_pool& pool_of(const rt_string* s) {
    return s->in_legacy_pool ? legacy_area : main_arena;
}

rt_string* take_descriptor() {
    descriptor_store& d = descriptors;
    if (d.free_count > 0) {
        rt_string* s = d.free_stack[--d.free_count];
        std::memset(static_cast<void*>(s), 0, sizeof *s);
        return s;
    }
    if (d.next_in_block == descriptor_block_size) {
        d.blocks.push_back(
            allocate_zeroed<rt_string>(descriptor_block_size, descriptors_exhausted));
        d.next_in_block = 0;
    }
    return &d.blocks.back()[d.next_in_block++];
}

void give_back_descriptor(rt_string* s) {
    descriptor_store& d = descriptors;
    if (d.free_count == d.free_capacity) {
        uint64_t capacity = uint64_t{d.free_capacity} * 2;
        if (capacity > UINT32_MAX) out_of_memory(descriptors_exhausted);
        // NOLINTNEXTLINE(bugprone-sizeof-expression): the elements are pointers.
        void* p = std::realloc(d.free_stack, capacity * sizeof(rt_string*));
        if (!p) out_of_memory(descriptors_exhausted);
        d.free_stack = static_cast<rt_string**>(p);
        d.free_capacity = static_cast<uint32_t>(capacity);
    }
    d.free_stack[d.free_count++] = s;
}

void list_append(string_pool& p, rt_string* s) {
    pool_list& l = p.list;
    if (l.capacity < l.count) compact_list(l);  // entries hold capacity + 1
    s->pool_index = l.count;
    l.entries[l.count++] = s;
}

uint32_t next_live_entry(const pool_list& l, uint32_t i, const rt_string* skip) {
    for (uint32_t j = i + 1; j < l.count; j++) {
        if (l.entries[j] != hole() && l.entries[j] != skip) return j;
    }
    return l.count;
}

void compact_pool(string_pool& p, size_t r) {
    if (p.legacy) {
        compact_legacy_bytes(p, r);
        return;
    }
    compact_main_bytes(p);
    if (r + 2 * p.used + keep_gap >= p.capacity) grow_main_arena(p, r);
}

void temp_append(rt_string* s) {
    temp_list& t = temporaries;
    if (t.capacity < t.count) {  // entries hold capacity + 1
        uint64_t capacity = uint64_t{t.capacity} * 2;
        if (capacity + 1 > UINT32_MAX) out_of_memory(temp_list_exhausted);
        // NOLINTNEXTLINE(bugprone-sizeof-expression): the elements are pointers.
        void* p = std::realloc(t.entries, (capacity + 1) * sizeof(rt_string*));
        if (!p) out_of_memory(temp_list_exhausted);
        t.entries = static_cast<rt_string**>(p);
        t.capacity = static_cast<uint32_t>(capacity);
    }
    s->temp_index = t.count;
    s->is_temp = 1;
    t.entries[t.count++] = s;
}

void temp_release_slot(uint32_t i, bool whole_run) {
    temp_list& t = temporaries;
    t.entries[i] = hole();
    if (whole_run) {
        // Slot 0 holds null, never a hole, so this stops there.
        while (t.count > 1 && t.entries[t.count - 1] == hole()) t.count--;
    } else if (i + 1 == t.count) {
        t.count--;
    }
}

void write_legacy_descriptor(rt_string* s) {
    if (!s->legacy_descriptor) return;
    store_u16(s->legacy_descriptor, static_cast<uint16_t>(s->length));
    store_u16(s->legacy_descriptor + 2, static_cast<uint16_t>(s->data - legacy_area.base));
}

void carve_legacy_descriptor(rt_string* s, critical_error n) {
    string_pool& p = legacy_area;
    // Holes left by released strings may still make room; the bytes never run out here (r = 0).
    if (p.capacity < p.used + 4) compact_legacy_bytes(p, 0);
    if (p.capacity < p.used + 4) out_of_memory(n);
    p.capacity -= 4;
    s->legacy_descriptor = p.base + p.capacity;
    s->legacy_descriptor_offset = static_cast<uint16_t>(p.capacity);
    write_legacy_descriptor(s);
}

rt_string* legacy_new(uint32_t n, str_lifetime lifetime) {
    string_pool& p = legacy_area;
    // Room for the bytes only: a lasting string's descriptor is carved afterwards, so that running
    // out of descriptor room is told apart from running out of bytes.
    if (p.capacity < p.used + n) compact_pool(p, n);
    rt_string* s = take_descriptor();
    s->length = static_cast<int32_t>(n);
    s->data = p.base + p.used;
    s->in_legacy_pool = 1;
    p.used += n;
    list_append(p, s);
    if (lifetime == str_lifetime::temporary) {
        temp_append(s);
    } else {
        carve_legacy_descriptor(s, legacy_descriptors_exhausted);
    }
    return s;
}

void reset_pools() {
    descriptor_store& d = descriptors;
    for (rt_string* block : d.blocks) std::free(block);
    d.blocks.clear();
    d.next_in_block = descriptor_block_size;
    std::free(d.free_stack);
    d.free_capacity = initial_free_capacity;
    d.free_stack = allocate_zeroed<rt_string*>(d.free_capacity, descriptors_exhausted);
    d.free_count = 0;

    init_list(main_arena.list, main_list_exhausted);
    std::free(main_arena.base);
    main_arena.capacity = initial_arena_size;
    main_arena.base = allocate_zeroed<uint8_t>(main_arena.capacity, main_arena_exhausted);
    main_arena.used = 0;
    main_arena.legacy = false;

    std::free(temporaries.entries);
    temporaries.capacity = initial_list_capacity;
    temporaries.entries =
        allocate_zeroed<rt_string*>(temporaries.capacity + 1, temp_list_exhausted);
    temporaries.count = 1;

    clear_written_pages(low_memory(), low_memory_size);
    init_list(legacy_area.list, legacy_list_exhausted);
    legacy_area.base = low_memory() + legacy_pool_offset;
    legacy_area.capacity = legacy_pool_start_limit;
    legacy_area.used = 0;
    legacy_area.legacy = true;
    // The 8 bytes at the lowered limit stay zero (the clearing above covered them).
    legacy_area.capacity = legacy_pool_limit_after_start;
    std::memset(legacy_area.base + legacy_area.capacity, 0, 8);
}

}  // namespace orv::strings_detail
