// Working memory for procedures' local variables (a bump allocator over a chain of blocks that
// are never freed), the legacy pool limit, and the emulated low memory block.
// Program thread only, except low_memory(): see its note in rt_string.h.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "strings/rt_string.h"
#include "strings/string_pools.h"

namespace orv {

using namespace strings_detail;

namespace {

constexpr size_t initial_block_size = 1048576;

// Each block starts with a header holding the block before it, so the whole chain hangs off one
// plain pointer that outlives static destruction (a container of blocks would be destroyed at exit
// and leave the older blocks unreferenced). 16 bytes keep the usable part at malloc's alignment.
constexpr size_t block_header_size = 16;

struct working_memory {
    uint8_t* newest_block = nullptr;  // header of the newest block; a reset frees the chain
    uint8_t* base = nullptr;
    uint8_t* top = nullptr;
    uint8_t* end = nullptr;
    size_t block_size = initial_block_size;
};

working_memory work;

// Zero-filled at load time, and zeroed again by strings_init. Aligned for atomic_ref users.
alignas(64) uint8_t low_memory_block[low_memory_size];

void start_block(size_t size) {
    void* p = std::malloc(block_header_size + size);
    if (!p) out_of_memory(working_memory_exhausted);
    auto* block = static_cast<uint8_t*>(p);
    std::memcpy(block, &work.newest_block, sizeof work.newest_block);
    work.newest_block = block;
    work.base = block + block_header_size;
    work.top = work.base;
    work.end = work.base + size;
    work.block_size = size;
}

}  // namespace

namespace strings_detail {

void reset_working_memory() {
    while (uint8_t* block = work.newest_block) {
        std::memcpy(&work.newest_block, block, sizeof work.newest_block);
        std::free(block);
    }
    start_block(initial_block_size);
}

}  // namespace strings_detail

void* local_alloc(uint32_t n) {
    size_t size = (size_t{n} + 7) & ~size_t{7};
    if (work.top && size < static_cast<size_t>(work.end - work.top)) {
        uint8_t* p = work.top;
        work.top += size;
        return p;
    }
    // Each new block is larger than everything before it, so new blocks become rare quickly.
    start_block(size + 2 * work.block_size);
    work.top = work.base + size;
    return work.base;
}

void* local_top() {
    return work.top;
}

void local_release(void* saved_top) {
    // Compared as integers: the mark may point into an earlier, unrelated block.
    uintptr_t mark = reinterpret_cast<uintptr_t>(saved_top);
    if (mark >= reinterpret_cast<uintptr_t>(work.base) &&
        mark <= reinterpret_cast<uintptr_t>(work.end)) {
        work.top = static_cast<uint8_t*>(saved_top);
    } else {
        work.top = work.base;  // the mark belongs to an earlier block
    }
}

uint32_t legacy_pool_limit() {
    return static_cast<uint32_t>(legacy_pool().capacity);
}

void set_legacy_pool_limit(uint32_t limit) {
    legacy_pool().capacity = limit;
}

uint8_t* low_memory() {
    return low_memory_block;
}

}  // namespace orv
