// The scaler step of image loading: the option words that select a scaler, their factors, and
// the enlargement itself. Program thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "imageio/decoded_picture.h"

namespace orv {

// 0 "NONE", 1 "SXBR2", 2 "MMPX2", 3 "HQ2XA", 4 "HQ2XB", 5 "HQ3XA", 6 "HQ3XB".
inline constexpr int scaler_count = 7;

// Index of the first scaler word (in the order above) found in upper-case `options`; 0 if none.
int scaler_index(std::string_view upper_options);

// Enlargement factor of a scaler index: 1, 2, 2, 2, 2, 3, 3.
uint32_t scaler_factor(int index);

// Enlarges a raster picture with the selected scaler. Returns false when the enlarged picture
// would be too large for an image; when only memory for it runs out the picture stays as it was.
bool apply_scaler(decoded_picture& pic, int index);

}  // namespace orv
