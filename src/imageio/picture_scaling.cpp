// Scaler selection and enlargement for loaded pictures.
// The pixel-art scalers (SXBR2, MMPX2, hq2x and hq3x) are not written yet: until they are, every
// scaler enlarges by its factor with nearest-pixel replication, so sizes are already right.
// Program thread only.
#include "imageio/picture_scaling.h"

#include <array>
#include <cstring>

namespace orv {
namespace {

constexpr std::array<std::string_view, scaler_count> scaler_words = {
    "NONE", "SXBR2", "MMPX2", "HQ2XA", "HQ2XB", "HQ3XA", "HQ3XB"};
constexpr std::array<uint32_t, scaler_count> scaler_factors = {1, 2, 2, 2, 2, 3, 3};

// Each source pixel becomes a factor x factor block.
void replicate(const decoded_picture& src, decoded_picture& dst, uint32_t factor) {
  const size_t dst_row = size_t{dst.width} * 4;
  for (uint32_t y = 0; y < src.height; ++y) {
    const uint8_t* in = src.rgba + size_t{y} * src.width * 4;
    uint8_t* first = dst.rgba + size_t{y} * factor * dst_row;
    uint8_t* out = first;
    for (uint32_t x = 0; x < src.width; ++x, in += 4) {
      for (uint32_t k = 0; k < factor; ++k, out += 4) std::memcpy(out, in, 4);
    }
    for (uint32_t k = 1; k < factor; ++k) std::memcpy(first + k * dst_row, first, dst_row);
  }
}

}  // namespace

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
  replicate(pic, scaled, factor);
  pic = std::move(scaled);
  return true;
}

}  // namespace orv
