// Colours, clearing, points, boxes and lines on the dest page, with the pixel rule that blends
// translucent colours into 32-bit images. Program thread only; the frame thread may read a page
// while it is drawn (it then shows a partly drawn picture).
#include "graphics/drawing.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/control_words.h"
#include "core/errors.h"
#include "graphics/blend.h"
#include "graphics/drawing_internal.h"
#include "strings/number_text.h"

namespace orv {

// ---- Coordinates ------------------------------------------------------------------------------

// The origin is added with 32-bit wrap-around: an out-of-range coordinate rounds to the most
// negative integer, and adding a negative origin to it must not be undefined behaviour.
static int32_t add_origin(int32_t v, int32_t origin) {
    return static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(origin));
}

// Mode 2 scales and shifts before rounding, mode 1 adds just the origin, and other modes round the
// value as it is. With scale 2, offset 5 and origin 100, mode 2 takes x = 10 to 25 and then to
// 125.
int32_t convert_x(const image_record& r, double x) {
    if (r.coord_mode == 2)
        return add_origin(round_single(float(x * r.scale_x + r.offset_x)), r.origin_x);
    return add_origin(round_single(float(x)), r.coord_mode == 1 ? r.origin_x : 0);
}

int32_t convert_y(const image_record& r, double y) {
    if (r.coord_mode == 2)
        return add_origin(round_single(float(y * r.scale_y + r.offset_y)), r.origin_y);
    return add_origin(round_single(float(y)), r.coord_mode == 1 ? r.origin_y : 0);
}

// The clip rectangle, never reaching outside the image.
clip_rect clip_of(const image_record& r) {
    clip_rect c{r.view_x1, r.view_y1, r.view_x2, r.view_y2};
    if (c.x1 < 0) c.x1 = 0;
    if (c.y1 < 0) c.y1 = 0;
    if (c.x2 > r.width - 1) c.x2 = r.width - 1;
    if (c.y2 > r.height - 1) c.y2 = r.height - 1;
    return c;
}

// ---- Pixel rule -------------------------------------------------------------------------------

void plot_pixel(image_record& r, int32_t x, int32_t y, uint32_t colour) {
    if (r.text) return;
    size_t at = size_t(y) * r.width + size_t(x);
    if (r.bytes_per_pixel == 1) {
        r.pixels[at] = uint8_t(colour & r.colour_mask);
        return;
    }
    auto* px = reinterpret_cast<uint32_t*>(r.pixels) + at;
    *px = r.blend_off ? colour : blend_over(get_blend_tables(), *px, colour);
}

// Repeats the first `unit` bytes at `at` until `total` bytes hold the pattern. Doubling copies
// run at memcpy speed, where a store per pixel is several times slower on wide rows.
static void repeat_pattern(uint8_t* at, size_t unit, size_t total) {
    // The filled part is the source of the next copy, and a copy is no longer than that part, so
    // the two ranges don't overlap, as memcpy demands. With unit 4 and total 20 the copies are 4,
    // 8 and 4 bytes. A unit of 0 would loop forever.
    for (size_t done = unit; done < total; done *= 2)
        std::memcpy(at + done, at, std::min(done, total - done));
}

// Copies the first row of a rectangle (row_bytes at `first`) to the `more_rows` rows below it.
static void copy_first_row_down(uint8_t* first, size_t stride, size_t row_bytes, size_t more_rows) {
    for (size_t i = 1; i <= more_rows; ++i) std::memcpy(first + i * stride, first, row_bytes);
}

// Raw fill of an inclusive rectangle already inside the image: no blending, alpha included.
// Every screen clear comes here, so the row is built once and copied to the others.
void fill_rect_raw(image_record& r, const clip_rect& c, uint32_t colour) {
    // The rectangle must hold at least one pixel: these sizes and rows - 1 below are unsigned, so
    // an empty or reversed one could wrap to a huge size.
    size_t w = size_t(c.x2 - c.x1 + 1), rows = size_t(c.y2 - c.y1 + 1);
    if (r.bytes_per_pixel == 1) {
        for (size_t y = 0; y < rows; ++y)
            std::memset(r.pixels + (size_t(c.y1) + y) * size_t(r.width) + size_t(c.x1),
                        int(colour & r.colour_mask), w);
        return;
    }
    uint8_t* first = r.pixels + (size_t(c.y1) * size_t(r.width) + size_t(c.x1)) * 4;
    std::memcpy(first, &colour, 4);
    repeat_pattern(first, 4, w * 4);
    copy_first_row_down(first, size_t(r.width) * 4, w * 4, rows - 1);
}

