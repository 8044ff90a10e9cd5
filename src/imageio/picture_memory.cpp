// The memory side of the decoders' size check: a forged header must not make a library try to
// allocate more than the machine can give (which may succeed lazily and then be killed later).
// Program thread only (and the fuzzer's thread).
#include "imageio/picture_memory.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "imageio/decoded_picture.h"

namespace orv {
namespace {

// MemAvailable of /proc/meminfo in bytes, or UINT64_MAX when it cannot be read.
uint64_t meminfo_available() {
    std::FILE* f = std::fopen("/proc/meminfo", "re");
    if (!f) return UINT64_MAX;
    uint64_t result = UINT64_MAX;
    char line[128];
    while (std::fgets(line, sizeof line, f)) {
        unsigned long long kib = 0;
        if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) {
            result = uint64_t{kib} * 1024;
            break;
        }
    }
    std::fclose(f);
    return result;
}

}  // namespace

uint64_t available_memory_bytes() {
    uint64_t available = meminfo_available();
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        available = std::min<uint64_t>(available, limit.rlim_cur);
    }
    return available;
}

bool picture_fits_memory(uint64_t width, uint64_t height, uint64_t extra_bytes) {
    if (!picture_size_ok(width, height)) return false;
    const uint64_t bytes = width * height * 4;  // at most 65535 x 65535 x 4: no wrap
    if (extra_bytes > UINT64_MAX - bytes) return false;
    return bytes + extra_bytes <= available_memory_bytes();
}

}  // namespace orv
