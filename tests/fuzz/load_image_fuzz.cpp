// Fuzz target for load_image from memory: the first byte picks the mode (32, 256, 257) and a
// scaler word, the rest is the encoded file. Every input must give an image or -1, never a
// crash, and never leave an error pending.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/control_words.h"
#include "graphics/image_store.h"
#include "imageio/decoded_picture.h"
#include "imageio/image_loading.h"

namespace {

constexpr int32_t modes[4] = {32, 256, 257, 32};
constexpr std::string_view scalers[8] = {"",      "NONE",  "SXBR2", "MMPX2",
                                         "hq2xa", "HQ2XB", "hq3xa", "HQ3XB"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orv::decode_pixel_limit = 1u << 22;
    // A fixed budget, not the machine's free memory: the same inputs take the same paths anywhere.
    orv::decode_memory_limit = uint64_t{1} << 30;
    orv::image_store_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int32_t mode = modes[data[0] & 3];
    const std::string_view options = scalers[(data[0] >> 2) & 7];
    const int32_t h = orv::load_image_from_memory(data + 1, size - 1, mode, options, 3);
    if (orv::pending_error.load() != 0) __builtin_trap();
    if (h != -1) {
        const orv::image_record* r = orv::image_at(uint32_t(-h));
        if (!r->valid || r->width == 0 || r->height == 0 || !r->pixels) __builtin_trap();
        orv::free_image(h, orv::image_handle_given);
    }
    return 0;
}