void fill_box(image_record& r, uint32_t colour, float x1, float y1, float x2, float y2) {
    int32_t ax = convert_x(r, x1), ay = convert_y(r, y1);
    int32_t bx = convert_x(r, x2), by = convert_y(r, y2);
    if (ax > bx) std::swap(ax, bx);
    if (ay > by) std::swap(ay, by);
    clip_rect c = clip_of(r);
    if (bx < c.x1 || ax > c.x2 || by < c.y1 || ay > c.y2) return;
    clip_rect box{std::max(ax, c.x1), std::max(ay, c.y1), std::min(bx, c.x2), std::min(by, c.y2)};
    uint32_t alpha = alpha_of(colour);
    // Opaque colours, palette images and images with blending off need no blending, so rows can be
    // copied instead of plotted pixel by pixel.
    if (r.bytes_per_pixel == 1 || r.blend_off || alpha == 255) return fill_rect_raw(r, box, colour);
    if (alpha == 0) return;
    for (int32_t y = box.y1; y <= box.y2; ++y)
        for (int32_t x = box.x1; x <= box.x2; ++x) plot_pixel(r, x, y, colour);
}

// ---- Colours ----------------------------------------------------------------------------------

namespace {

void console_colours(uint32_t fg, uint32_t bg, int32_t passed) {
    if ((passed & colours_foreground_given) && fg <= 255) std::printf("\x1b[38;5;%um", fg);
    if ((passed & colours_background_given) && bg <= 255) std::printf("\x1b[48;5;%um", bg);
    std::fflush(stdout);
}

// Largest foreground and background accepted per mode (0xFFFFFFFF: any value).
struct colour_limits {
    uint32_t fg, bg;
};

// set_colours checks against these before apply_background uses bg as an index, so a background
// limit must stay inside the table read for that mode. Mode 1 takes any background because just
// its lowest bit is used.
colour_limits limits_of(int32_t mode) {
    switch (mode) {
        case 32:
            return {0xFFFFFFFFu, 0xFFFFFFFFu};
        case 0:
            return {31, 15};
        case 1:
            return {15, 0xFFFFFFFFu};
        case 2:
            return {1, 15};
        case 9:
            return {15, 63};
        case 10:
            return {3, 8};
        case 11:
            return {1, 1};
        case 13:
        case 256:
            return {255, 255};
        default:
            return {15, 15};  // 7, 8, 12
    }
}

void apply_background(image_record& r, uint32_t bg) {
    const uint32_t* vga = vga_palette_256();
    switch (r.mode) {
        case 1:
            // Bit 0 of bg picks one of two colour sets for entries 1 to 3: an even value loads VGA
            // entries 2, 4 and 6, an odd one 3, 5 and 7.
            for (int i = 1; i <= 3; ++i) r.palette[i] = vga[(bg & 1) ? 2 * i + 1 : 2 * i];
            break;
        case 2:
        case 7:
        case 8:
            // The background is changed through palette entry 0, so pixels already holding 0 take
            // the new colour without being redrawn, and bg_colour stays as it was.
            r.palette[0] = vga[bg];
            break;
        case 9:
            r.palette[0] = ega_palette_64()[bg];
            break;
        case 10:
            // Pixels of this mode are masked to 0 to 3, so entry 4 is free to hold the background
            // number itself, not a colour.
            r.palette[4] = bg;
            break;
        case 0:
            r.bg_colour = bg & 7;
            break;
        default:
            r.bg_colour = bg;
            break;  // 11, 12, 13, 256, 32
    }
}

}  // namespace

void set_colours(uint32_t fg, uint32_t bg, int32_t passed) {
    if (error_pending()) return;
    image_record* r = dest_page();
    if (!r) return;
    if (r->console) return console_colours(fg, bg, passed);
    colour_limits lim = limits_of(r->mode);
    // The arguments are checked before anything is stored, so a bad one leaves both colours
    // unchanged. The third argument carries no value here; just its presence off a text page is an
    // error.
    bool bad = ((passed & colours_foreground_given) && fg > lim.fg) ||
               ((passed & colours_background_given) && bg > lim.bg) ||
               ((passed & colours_third_given) && !r->text);
    if (bad) return signal_error(error_illegal_function_call);
    if (passed & colours_foreground_given) {
        // In mode 1 the foreground argument replaces palette entry 0, and fg_colour keeps its
        // value for later drawing.
        if (r->mode == 1)
            r->palette[0] = vga_palette_256()[fg];
        else
            r->fg_colour = fg;
    }
    if (passed & colours_background_given) apply_background(*r, bg);
}

