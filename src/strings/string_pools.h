// Internal to the strings library: descriptor storage, the two string pools, the temporary list
// and their compaction, shared by the files of src/strings. Program thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "strings/rt_string.h"

namespace orv::strings_detail {

// A released slot in a pool list or the temporary list holds the all-ones pointer.
inline rt_string* hole() {
    return reinterpret_cast<rt_string*>(~uintptr_t{0});
}

// The critical error numbers of the string structures (title "Critical Error #" n-500).
enum critical_error : int32_t {
    working_memory_exhausted = 504,
    descriptors_exhausted = 508,
    legacy_list_exhausted = 509,
    main_list_exhausted = 510,
    temp_list_exhausted = 511,
    main_arena_exhausted = 512,
    legacy_bytes_exhausted = 513,
    legacy_descriptors_exhausted = 514,
    legacy_view_exhausted = 515,
};

// Shows the critical error and ends the process; never returns.
[[noreturn]] void out_of_memory(critical_error n);

// Descriptor pointers in ascending order of data address; holds capacity + 1 entries.
struct pool_list {
    rt_string** entries;
    uint32_t count;
    uint32_t capacity;
    critical_error exhausted;
};

// An arena of bytes plus its list. For the legacy pool the capacity is the current limit.
struct string_pool {
    uint8_t* base;
    size_t capacity;
    size_t used;
    pool_list list;
    bool legacy;
};

struct temp_list {
    rt_string** entries;  // capacity + 1 entries; slot 0 is a permanent null
    uint32_t count;
    uint32_t capacity;
};

string_pool& main_pool();
string_pool& legacy_pool();
temp_list& temps();
string_pool& pool_of(const rt_string* s);

rt_string* take_descriptor();
void give_back_descriptor(rt_string* s);

// Appends s to its pool's list (compacting or growing the list first when it is full).
void list_append(string_pool& p, rt_string* s);
// Index of the next live entry after slot i, skipping `skip`; count when there is none.
uint32_t next_live_entry(const pool_list& l, uint32_t i, const rt_string* skip);
// Makes room for r more bytes after the used mark: compacts, and grows the main arena if needed.
void compact_pool(string_pool& p, size_t r);

void temp_append(rt_string* s);
// Turns slot i of the temporary list into a hole; drops the count past holes at the top when
// whole_run is set, otherwise by one when i was the top slot.
void temp_release_slot(uint32_t i, bool whole_run);

// Rewrites s's 4-byte legacy descriptor (16-bit length, 16-bit offset) after a change.
void write_legacy_descriptor(rt_string* s);
// Carves a legacy descriptor below the limit for s; critical error `n` when it would meet the
// used bytes.
void carve_legacy_descriptor(rt_string* s, critical_error n);
// A new legacy-pool string of n bytes (start-up strings and console use).
rt_string* legacy_new(uint32_t n, str_lifetime lifetime);

void reset_pools();
void reset_working_memory();

}  // namespace orv::strings_detail
