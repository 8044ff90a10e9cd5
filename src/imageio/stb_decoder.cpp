// Glue to stb_image, the general decoder. Debian's libstb already carries the implementation,
// so only the declarations are included here. Program thread only (stb keeps global state).
#include <climits>
#include <cstdlib>

#include <stb_image.h>

#include "imageio/decoders.h"

namespace orv {

bool decode_general(const uint8_t* data, size_t size, decoded_picture& out) {
  if (size == 0 || size > INT_MAX) return false;
  const int len = static_cast<int>(size);
  int width = 0, height = 0, channels = 0;
  // Read the size first so that a forged header never makes stb_image allocate what the image
  // record could not hold anyway.
  if (!stbi_info_from_memory(data, len, &width, &height, &channels)) return false;
  if (!picture_size_ok(uint32_t(width), uint32_t(height))) return false;
  stbi_uc* pixels = stbi_load_from_memory(data, len, &width, &height, &channels, 4);
  if (!pixels) return false;
  if (width <= 0 || height <= 0 || !picture_size_ok(uint32_t(width), uint32_t(height))) {
    stbi_image_free(pixels);
    return false;
  }
  out.reset();
  out.rgba = pixels;
  // stb_image allocates with malloc (the default allocator of the packaged library), so plain
  // free releases the pixels and an image may take the buffer over without a copy.
  out.release = std::free;
  out.width = uint32_t(width);
  out.height = uint32_t(height);
  return true;
}

}  // namespace orv
