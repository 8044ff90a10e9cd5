// The EXIF orientation of a picture (how the camera was held) and the turn or mirroring that
// makes the decoded picture upright. Pure functions over byte views and one picture; program
// thread only (and the fuzzer's thread) because the picture's buffer is the caller's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imageio/decoded_picture.h"

namespace orv {

// The EXIF orientation values: how the stored rows and columns lie in the upright picture.
inline constexpr int orientation_upright = 1;
inline constexpr int orientation_mirrored = 2;      // left and right swapped
inline constexpr int orientation_turned_half = 3;   // upside down
inline constexpr int orientation_flipped = 4;       // top and bottom swapped
inline constexpr int orientation_transposed = 5;    // stored rows are the upright columns
inline constexpr int orientation_turned_right = 6;  // turn a quarter clockwise to view
inline constexpr int orientation_transversed = 7;   // transposed across the other diagonal
inline constexpr int orientation_turned_left = 8;   // turn a quarter counter-clockwise

// The Orientation tag (0x0112) of IFD0 of an EXIF block in TIFF structure ("II*\0" or "MM\0*",
// optionally preceded by "Exif\0\0" as JPEG's APP1 and some containers keep it). Every offset is
// checked against `size`; only IFD0 is read, so no chain of directories can loop. 1..8, or 1
// when the tag is absent, malformed or out of range.
int exif_orientation(const uint8_t* exif, size_t size);

// True when the orientation swaps width and height (5 to 8).
inline bool orientation_swaps_sides(int orientation) {
    return orientation >= orientation_transposed && orientation <= orientation_turned_left;
}

// Turns or mirrors the picture so that it is upright (either pixel_order; pixels are moved as
// whole 4-byte words). Orientations 2 to 4 work in place; 5 to 8 take a new buffer of the same
// size within the memory budget and swap width and height. False, and the picture unchanged,
// when that buffer cannot be had. Orientation 1 and values outside 1..8 leave it as it is.
bool apply_orientation(decoded_picture& pic, int orientation);

// Where the stored pixels go in the upright picture: stored pixel (x, y) becomes pixel number
// origin + x * step_x + y * step_y of the upright picture (counted row by row). A decoder that
// writes rows as it decodes them can so put them straight into an upright picture, without a
// second picture-sized buffer.
struct upright_placement {
    int64_t origin = 0;
    int64_t step_x = 1;
    int64_t step_y = 0;
};
upright_placement placement_of(int orientation, uint32_t stored_width, uint32_t stored_height);

// Copies `count` stored rows of `stored_width` 4-byte pixels (`rows`, the first of them stored
// row `first_row`) to their places in `upright`, a picture of the upright size.
void place_upright(const uint8_t* rows, uint32_t first_row, uint32_t count, uint32_t stored_width,
                   const upright_placement& placement, uint8_t* upright);

}  // namespace orv