// ---- Clearing ---------------------------------------------------------------------------------

uint8_t text_attribute(const image_record& r) {
    // Foreground bit 4 moves to bit 7, the background fills bits 4 to 6 and the low foreground
    // bits stay: fg 20 on bg 1 gives 128 + 16 + 4 = 148.
    return uint8_t(((r.fg_colour & 16) << 3) | ((r.bg_colour & 7) << 4) | (r.fg_colour & 15));
}

void fill_text_rows(image_record& r, int32_t first, int32_t end) {
    int32_t top = std::max(first, 0), stop = std::min<int32_t>(end, r.height);
    if (top >= stop || r.width <= 0) return;
    uint8_t* cells = r.pixels + size_t(top) * size_t(r.width) * 2;
    cells[0] = 32, cells[1] = text_attribute(r);
    size_t row_bytes = size_t(r.width) * 2;
    repeat_pattern(cells, 2, row_bytes);
    copy_first_row_down(cells, row_bytes, row_bytes, size_t(stop - top - 1));
}

namespace {

void clear_text_page(image_record& r, int32_t method) {
    // The print area has 1-based inclusive rows while fill_text_rows wants 0-based rows with an
    // open end, so just the top shifts: rows 3 to 10 become 2 to 10. The other methods clear the
    // whole page.
    int32_t first = method == clear_method_print_area ? r.top_row - 1 : 0;
    int32_t last =
        method == clear_method_print_area ? std::min<int32_t>(r.bottom_row, r.height) : r.height;
    fill_text_rows(r, first, last);
    r.cursor_x = 1, r.cursor_y = r.top_row;
    r.text_state = 0;
}

// Graphics cursor to the middle of the view, in window coordinates when a window is set.
void centre_graphics_cursor(image_record& r) {
    float cx = float(r.view_x2 - r.view_x1 + 1) * 0.5f,
          cy = float(r.view_y2 - r.view_y1 + 1) * 0.5f;
    // This inverts the scaling in convert_x and convert_y, leaving the origin out; a zero scale
    // can't be inverted, and the cursor then keeps the plain pixel value. With scale 2 and offset
    // 0, a 320-wide view gives 160, then 80.
    if (r.coord_mode == 2 && r.scale_x != 0 && r.scale_y != 0) {
        cx = float((double(cx) - r.offset_x) / r.scale_x);
        cy = float((double(cy) - r.offset_y) / r.scale_y);
    }
    r.gx = cx, r.gy = cy;
}

}  // namespace

void clear_screen(int32_t method, uint32_t colour, int32_t passed) {
    if (error_pending()) return;
    image_record* r = dest_page();
    if (!r) return;
    bool method_given = passed & clear_screen_method_given;
    if (method_given && (method < clear_method_whole_image || method > clear_method_print_area))
        return signal_error(error_illegal_function_call);
    if (r->console) {
        std::fputs("\x1b[2J", stdout);
        std::fflush(stdout);
        r->cursor_x = r->cursor_y = 1;
        return;
    }
    if (r->text) return clear_text_page(*r, method_given ? method : clear_method_view);
    if (!(passed & clear_screen_colour_given))
        colour = r->bg_colour;
    else if (r->bytes_per_pixel == 1 && colour > r->colour_mask)
        return signal_error(error_illegal_function_call);
    r->cursor_x = 1, r->cursor_y = r->top_row;
    r->text_state = 0;
    r->draw_angle = 0.0, r->draw_scale = 1.0;
    clip_rect area{0, 0, r->width - 1, r->height - 1};
    if (method_given && method == clear_method_print_area) {
        int32_t fh = font_height(r->font);
        // Text rows become inclusive pixel rows: rows 3 to 10 of a 16-pixel font cover 32 to 159.
        // The last row is cut at the image edge.
        area.y1 = (r->top_row - 1) * fh;
        area.y2 = std::min<int32_t>(r->bottom_row * fh - 1, r->height - 1);
    } else if (!(method_given && method == clear_method_whole_image) && r->coord_mode != 0) {
        // Reached when the method is absent or asks for the view; with coord_mode 0 the full image
        // stays selected.
        area = clip_of(*r);
    }
    if (area.y1 <= area.y2 && area.x1 <= area.x2) fill_rect_raw(*r, area, colour);
    centre_graphics_cursor(*r);
}

