// The memory side of the decoders' size check: a forged header must not make a library try to
// allocate more than the machine can give (which may succeed lazily and then be killed later). The
// budget is the one every decoder shares (decode_memory_budget). Program thread only (and the
// fuzzer's thread).
#include "imageio/picture_memory.h"

#include "imageio/decoded_picture.h"

namespace orv {

uint64_t available_memory_bytes() {
    return decode_memory_budget();
}

bool picture_fits_memory(uint64_t width, uint64_t height, uint64_t extra_bytes) {
    if (!picture_size_ok(width, height)) return false;
    const uint64_t bytes = width * height * 4;  // at most 65535 x 65535 x 4: no wrap
    if (extra_bytes > UINT64_MAX - bytes) return false;
    return decode_memory_fits(bytes + extra_bytes);
}

}  // namespace orv
