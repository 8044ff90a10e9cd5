// The round magnifier: its mask (made once), the disc filler, the coordinate mapping, and the
// per-redraw enlargement stamped through the mask onto the screen. Program thread only.
#include "graphics/blit.h"
#include "graphics/blit_masked.h"
#include "graphics/drawing.h"
#include "graphics/image_store.h"
#include "input/mouse.h"
#include "startup/statement.h"
#include "strings/number_text.h"
#include "viewer/program_statements.h"
#include "viewer/viewer.h"

// The statement ends (ORV_END) stand in one column at the right, apart from the statements, so
// that the end of each statement is seen at a glance; the formatter leaves the statements as they
// are.
// clang-format off
namespace orv {

namespace {

constexpr uint32_t mask_background = 0xFFFF00FF;  // opaque magenta: the corners
constexpr uint32_t mask_disc = 0xFF000000;        // opaque black: the see-through disc

// A one-pixel-high filled box from (x1, y) to (x2, y).
void circle_line(int16_t x1, int16_t x2, int16_t y, uint32_t colour) {
    draw_box(colour, box_filled, 0, box_first_given | box_colour_given, x1, y, x2, y);
}

int16_t narrow(int v) { return static_cast<int16_t>(v); }

struct circle_locals {
    int16_t r, error, x, y;
};

struct scope_locals {
    int16_t half, reach, centre_x, centre_y;
};

struct temporary_locals {
    int32_t temp;  // the temporary image's handle
};

// The magnifier drawn through a temporary image, for when the one pass cannot stand for it: the
// enlargement is put into the temporary, the mask over it with its disc keyed out, and the
// temporary with the mask's corners keyed out onto the screen. The temporary is set as the dest
// and freed, which leaves the display page as the dest.
void show_scope_through_temporary(const masked_stretch& square, int16_t size) {
    procedure_frame frame;
    statement_scope scope;
    temporary_locals& v = frame.locals<temporary_locals>();
    v.temp = new_image(size, size, image_mode_32bit, image_mode_given);     ORV_END;
    put_image(square.picture, v.temp, blit_both_handles | blit_source_rect, 0, 0, 0, 0,
              square.sx1, square.sy1, square.sx2, square.sy2);              ORV_END;
    set_dest(v.temp);                                                       ORV_END;
    set_clear_colour(mask_disc, square.mask, clear_colour_value_given | clear_colour_handle_given);
                                                                            ORV_END;
    put_image(square.mask, v.temp, blit_both_handles, 0, 0, 0, 0, 0, 0, 0, 0);  ORV_END;
    set_clear_colour(mask_background, v.temp,
                     clear_colour_value_given | clear_colour_handle_given);
                                                                            ORV_END;
    put_image(v.temp, 0, blit_both_handles | blit_dest_first, square.dx, square.dy, 0, 0, 0, 0,
              0, 0);                                                        ORV_END;
    free_image(v.temp, image_handle_given);                                 ORV_END;
}

}  // namespace

float map_range(float x, float a, float b, float c, float d) {
    float span_in = b - a;
    float span_out = d - c;
    float t = (x - a) / span_in;
    t = t * span_out;
    return t + c;
}

void fill_circle(int16_t cx, int16_t cy, int16_t radius, uint32_t colour) {
    procedure_frame frame;
    statement_scope scope;
    circle_locals& v = frame.locals<circle_locals>();
    v.r = narrow(radius < 0 ? -radius : radius);                            ORV_END;
    v.error = narrow(-v.r);                                                 ORV_END;
    v.x = v.r;                                                              ORV_END;
    v.y = 0;                                                                ORV_END;
    if (ORV_IF(v.r == 0)) {
        set_pixel(colour, pixel_colour_given, cx, cy);                      ORV_END;
        return;
    }
    circle_line(narrow(cx - v.x), narrow(cx + v.x), cy, colour);            ORV_END;
    while (ORV_IF(v.x > v.y)) {
        v.error = narrow(v.error + 2 * v.y + 1);                            ORV_END;
        if (ORV_IF(v.error >= 0)) {
            if (ORV_IF(v.x != v.y + 1)) {
                circle_line(narrow(cx - v.y), narrow(cx + v.y), narrow(cy - v.x), colour);
                                                                            ORV_END;
                circle_line(narrow(cx - v.y), narrow(cx + v.y), narrow(cy + v.x), colour);
                                                                            ORV_END;
            }
            v.x = narrow(v.x - 1);                                          ORV_END;
            v.error = narrow(v.error - 2 * v.x);                            ORV_END;
        }
        v.y = narrow(v.y + 1);                                              ORV_END;
        circle_line(narrow(cx - v.x), narrow(cx + v.x), narrow(cy - v.y), colour);
                                                                            ORV_END;
        circle_line(narrow(cx - v.x), narrow(cx + v.x), narrow(cy + v.y), colour);
                                                                            ORV_END;
    }
}

void build_scope_mask() {
    statement_scope scope;
    viewer.mask_size = viewer.scope_size;                                   ORV_END;
    viewer.keyed_mask = 0;
    viewer.mask_radius = narrow((viewer.mask_size >> 1) - 1);               ORV_END;
    viewer.scope_mask = new_image(viewer.mask_size, viewer.mask_size, image_mode_32bit,
                                  image_mode_given);
                                                                            ORV_END;
    set_dest(viewer.scope_mask);                                            ORV_END;
    set_colours(0, mask_background, colours_background_given);              ORV_END;
    clear_screen(0, 0, 0);                                                  ORV_END;
    fill_circle(viewer.mask_radius, viewer.mask_radius, viewer.mask_radius, mask_disc);
                                                                            ORV_END;
    set_dest(0);                                                            ORV_END;
}

void show_scope(int16_t factor, int32_t picture, int16_t size, float scale, int32_t mask) {
    procedure_frame frame;
    statement_scope scope;
    scope_locals& v = frame.locals<scope_locals>();
    v.half = narrow(size >> 1);                                             ORV_END;
    v.reach = narrow(round_single(static_cast<float>(v.half) / static_cast<float>(factor)));
                                                                            ORV_END;
    {
        float w = static_cast<float>(image_width(picture, image_handle_given));
        v.centre_x = narrow(round_single(map_range(mouse_x(), 0, w * scale, 0, w - 1)));
    }                                                                       ORV_END;
    {
        float h = static_cast<float>(image_height(picture, image_handle_given));
        v.centre_y = narrow(round_single(map_range(mouse_y(), 0, h * scale, 0, h - 1)));
    }                                                                       ORV_END;
    // The square's corners in the picture and its top-left on the screen, in single precision:
    // the (2 * reach + 1)-pixel square around the pixel under the pointer, stretched over the
    // whole temporary image, with what lies outside the picture left transparent.
    masked_stretch one_pass{};
    one_pass.picture = picture;
    one_pass.mask = mask;
    one_pass.screen = 0;
    one_pass.size = size;
    one_pass.sx1 = static_cast<float>(v.centre_x - v.reach) + viewer.scroll_x;
    one_pass.sy1 = static_cast<float>(v.centre_y - v.reach) + viewer.scroll_y;
    one_pass.sx2 = static_cast<float>(v.reach + v.centre_x) + viewer.scroll_x;
    one_pass.sy2 = static_cast<float>(v.reach + v.centre_y) + viewer.scroll_y;
    one_pass.key = mask_background;
    one_pass.dx = static_cast<float>(-1 - v.half) + mouse_x();
    one_pass.dy = static_cast<float>(-1 - v.half) + mouse_y();
    // The enlargement, masked and keyed, is stamped onto the screen in one pass over the square,
    // drawing what show_scope_through_temporary draws through its temporary image, and the dest
    // is left as that procedure leaves it.
    if (masked_stretch_possible(one_pass)) {
        if (viewer.keyed_mask != mask) {
            set_clear_colour(mask_disc, mask, clear_colour_value_given | clear_colour_handle_given);
                                                                            ORV_END;
            viewer.keyed_mask = mask;
        }
        put_masked_stretch(one_pass);                                       ORV_END;
        set_dest(display_handle());                                         ORV_END;
        return;
    }
    show_scope_through_temporary(one_pass, size);                           ORV_END;
}

}  // namespace orv
// clang-format on
