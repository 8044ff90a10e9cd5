// Allocation of decoded pictures, with the size and memory checks every decoder shares.
// Program thread only; the fuzzer sets decode_pixel_limit and decode_memory_limit once before its
// first input.
#include "imageio/decoded_picture.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "imageio/row_offer.h"

namespace orv {

uint64_t decode_pixel_limit = uint64_t{max_picture_side} * max_picture_side;
uint64_t decode_memory_limit = 0;

namespace {

// MemAvailable of /proc/meminfo in bytes; 0 when it cannot be read.
uint64_t memory_available() {
    std::FILE* f = std::fopen("/proc/meminfo", "re");
    if (!f) return 0;
    char line[256];
    unsigned long long kib = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f)) {
        found = std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1;
    }
    std::fclose(f);
    return found ? uint64_t{kib} * 1024 : 0;
}

// Address space the process has mapped now (VmSize), from /proc/self/statm; 0 when unreadable.
uint64_t address_space_in_use() {
    std::FILE* f = std::fopen("/proc/self/statm", "re");
    if (!f) return 0;
    unsigned long long pages = 0;
    const bool read = std::fscanf(f, "%llu", &pages) == 1;
    std::fclose(f);
    const long page = sysconf(_SC_PAGESIZE);
    return read && page > 0 ? uint64_t{pages} * uint64_t(page) : 0;
}

// Address space the window, the OpenGL driver and the threads map beside a picture, on top of
// what the process holds when the start-up decode begins. Measured with Mesa's llvmpipe (32
// renderer threads with 2 MiB stacks on 15 cores, two malloc heaps): about 330 MB mapped when the
// start-up decode begins, 480-530 MB at the peak of a viewer at rest with a 1920 x 1080 picture;
// 256 MiB keeps room above the 150-200 MB between them. A decode that starts once the window is
// open counts it twice, which only makes the budget safer.
constexpr uint64_t window_growth_bytes = uint64_t{256} << 20;

// What the address-space limit leaves for a decode: the limit less what is mapped now and what
// the window and its driver will still map.
uint64_t address_space_left(uint64_t limit) {
    const uint64_t taken = address_space_in_use() + window_growth_bytes;
    return limit > taken ? limit - taken : 0;
}

// The memory the system has available now, lowered by what the process's address-space and data
// limits leave; UINT64_MAX when none of them can be read.
uint64_t system_budget() {
    uint64_t budget = memory_available();
    if (budget == 0) budget = UINT64_MAX;  // unknown: only the process limits count
    rlimit r{};
    if (getrlimit(RLIMIT_AS, &r) == 0 && r.rlim_cur != RLIM_INFINITY) {
        budget = std::min(budget, address_space_left(uint64_t(r.rlim_cur)));
    }
    if (getrlimit(RLIMIT_DATA, &r) == 0 && r.rlim_cur != RLIM_INFINITY) {
        budget = std::min(budget, uint64_t(r.rlim_cur));
    }
    return budget;
}

}  // namespace

void* allocate_picture_bytes(size_t bytes) {
    // Plain heap memory, faulted in page by page as the decoder writes it. Marking picture
    // buffers for transparent huge pages looked 10-20% faster for pictures of 4 to 128 MiB when
    // the viewer was started again and again, and was 60-100 ms slower for a 48 MB picture when
    // another program had run before it (as it had for the user): the kernel then prepares every
    // 2 MiB page while the decoder waits. Where the kernel gives huge pages to every large block,
    // it does so here too.
    return std::malloc(bytes);
}

uint64_t decode_memory_budget() {
    return decode_memory_limit ? decode_memory_limit : system_budget();
}

bool decode_memory_fits(uint64_t bytes) {
    return bytes <= decode_memory_budget();
}

bool allocate_picture(decoded_picture& out, uint32_t width, uint32_t height) {
    if (!picture_size_ok(width, height)) return false;
    if (!decode_memory_fits(uint64_t{width} * height * 4)) return false;
    auto* buffer = static_cast<uint8_t*>(allocate_picture_bytes(size_t{width} * height * 4));
    if (!buffer) return false;
    out.reset();
    out.rgba = buffer;
    out.release = std::free;
    out.width = width;
    out.height = height;
    return true;
}

bool crop_picture(decoded_picture& pic, uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    if (!pic || width == 0 || height == 0 || x > pic.width || y > pic.height ||
        width > pic.width - x || height > pic.height - y) {
        return false;
    }
    // Each kept row moves to an address no later than its own, so going down the rows never
    // overwrites a row still to be moved.
    const size_t from_stride = size_t{pic.width} * 4, to_stride = size_t{width} * 4;
    for (uint32_t row = 0; row < height; ++row) {
        std::memmove(pic.rgba + row * to_stride, pic.rgba + (y + row) * from_stride + size_t{x} * 4,
                     to_stride);
    }
    pic.width = width;
    pic.height = height;
    return true;
}

void unpremultiply_to_argb_words(decoded_picture& pic) {
    // Red is byte 0 in R, G, B, A bytes and byte 2 in a little-endian 0xAARRGGBB word.
    const bool swap_red_blue = pic.order == pixel_order::rgba_bytes;
    uint8_t* p = pic.rgba;
    const size_t n = size_t{pic.width} * pic.height;
    for (size_t i = 0; i < n; ++i, p += 4) {
        const unsigned a = p[3];
        if (a != 255 && a != 0) {
            for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::min(255u, (p[c] * 255u + a / 2) / a));
        }
        if (swap_red_blue) std::swap(p[0], p[2]);
    }
    pic.order = pixel_order::argb_words;
}

thread_local const row_offer* decode_row_offer = nullptr;

void leave_buffer(void*) {}

}  // namespace orv
