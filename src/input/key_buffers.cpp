// The keyboard's single-writer buffers. The window thread is the only writer of every write index,
// of the held-key list and of the legacy tail; the program thread moves the read indices and the
// legacy head. Bytes in the emulated low memory are shared through std::atomic_ref.
#include "input/key_buffers.h"

#include <atomic>
#include <thread>

#include "core/wake_event.h"
#include "strings/rt_string.h"

namespace orv {

namespace {

// ---- Key-hit ring ----
// Entries: written by the window thread, read by the program thread.
std::atomic<uint64_t> key_hit_ring[key_hit_capacity];
// Write index: window thread writes (release), program thread reads (acquire).
std::atomic<uint32_t> key_hit_write{0};
// Read index: program thread advances it; the window thread also advances it to drop the oldest
// entry of a full ring, so both sides move it with compare-and-swap.
std::atomic<uint32_t> key_hit_read{0};

uint32_t next_hit(uint32_t i) {
    return (i + 1) % key_hit_capacity;
}

// ---- Held-key list ----
// Codes and count: written by the window thread, read by the program thread. held_sequence is odd
// while the window thread changes the list; a reader retries until it saw an unchanged even value.
// The writer's stores are releases and the reader's loads acquires, so a reader that saw any value
// of a change also sees the odd sequence that began it (no fences, which TSan cannot follow).
std::atomic<int32_t> held_codes[held_keys_capacity];
std::atomic<int32_t> held_count{0};
std::atomic<uint32_t> held_sequence{0};

// Window thread only: the list as it stands (no concurrent writer exists).
int32_t held_index(int32_t code) {
    int32_t n = held_count.load(std::memory_order_relaxed);
    for (int32_t i = 0; i < n; ++i) {
        if (held_codes[i].load(std::memory_order_relaxed) == code) return i;
    }
    return -1;
}

void begin_held_change() {
    held_sequence.fetch_add(1, std::memory_order_acq_rel);
}
void end_held_change() {
    held_sequence.fetch_add(1, std::memory_order_release);
}

// ---- Legacy buffer ----
std::atomic_ref<uint8_t> low_byte(uint32_t offset) {
    return std::atomic_ref<uint8_t>(low_memory()[offset]);
}
uint8_t next_legacy(uint8_t i) {
    return i >= legacy_last_slot ? legacy_first_slot : i + 2;
}

// ---- Scan-code log ----
// Bytes and the count of bytes ever written: window thread writes, program thread reads.
// scan_log_start (bytes ever written when last cleared) is written by the program thread.
std::atomic<uint8_t> scan_log[256];
std::atomic<uint32_t> scan_log_written{0};
std::atomic<uint32_t> scan_log_start{0};

}  // namespace

// ---- Key-hit ring ----

void key_hits_reset() {
    for (auto& e : key_hit_ring) e.store(0, std::memory_order_relaxed);
    key_hit_write.store(0, std::memory_order_relaxed);
    key_hit_read.store(0, std::memory_order_relaxed);
}

void key_hits_push(int32_t code, int32_t keypad_flag) {
    uint32_t w = key_hit_write.load(std::memory_order_relaxed);
    uint32_t r = key_hit_read.load(std::memory_order_acquire);
    // Full: drop the oldest entry. A failed exchange means the reader just took it.
    if (next_hit(w) == r)
        key_hit_read.compare_exchange_strong(r, next_hit(r), std::memory_order_acq_rel);
    uint64_t entry = (static_cast<uint64_t>(static_cast<uint32_t>(keypad_flag)) << 32) |
                     static_cast<uint32_t>(code);
    key_hit_ring[w].store(entry, std::memory_order_relaxed);
    key_hit_write.store(next_hit(w), std::memory_order_release);
    program_thread_wake.signal();  // after the entry is published: the woken reader finds it
}

bool key_hits_waiting() {
    return key_hit_read.load(std::memory_order_acquire) !=
           key_hit_write.load(std::memory_order_acquire);
}

bool key_hits_pop(uint64_t& entry) {
    uint32_t r = key_hit_read.load(std::memory_order_acquire);
    for (;;) {
        if (r == key_hit_write.load(std::memory_order_acquire)) return false;
        entry = key_hit_ring[r].load(std::memory_order_relaxed);
        // Fails only when the writer dropped this entry meanwhile; r then holds the new oldest.
        if (key_hit_read.compare_exchange_weak(r, next_hit(r), std::memory_order_acq_rel))
            return true;
    }
}

void key_hits_clear() {
    uint32_t r = key_hit_read.load(std::memory_order_acquire);
    while (!key_hit_read.compare_exchange_weak(r, key_hit_write.load(std::memory_order_acquire),
                                               std::memory_order_acq_rel)) {
    }
}

// ---- Held-key list ----

void held_keys_reset() {
    held_count.store(0, std::memory_order_relaxed);
    held_sequence.store(0, std::memory_order_relaxed);
}

bool held_keys_add(int32_t code) {
    if (held_index(code) >= 0) return false;
    int32_t n = held_count.load(std::memory_order_relaxed);
    if (n >= held_keys_capacity) return false;  // cannot happen: fewer distinct codes exist
    begin_held_change();
    held_codes[n].store(code, std::memory_order_release);
    held_count.store(n + 1, std::memory_order_release);
    end_held_change();
    return true;
}

bool held_keys_remove(int32_t code) {
    int32_t i = held_index(code);
    if (i < 0) return false;
    int32_t n = held_count.load(std::memory_order_relaxed);
    begin_held_change();
    for (int32_t j = i; j + 1 < n; ++j) {
        held_codes[j].store(held_codes[j + 1].load(std::memory_order_relaxed),
                            std::memory_order_release);
    }
    held_count.store(n - 1, std::memory_order_release);
    end_held_change();
    return true;
}

bool held_keys_contains(int32_t code) {
    for (;;) {
        uint32_t before = held_sequence.load(std::memory_order_acquire);
        if (before & 1) {
            std::this_thread::yield();
            continue;
        }
        bool found = false;
        int32_t n = held_count.load(std::memory_order_acquire);
        for (int32_t i = 0; i < n && i < held_keys_capacity; ++i) {
            if (held_codes[i].load(std::memory_order_acquire) == code) found = true;
        }
        if (held_sequence.load(std::memory_order_acquire) == before) return found;
    }
}

// ---- Legacy key buffer ----

void legacy_keys_reset() {
    low_byte(legacy_head_offset).store(legacy_first_slot, std::memory_order_relaxed);
    low_byte(legacy_tail_offset).store(legacy_first_slot, std::memory_order_relaxed);
}

bool legacy_keys_push(uint8_t character, uint8_t scan) {
    uint8_t tail = low_byte(legacy_tail_offset).load(std::memory_order_relaxed);
    uint8_t next = next_legacy(tail);
    if (next == low_byte(legacy_head_offset).load(std::memory_order_acquire)) return false;
    low_byte(0x400 + tail).store(character, std::memory_order_relaxed);
    low_byte(0x400 + tail + 1).store(scan, std::memory_order_relaxed);
    low_byte(legacy_tail_offset).store(next, std::memory_order_release);
    program_thread_wake.signal();
    return true;
}

bool legacy_keys_waiting() {
    return low_byte(legacy_head_offset).load(std::memory_order_relaxed) !=
           low_byte(legacy_tail_offset).load(std::memory_order_acquire);
}

bool legacy_keys_pop(uint8_t& character, uint8_t& scan) {
    uint8_t head = low_byte(legacy_head_offset).load(std::memory_order_relaxed);
    if (head == low_byte(legacy_tail_offset).load(std::memory_order_acquire)) return false;
    // A byte value outside 30..60 (a program poked the memory) is put back in range.
    if (head < legacy_first_slot || head > legacy_last_slot || (head & 1)) head = legacy_first_slot;
    character = low_byte(0x400 + head).load(std::memory_order_relaxed);
    scan = low_byte(0x400 + head + 1).load(std::memory_order_relaxed);
    low_byte(legacy_head_offset).store(next_legacy(head), std::memory_order_release);
    return true;
}

// The reader empties the buffer by catching its head up with the tail, so that it never writes
// the word the window thread owns.
void legacy_keys_clear() {
    uint8_t tail = low_byte(legacy_tail_offset).load(std::memory_order_acquire);
    low_byte(legacy_head_offset).store(tail, std::memory_order_release);
}

// ---- Shift-state bytes ----

void shift_state_store(uint8_t byte_417, uint8_t byte_418) {
    low_byte(0x417).store(byte_417, std::memory_order_release);
    low_byte(0x418).store(byte_418, std::memory_order_release);
}

// ---- Scan-code log ----

void scan_log_reset() {
    scan_log_written.store(0, std::memory_order_relaxed);
    scan_log_start.store(0, std::memory_order_relaxed);
}

void scan_log_append(uint8_t code) {
    if (scan_log_last() == code) return;
    uint32_t n = scan_log_written.load(std::memory_order_relaxed);
    scan_log[n % 256].store(code, std::memory_order_relaxed);
    scan_log_written.store(n + 1, std::memory_order_release);
}

void scan_log_clear() {
    scan_log_start.store(scan_log_written.load(std::memory_order_acquire),
                         std::memory_order_release);
}

int32_t scan_log_size() {
    uint32_t n = scan_log_written.load(std::memory_order_acquire) -
                 scan_log_start.load(std::memory_order_acquire);
    return static_cast<int32_t>(n > 256 ? 256 : n);
}

int32_t scan_log_last() {
    if (scan_log_size() == 0) return -1;
    uint32_t n = scan_log_written.load(std::memory_order_acquire);
    return scan_log[(n - 1) % 256].load(std::memory_order_relaxed);
}

}  // namespace orv