// ---- Points, boxes, lines ---------------------------------------------------------------------

void set_pixel(uint32_t colour, int32_t flags, float x, float y) {
    if (error_pending()) return;
    image_record* r = dest_page();
    if (!r) return;
    if (r->text) return signal_error(error_illegal_function_call);
    if (flags & pixel_relative) x += r->gx, y += r->gy;
    // The graphics cursor moves even when the point is clipped, so a later relative step starts
    // from the requested place.
    r->gx = x, r->gy = y;
    if (!(flags & pixel_colour_given)) colour = r->fg_colour;
    r->draw_colour = colour;
    int32_t px = convert_x(*r, x), py = convert_y(*r, y);
    clip_rect c = clip_of(*r);
    if (px >= c.x1 && px <= c.x2 && py >= c.y1 && py <= c.y2) plot_pixel(*r, px, py, colour);
}

namespace {

// A plain Bresenham line; the optional 16-bit style draws a pixel where its rotating top bit is
// set.
void draw_line(image_record& r, uint32_t colour, uint16_t style, float x1, float y1, float x2,
               float y2) {
    int32_t ax = convert_x(r, x1), ay = convert_y(r, y1);
    int32_t bx = convert_x(r, x2), by = convert_y(r, y2);
    clip_rect c = clip_of(r);
    // The distances are 64-bit because two 32-bit coordinates can lie further apart than 32 bits
    // hold. dy is kept negative so that err balances the two directions in one sum.
    int64_t dx = std::llabs(int64_t(bx) - ax), dy = -std::llabs(int64_t(by) - ay);
    int32_t sx = ax < bx ? 1 : -1, sy = ay < by ? 1 : -1;
    int64_t err = dx + dy;
    for (;;) {
        bool on = style & 0x8000;
        // The style rotates for clipped pixels too, so clipping doesn't shift the dashes; 0xF0F0
        // gives four on, four off.
        style = uint16_t((style << 1) | (style >> 15));
        if (on && ax >= c.x1 && ax <= c.x2 && ay >= c.y1 && ay <= c.y2)
            plot_pixel(r, ax, ay, colour);
        if (ax == bx && ay == by) break;
        // Both tests use the error from before either step, so x and y may advance together. From
        // (0,0) to (4,2), dx = 4, dy = -2 and err starts at 2; the path is (0,0), (1,1), (2,1),
        // (3,2), (4,2).
        int64_t e2 = 2 * err;
        if (e2 >= dy) err += dy, ax += sx;
        if (e2 <= dx) err += dx, ay += sy;
    }
}

}  // namespace

void draw_box(uint32_t colour, int32_t kind, int32_t style, int32_t flags, float x1, float y1,
              float x2, float y2) {
    if (error_pending()) return;
    image_record* r = dest_page();
    if (!r) return;
    if (r->text || kind < box_line || kind > box_filled)
        return signal_error(error_illegal_function_call);
    float ax = r->gx, ay = r->gy;
    if (flags & box_first_given) {
        ax = x1, ay = y1;
        // A relative first point starts from the cursor, which is replaced only after both points
        // are known. With the cursor at (10,10), a relative (5,5) and then a relative (20,0) give
        // (15,15) and (35,15).
        if (flags & box_first_relative) ax += r->gx, ay += r->gy;
    }
    float bx = x2, by = y2;
    if (flags & box_second_relative) bx += ax, by += ay;
    r->gx = bx, r->gy = by;
    if (!(flags & box_colour_given)) colour = r->fg_colour;
    r->draw_colour = colour;
    if (kind == box_filled) return fill_box(*r, colour, ax, ay, bx, by);
    uint16_t pattern = (flags & box_style_given) ? uint16_t(style) : 0xFFFF;
    if (kind == box_line) return draw_line(*r, colour, pattern, ax, ay, bx, by);
    // The pattern is passed by value, so each side starts again at its top bit. The sides run
    // round the box, each from the corner where the previous one ended.
    draw_line(*r, colour, pattern, ax, ay, bx, ay);
    draw_line(*r, colour, pattern, bx, ay, bx, by);
    draw_line(*r, colour, pattern, bx, by, ax, by);
    draw_line(*r, colour, pattern, ax, by, ax, ay);
}

}  // namespace orv
