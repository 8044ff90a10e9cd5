// Scaler selection and enlargement for loaded pictures: the option words, their factors and the
// scaler each one runs (the scalers themselves live in scaler_*.cpp), plus plain replication.
// Program thread only.
#include "imageio/picture_scaling.h"

#include <array>
#include <cstring>

#include "imageio/pixel_scalers.h"

namespace orv {
namespace {

constexpr std::array<std::string_view, scaler_count> scaler_words = {
    "NONE", "SXBR2", "MMPX2", "HQ2XA", "HQ2XB", "HQ3XA", "HQ3XB"};
constexpr std::array<uint32_t, scaler_count> scaler_factors = {1, 2, 2, 2, 2, 3, 3};
constexpr std::array<pixel_scaler, scaler_count> scalers = {
    nullptr, scale_sxbr2, scale_mmpx2, scale_hq2xa, scale_hq2xb, scale_hq3xa, scale_hq3xb};

// Each source pixel becomes a factor x factor block.
template <uint32_t factor>
bool replicate(const uint32_t* src, uint32_t w, uint32_t h, uint32_t* dst) {
    const size_t out_w = size_t{w} * factor;
    for (uint32_t y = 0; y < h; ++y) {
        const uint32_t* in = src + size_t{y} * w;
        uint32_t* first = dst + size_t{y} * factor * out_w;
        uint32_t* out = first;
        for (uint32_t x = 0; x < w; ++x) {
            for (uint32_t k = 0; k < factor; ++k) *out++ = in[x];
        }
        for (uint32_t k = 1; k < factor; ++k) std::memcpy(first + k * out_w, first, out_w * 4);
    }
    return true;
}

}  // namespace

bool scale_replicate2(const uint32_t* src, uint32_t w, uint32_t h, uint32_t* dst) {
    return replicate<2>(src, w, h, dst);
}
bool scale_replicate3(const uint32_t* src, uint32_t w, uint32_t h, uint32_t* dst) {
    return replicate<3>(src, w, h, dst);
}

int scaler_index(std::string_view upper_options) {
    for (int i = 0; i < scaler_count; ++i) {
        if (upper_options.find(scaler_words[i]) != std::string_view::npos) return i;
    }
    return 0;
}

uint32_t scaler_factor(int index) {
    return index >= 0 && index < scaler_count ? scaler_factors[index] : 1;
}

bool apply_scaler(decoded_picture& pic, int index) {
    const uint32_t factor = scaler_factor(index);
    if (factor == 1) return true;
    const uint64_t w = uint64_t{pic.width} * factor, h = uint64_t{pic.height} * factor;
    if (!picture_size_ok(w, h)) return false;
    decoded_picture scaled;
    if (!allocate_picture(scaled, uint32_t(w), uint32_t(h))) return true;
    // malloc'ed buffers are aligned for words; the scalers read R, G, B, A as one word.
    if (!scalers[size_t(index)](reinterpret_cast<const uint32_t*>(pic.rgba), pic.width, pic.height,
                                reinterpret_cast<uint32_t*>(scaled.rgba))) {
        return true;  // no working memory: the picture stays unscaled
    }
    pic = std::move(scaled);
    return true;
}

}  // namespace orv
