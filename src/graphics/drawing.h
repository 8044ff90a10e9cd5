// Drawing into the dest page: colours, clearing, points, boxes, and text at the text cursor with
// the built-in fonts. Program thread only (the frame thread may read a half-drawn page).
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/image_store.h"

namespace orv {

struct rt_string;

// Coordinate conversion of a point in an image's coordinates to pixels (by coord_mode).
int32_t convert_x(const image_record& r, double x);
int32_t convert_y(const image_record& r, double y);

// passed: 1 foreground, 2 background, 4 a third value.
void set_colours(uint32_t foreground, uint32_t background, int32_t passed);
// passed: 1 method, 2 colour.
void clear_screen(int32_t method, uint32_t colour, int32_t passed);
// flags: 1 relative to the graphics cursor, 2 colour given.
void set_pixel(uint32_t colour, int32_t flags, float x, float y);
// kind 0 line, 1 outline, 2 filled box. flags: 1 first point given, 4 first point relative,
// 2 second point relative to the first, 8 colour given, 16 style given.
void draw_box(uint32_t colour, int32_t kind, int32_t style, int32_t flags, float x1, float y1,
              float x2, float y2);
// passed: 1 row, 2 column, 4 cursor visible, 8 first scan line, 16 last scan line.
void set_text_cursor(int32_t row, int32_t column, int32_t visible, int32_t first_line,
                     int32_t last_line, int32_t passed);
void print_fit_check(const rt_string* text);
// line_end 1: start a new line after the text.
void print_text(const rt_string* text, int32_t line_end);
// The same for bytes that are not a runtime string (start-up's end prompt, status lines).
void print_fit_check_bytes(const uint8_t* text, size_t length);
void print_text_bytes(const uint8_t* text, size_t length, int32_t line_end);
void new_line();

// Print area of the dest page, rows 1-based inclusive; error 5 outside the text rows.
void set_print_area(int32_t top_row, int32_t bottom_row);

// Internal: one pixel by the pixel rule (no clipping; the caller keeps it inside the image).
void plot_pixel(image_record& r, int32_t x, int32_t y, uint32_t colour);
// Internal: converted, ordered, clipped, filled rectangle.
void fill_box(image_record& r, uint32_t colour, float x1, float y1, float x2, float y2);

}  // namespace orv
