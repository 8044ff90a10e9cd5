// The decoders that image loading tries after our own PCX decoder: the general decoder
// (stb_image), QOI and SVG (librsvg). Each takes the encoded bytes and delivers straight RGBA.
// Program thread only (and the fuzzer's thread); stb_image keeps its failure text globally.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imageio/decoded_picture.h"

namespace orv {

// PNG, JPEG, BMP, GIF (first frame), TGA, PSD, HDR, PIC and PNM, asked for 4 channels. JPEG
// goes to decode_jpeg alone, PNG to decode_png first; stb_image takes the PNGs libpng refuses.
bool decode_general(const uint8_t* data, size_t size, decoded_picture& out);

// JPEG through libjpeg-turbo and PNG through libpng, with their EXIF orientation and ICC profile
// applied; both deliver 0xAARRGGBB words (pixel_order::argb_words). The general decoder hands
// JPEG and PNG files to these first.
bool decode_jpeg(const uint8_t* data, size_t size, decoded_picture& out);
bool decode_png(const uint8_t* data, size_t size, decoded_picture& out);

// QOI; a stream that ends before the last pixel is refused rather than padded.
bool decode_qoi(const uint8_t* data, size_t size, decoded_picture& out);

// SVG text rendered at 96 dots per inch, `factor` times its own pixel size (its width and height
// truncated to whole pixels first). Straight alpha.
bool decode_svg(const uint8_t* data, size_t size, uint32_t factor, decoded_picture& out);

}  // namespace orv
