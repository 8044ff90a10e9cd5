// Conversion of a decoded picture from the colour profile embedded in its file (ICC) to sRGB,
// the colours the screen is taken to show, through LittleCMS 2. Program thread only (and the
// fuzzer's thread): the picture's buffer is the caller's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imageio/decoded_picture.h"

namespace orv {

// Converts every pixel (either pixel_order) from the ICC profile `icc` to sRGB with the
// perceptual intent, alpha untouched. An RGB profile converts the three channels together; a grey
// profile maps each channel through its tone curve (a grey picture's channels are equal). False,
// and the picture unchanged, when the profile cannot be read, describes another colour space
// (CMYK, Lab, ...) or no transform can be built. Pictures without a profile never come here.
bool convert_profile_to_srgb(const uint8_t* icc, size_t icc_size, decoded_picture& pic);

// True when the ICC profile describes CMYK colours (a CMYK JPEG's own profile).
bool profile_is_cmyk(const uint8_t* icc, size_t icc_size);

// Converts `count` pixels of C, M, Y, K bytes (Adobe's inverted form, 255 = no ink, as CMYK
// JPEGs store them) through the CMYK profile `icc` to sRGB, written as 0xAARRGGBB words with
// alpha 255. False when the profile cannot be used; `out` is then unspecified.
bool convert_inverted_cmyk_to_srgb(const uint8_t* icc, size_t icc_size, const uint8_t* cmyk,
                                   uint8_t* out, size_t count);

}  // namespace orv
