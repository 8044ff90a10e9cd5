// The keyboard's shared buffers: the key-hit ring, the held-key list, the legacy key buffer in the
// emulated low memory and the scan-code log. The window thread writes them (the *_add, *_push and
// *_remove calls); the program thread reads them. No lock: single-writer rings and a sequence word.
// A key hit or keystroke queued wakes the program thread's rest (program_thread_wake).
#pragma once

#include <cstdint>

namespace orv {

// ---- Key-hit ring: 8,192 entries of (keypad flag << 32) | code; holds at most 8,191 ----------
inline constexpr uint32_t key_hit_capacity = 8192;
void key_hits_reset();                                  // start-up only
void key_hits_push(int32_t code, int32_t keypad_flag);  // window thread; drops the oldest when full
bool key_hits_pop(uint64_t& entry);                     // program thread
void key_hits_clear();                                  // program thread: drops every entry
bool key_hits_waiting();                                // program thread: an entry is queued

// ---- Held-key list: codes in the order they were pressed, no duplicates ----------------------
inline constexpr int32_t held_keys_capacity = 1024;  // more than the distinct codes that exist
void held_keys_reset();                              // start-up only
bool held_keys_add(int32_t code);       // window thread; false when it was already held
bool held_keys_remove(int32_t code);    // window thread; false when it was not held
bool held_keys_contains(int32_t code);  // any thread (a consistent snapshot)

// ---- Legacy key buffer: 16 two-byte slots at low memory 0x41E, head 0x41A, tail 0x41C -------
inline constexpr uint32_t legacy_head_offset = 0x41A;
inline constexpr uint32_t legacy_tail_offset = 0x41C;
inline constexpr uint8_t legacy_first_slot = 30;  // relative to 0x400
inline constexpr uint8_t legacy_last_slot = 60;
void legacy_keys_reset();                                 // start-up only: head = tail = 30
bool legacy_keys_push(uint8_t character, uint8_t scan);   // window thread; false when full
bool legacy_keys_pop(uint8_t& character, uint8_t& scan);  // program thread
void legacy_keys_clear();                                 // program thread
bool legacy_keys_waiting();                               // program thread: a keystroke is queued

// ---- Shift-state bytes (low memory 0x417 and 0x418) -------------------------------------------
void shift_state_store(uint8_t byte_417, uint8_t byte_418);  // window thread

// ---- Scan-code log: the last 256 make and break codes -----------------------------------------
void scan_log_reset();               // start-up only
void scan_log_append(uint8_t code);  // window thread; skipped when equal to the last logged byte
void scan_log_clear();               // program thread
int32_t scan_log_size();             // any thread
int32_t scan_log_last();             // any thread; -1 when empty

}  // namespace orv
