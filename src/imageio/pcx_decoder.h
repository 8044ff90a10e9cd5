// Our own PCX decoder: 1, 2, 4 and 8 bits per pixel in one or more planes, RLE encoded, with
// the 16-colour header palette or the 256-colour palette at the end of the file.
// Program thread only (and the fuzzer's thread); no state between calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imageio/decoded_picture.h"

namespace orv {

inline constexpr size_t pcx_header_size = 128;

// True when the bytes start with what reads as a PCX header: at least 128 bytes, manufacturer
// byte 10, encoding 1 and 1, 2, 4 or 8 bits per pixel. Says nothing about the rest.
bool looks_like_pcx(const uint8_t* data, size_t size);

// Decodes a whole PCX file into straight RGBA; false (out untouched) for anything malformed,
// truncated or too large.
bool decode_pcx(const uint8_t* data, size_t size, decoded_picture& out);

}  // namespace orv
