// put_masked_stretch: an enlargement stamped through a mask onto another image in one pass, with
// the result of four put_image and set_clear_colour calls through a temporary image, without
// making that image; restore_picture_window: a rectangle of a picture window put back where such
// a stamp covered it. Program thread only.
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

// A screen that shows a window of a picture, unscaled, with its top-left at (scroll_x, scroll_y)
// of the picture, and a rectangle of it (screen pixels, inclusive) to put back.
struct picture_window {
    int32_t picture;
    int32_t screen;
    double scroll_x, scroll_y;
    int32_t x1, y1, x2, y2;
};

// Puts back the rectangle's pixels, and nothing else, as these two calls leave them on a screen
// that is also the dest page:
//   clear_screen(0, 0, 0)
//   put_image(picture, screen, blit_both_handles | blit_dest_rect | blit_source_rect,
//             0, 0, screen width - 1, screen height - 1,
//             scroll_x, scroll_y, scroll_x + screen width - 1, scroll_y + screen height - 1)
// No cursor moves and no other state changes. Returns false, having drawn nothing, when it cannot
// promise those pixels: an error is pending, an image is missing, not a 32-bit software image or
// the same as the other, the screen is not the dest page or has a view, or the scroll position is
// not whole pixels. A rectangle off the screen draws nothing and succeeds.
bool restore_picture_window(const picture_window& w);

}  // namespace orv
