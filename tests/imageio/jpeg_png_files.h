// JPEG and PNG files written by the libraries' own encoders, in the layouts the tests and the
// fuzzers' seeds need (their ICC profiles come from fixture_bytes.h). Test thread only.
#pragma once

#include <png.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imageio/fixture_bytes.h"  // channel_turning_profile for the ICC chunks

namespace orv::test {

using bytes = std::vector<uint8_t>;

struct jpeg_options {
    int quality = 90;
    bool progressive = false;
    int components = 3;   // 1 grey, 3 colour, 4 CMYK (written with Adobe's marker)
    int orientation = 0;  // EXIF orientation in APP1; 0 writes no EXIF
    bytes icc;            // written in APP2 chunks
    // The first component's sampling factors (the others 1 x 1): 2 x 2 is 4:2:0, 2 x 1 4:2:2,
    // 1 x 1 4:4:4. Colour only.
    int luma_h = 2, luma_v = 2;
    int restart_rows = 0;  // a restart marker after every this many MCU rows; 0 writes none
};

// Gradients with blocky noise in every channel, `components` bytes a pixel: every row differs from
// its neighbours (so a row taken from the wrong place or before it was written shows), and colour
// differences between neighbouring rows, which fancy upsampling blends, are everywhere.
bytes busy_samples(uint32_t width, uint32_t height, int components);

// A JPEG of `samples` (`components` bytes a pixel) with the options' markers.
bytes write_jpeg(uint32_t width, uint32_t height, const bytes& samples, const jpeg_options& o);

struct png_layout {
    int colour_type = PNG_COLOR_TYPE_RGB;
    int depth = 8;
    bool interlaced = false;
    std::vector<png_color> palette;
    bytes trns;  // palette alphas, or one grey / RGB value as 16-bit big-endian samples
    bytes exif;  // eXIf chunk (TIFF structure)
    bytes icc;   // iCCP chunk
};

// A PNG of `rows` (the packed rows of the layout, height x rowbytes) with the layout's chunks.
bytes write_png(uint32_t width, uint32_t height, const bytes& rows, const png_layout& l);

}  // namespace orv::test
