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

// Given bits name the optional arguments that were passed (an argument not given is 0).

// set_colours: given bits.
inline constexpr int32_t colours_foreground_given = 1;
inline constexpr int32_t colours_background_given = 2;
inline constexpr int32_t colours_third_given = 4;  // text pages only
void set_colours(uint32_t foreground, uint32_t background, int32_t passed);

// clear_screen: given bits, and the methods (without one: the view when one is set, else all).
inline constexpr int32_t clear_screen_method_given = 1;
inline constexpr int32_t clear_screen_colour_given = 2;
inline constexpr int32_t clear_method_whole_image = 0;
inline constexpr int32_t clear_method_view = 1;
inline constexpr int32_t clear_method_print_area = 2;
void clear_screen(int32_t method, uint32_t colour, int32_t passed);

// set_pixel: flags.
inline constexpr int32_t pixel_relative = 1;  // relative to the graphics cursor
inline constexpr int32_t pixel_colour_given = 2;
void set_pixel(uint32_t colour, int32_t flags, float x, float y);

// draw_box: kinds and flags.
inline constexpr int32_t box_line = 0;
inline constexpr int32_t box_outline = 1;
inline constexpr int32_t box_filled = 2;
inline constexpr int32_t box_first_given = 1;
inline constexpr int32_t box_second_relative = 2;  // to the first point
inline constexpr int32_t box_first_relative = 4;   // to the graphics cursor
inline constexpr int32_t box_colour_given = 8;
inline constexpr int32_t box_style_given = 16;
void draw_box(uint32_t colour, int32_t kind, int32_t style, int32_t flags, float x1, float y1,
              float x2, float y2);

// set_text_cursor: given bits.
inline constexpr int32_t cursor_row_given = 1;
inline constexpr int32_t cursor_column_given = 2;
inline constexpr int32_t cursor_visible_given = 4;
inline constexpr int32_t cursor_first_line_given = 8;
inline constexpr int32_t cursor_last_line_given = 16;
void set_text_cursor(int32_t row, int32_t column, int32_t visible, int32_t first_line,
                     int32_t last_line, int32_t passed);

// print_text: what follows the text.
inline constexpr int32_t line_end_stay = 0;
inline constexpr int32_t line_end_new_line = 1;
void print_fit_check(const rt_string* text);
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
