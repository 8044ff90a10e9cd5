// TIFF pages whose samples are turned into colours without libtiff's RGBA reader: grey, RGB and
// CMYK of any integer depth up to 16 bits or 32, floating point, planes, tiles, both kinds of
// alpha. Program thread only (and the fuzzer's thread).
#pragma once

#include <tiffio.h>

#include <cstdint>

#include "imageio/decoded_picture.h"

namespace orv {

// The current page of `t` (width x height, already checked against the memory budget) as
// straight R, G, B, A bytes in the order its rows are stored. False, `out` untouched, for a page
// of another kind (palette, YCbCr, CIE, LogLuv, other inks) or when its data cannot be read.
bool read_tiff_samples(TIFF* t, uint32_t width, uint32_t height, decoded_picture& out);

}  // namespace orv
