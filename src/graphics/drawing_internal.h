// Helpers shared by the drawing and text-output files. Program thread only.
#pragma once

#include <cstdint>

#include "graphics/image_store.h"

namespace orv {

struct clip_rect {
    int32_t x1, y1, x2, y2;  // inclusive
};

// The clip rectangle (view) of an image, never reaching outside the image.
clip_rect clip_of(const image_record& r);
// Raw fill of a rectangle inside the image: no blending, alpha included, palette values masked.
void fill_rect_raw(image_record& r, const clip_rect& c, uint32_t colour);
// Text pages: the attribute made from the colours, and spaces on it over rows [first, end).
uint8_t text_attribute(const image_record& r);
void fill_text_rows(image_record& r, int32_t first, int32_t end);

}  // namespace orv
