// Allocation of decoded pictures, with the size checks every decoder shares.
// Program thread only; the fuzzer sets decode_pixel_limit once before its first input.
#include "imageio/decoded_picture.h"

namespace orv {

uint64_t decode_pixel_limit = uint64_t{max_picture_side} * max_picture_side;

bool allocate_picture(decoded_picture& out, uint32_t width, uint32_t height) {
  if (!picture_size_ok(width, height)) return false;
  auto* buffer = static_cast<uint8_t*>(std::malloc(size_t{width} * height * 4));
  if (!buffer) return false;
  out.reset();
  out.rgba = buffer;
  out.release = std::free;
  out.width = width;
  out.height = height;
  return true;
}

}  // namespace orv
