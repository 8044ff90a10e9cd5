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

// Converts a picture that holds four ink bytes a pixel (C, M, Y, K; `inverted` when 255 means no
// ink, as Adobe writes CMYK JPEGs) through the CMYK profile `icc` to sRGB, in place, as
// 0xAARRGGBB words with alpha 255 (pixel_order::argb_words). False, and the picture unchanged,
// when the profile cannot be used.
bool convert_cmyk_profile_to_srgb(const uint8_t* icc, size_t icc_size, bool inverted,
                                  decoded_picture& pic);

}  // namespace orv
