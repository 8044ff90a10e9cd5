// Runtime strings: counted byte strings whose bytes live in the runtime's own pools, the
// temporary list released after every statement, the procedures' working memory, and the
// emulated low memory that holds the legacy pool. Program thread only (see low_memory below).
#pragma once

#include <cstddef>
#include <cstdint>

namespace orv {

// One descriptor per string. The fields keep this order; descriptors live in zero-filled blocks.
struct rt_string {
    uint8_t* data;                      // first byte; may point into the middle of a reservation
    int32_t length;                     // bytes, 0 or more
    uint8_t in_legacy_pool;             // bytes live in the legacy pool (low memory)
    uint8_t* legacy_descriptor;         // 4-byte descriptor (length, offset) in low memory, or null
    uint16_t legacy_descriptor_offset;  // that descriptor's offset from the legacy pool base
    uint32_t pool_index;                // slot in its pool's list
    uint8_t is_temp;                    // a temporary
    uint32_t temp_index;                // slot in the temporary list; 0 = not in the list
    uint8_t is_fixed;                   // fixed-length view of a buffer it does not own
    uint8_t is_readonly;                // bytes not owned (constant text): never freed or changed
    void* field_link;                   // file record field binding; null for application strings
};

// A temporary that the string functions may cut down or change in place.
inline bool is_plain_temp(const rt_string* s) {
    return s->is_temp && !s->is_fixed && !s->is_readonly && !s->in_legacy_pool;
}

// ---- Start-up -------------------------------------------------------------------------------
// Allocates the descriptor block, lists, main arena and first working-memory block, zeroes the
// low memory, sets the legacy pool limit to 65,528 and makes the two permanent legacy strings.
// Called once by main before any other thread starts. Calling it again resets everything
// (the unit tests do this; earlier strings become invalid).
void strings_init();

// ---- Making and releasing strings -------------------------------------------------------------
enum class str_lifetime : uint8_t { permanent = 0, temporary = 1 };

rt_string* str_new(uint32_t n, str_lifetime lifetime);  // n uninitialised main-pool bytes
rt_string* str_new_permanent(uint32_t n);
rt_string* str_new_temp(uint32_t n);  // the workhorse for every function result
// Temporary read-only view of constant text (no copy); the text must outlive the statement.
rt_string* str_new_text(const void* text, uint32_t length);
rt_string* str_new_cstring(const char* text);  // null gives an empty view
// Permanent fixed-length string over a buffer the caller owns; its length never changes.
rt_string* str_new_fixed(void* buffer, uint32_t length);
rt_string* str_make_temp(rt_string* s);  // enters s in the temporary list (procedure results)

rt_string* str_assign(rt_string* d, rt_string* s);  // releases s when it is a temporary
rt_string* str_concat(rt_string* a, rt_string* b);  // releases temporary operands it copied
void str_free(rt_string* s);

int32_t str_equal(const rt_string* a, const rt_string* b);      // -1 equal, 0 not
int32_t str_not_equal(const rt_string* a, const rt_string* b);  // 0 equal, -1 not

// The two permanent legacy strings made at start-up.
rt_string* str_shared_empty();  // console output uses it; str_mid_assign never writes it
rt_string* str_single_space();

// ---- Statement-end release --------------------------------------------------------------------
// The temporary mark: a procedure saves str_temp_mark() on entry, and after every statement the
// program calls str_release_temps(mark), which frees the newer temporaries, newest first.
uint32_t str_temp_mark();
void str_release_temps(uint32_t mark);

// ---- Working memory for procedures' locals ----------------------------------------------------
void* local_alloc(uint32_t n);  // n rounded up to a multiple of 8
void* local_top();              // the top to save at procedure entry
void local_release(void* saved_top);

// The legacy pool limit, saved at procedure entry and restored at exit (which gives back
// legacy descriptors carved inside the procedure).
uint32_t legacy_pool_limit();
void set_legacy_pool_limit(uint32_t limit);

// ---- Emulated low memory ----------------------------------------------------------------------
// A zero-filled block standing for a 16-bit machine's memory. The legacy string pool lives at
// legacy_pool_offset; the keyboard's legacy key buffer and the frame thread's tick counter live
// here too. The block is 64-byte aligned and valid before strings_init. Bytes in it that more
// than one thread touches must be read and written only through std::atomic_ref (with release
// on publish, acquire on read) by the subsystems that own them; the strings code never touches
// bytes outside the legacy pool.
inline constexpr size_t low_memory_size = 1114099;
inline constexpr size_t legacy_pool_offset = 1280;
uint8_t* low_memory();

}  // namespace orv

// The string functions and number texts, so that one include serves every caller.
#include "strings/number_text.h"
#include "strings/string_functions.h"
