// put_masked_stretch: an enlargement stamped through a mask onto another image in one pass, with
// the result of four put_image and set_clear_colour calls through a temporary image, without
// making that image. Program thread only.
#pragma once

#include <cstdint>

namespace orv {

struct masked_stretch {
    int32_t picture;            // source of the enlargement
    int32_t mask;               // drawn over the whole enlargement
    int32_t screen;             // where the result lands
    int32_t size;               // width and height of the temporary square
    double sx1, sy1, sx2, sy2;  // the picture's source rectangle
    uint32_t key;               // colour keyed out of the temporary after the mask
    double dx, dy;              // top-left corner of the square on the screen
};

// Draws onto the screen what these steps draw through a new size x size 32-bit image T
// (transparent pixels, blending on), pixel for pixel, and moves the graphics cursors of the
// picture, the mask and the screen as they do:
//   put_image(picture, T, blit_both_handles | blit_source_rect, 0, 0, 0, 0, sx1, sy1, sx2, sy2)
//   put_image(mask, T, blit_both_handles, 0, ...)
//   set_clear_colour(key, T, clear_colour_value_given | clear_colour_handle_given)
//   put_image(T, screen, blit_both_handles | blit_dest_first, dx, dy, 0, ...)
// Returns false, having drawn and moved nothing, when it cannot stand for them: an error is
// pending, an image is missing, not 32-bit or a hardware image, or the screen is also the picture
// or the mask. The caller then makes the calls itself.
bool put_masked_stretch(const masked_stretch& m);
// Whether put_masked_stretch would draw: no error pending, the three images exist, are 32-bit
// software images and are three different images, and the size is one an image can have.
bool masked_stretch_possible(const masked_stretch& m);

}  // namespace orv
