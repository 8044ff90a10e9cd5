// Colours, clearing, points and filled boxes on the dest page, checked pixel by pixel.
#include "graphics/drawing.h"

#include <vector>

#include "graphics/image_fixture.h"
#include "graphics/image_store.h"

namespace orv::test {
namespace {

class drawing_test : public image_store_test {
   protected:
    // The 32-bit pixels of an image as one vector, for whole-image comparisons.
    std::vector<uint32_t> pixels_of(int32_t h) {
        image_record& r = record(h);
        auto* px = reinterpret_cast<uint32_t*>(r.pixels);
        // The pair of pointers selects the vector's range constructor, so the result is a copy
        // that later drawing does not change. The image must be 32-bit, as its bytes are read as
        // whole pixels.
        return {px, px + r.width * r.height};
    }
    // Pixels inside [x1..x2] x [y1..y2] must be `inside`, all others `outside`.
    void expect_rect(int32_t h, int x1, int y1, int x2, int y2, uint32_t inside, uint32_t outside) {
        // Both edges are inclusive, and a rectangle with x2 below x1 is empty, so every pixel must
        // then equal `outside`. A failed ASSERT leaves this helper but not the calling test, which
        // carries on.
        image_record& r = record(h);
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x) {
                bool in = x >= x1 && x <= x2 && y >= y1 && y <= y2;
                ASSERT_EQ(pixel32(h, x, y), in ? inside : outside) << "at " << x << "," << y;
            }
    }
};

// Averaging rounds down, so red 255 over 0 gives 0x7F. The alpha 0 rows differ by the blend flag
// alone: with blending the old pixel stays, without it the colour is stored even though it is
// fully transparent.
TEST_F(drawing_test, pixel_rule_for_32_bit_images) {
    const struct {
        uint32_t old_pixel, colour;
        uint8_t blend_off;
        uint32_t expected;
    } cases[] = {
        {0xFF0000FF, 0x00FF0000, 0, 0xFF0000FF},  // alpha 0 leaves the pixel
        {0xFF0000FF, 0xFFFF0000, 0, 0xFFFF0000},  // opaque replaces it
        {0xFF0000FF, 0x80FF0000, 0, 0xFF7F007F},  // 50 %: channel average, alpha from the table
        {0xFF0000FF, 0x7FFF0000, 0, 0xFF7F007F},
        {0xFF0000FF, 0x80FF0000, 1, 0x80FF0000},  // blending off stores the colour as it is
        {0x00000000, 0x00123456, 1, 0x00123456},
    };
    int32_t h = make_dest(1, 1, 32);
    for (const auto& c : cases) {
        image_record& r = record(h);
        *reinterpret_cast<uint32_t*>(r.pixels) = c.old_pixel;
        // Set on every pass, because the cases share one image and a value left from the previous
        // case would change the rule being tested.
        r.blend_off = c.blend_off;
        plot_pixel(r, 0, 0, c.colour);
        EXPECT_EQ(pixel32(h, 0, 0), c.expected) << std::hex << c.colour;
    }
}

TEST_F(drawing_test, pixel_rule_masks_palette_colours) {
    int32_t h = make_dest(2, 1, 7);
    // The colour is wider than the image's pixels, and its low four bits survive: 0x1234 becomes
    // 4.
    plot_pixel(record(h), 1, 0, 0x1234);
    EXPECT_EQ(pixel8(h, 1, 0), 4);
}

TEST_F(drawing_test, clear_screen_fills_with_the_background_without_blending) {
    int32_t h = make_dest(6, 4, 32);
    // The starting colour differs from both clear colours, so any pixel the clear misses is
    // visible. The checked rectangle is the whole 6 x 4 image, which makes the `outside` argument
    // irrelevant.
    fill32(h, 0x11223344);
    set_colours(0, 0xFFFF00FF, colours_background_given);
    clear_screen(0, 0, 0);
    expect_rect(h, 0, 0, 5, 3, 0xFFFF00FF, 0);
    // A translucent colour is stored as it is, alpha included.
    clear_screen(0, 0x40102030, clear_screen_colour_given);
    expect_rect(h, 0, 0, 5, 3, 0x40102030, 0);
    // Clearing stores translucent colours unblended, yet the image's own blend setting must still
    // be on afterwards, or later drawing would stop blending.
    EXPECT_EQ(record(h).blend_off, 0);
    EXPECT_EQ(take_error(), 0u);
}

TEST_F(drawing_test, clear_screen_resets_cursors) {
    int32_t h = make_dest(40, 20, 32);
    image_record& r = record(h);
    // Every value starts away from its reset state, so each check below proves that a reset took
    // place. The graphics cursor goes to the middle of the 40 x 20 image, (20, 10).
    r.cursor_x = 3, r.cursor_y = 2, r.gx = 1, r.gy = 1, r.draw_scale = 3;
    clear_screen(0, 0, 0);
    EXPECT_EQ(r.cursor_x, 1);
    EXPECT_EQ(r.cursor_y, r.top_row);
    EXPECT_FLOAT_EQ(r.gx, 20.0f);
    EXPECT_FLOAT_EQ(r.gy, 10.0f);
    EXPECT_DOUBLE_EQ(r.draw_scale, 1.0);
}

TEST_F(drawing_test, clear_screen_method_2_clears_only_the_print_area) {
    int32_t h = make_dest(8, 40, 32);  // font 16: rows 1-2, print area row 1
    fill32(h, 0xFF010101);
    clear_screen(2, 0xFF00FF00, clear_screen_method_given | clear_screen_colour_given);
    // Text row 1 covers pixel rows 0 to 15. Row 2, at 16 to 31, and the eight leftover pixel rows
    // below it must keep the old colour.
    expect_rect(h, 0, 0, 7, 15, 0xFF00FF00, 0xFF010101);
}

// Tests both sides of the limit in a 16-colour mode: 16 is refused and 15 is accepted. Method 3 is
// refused whatever the colour.
TEST_F(drawing_test, clear_screen_refusals) {
    make_dest(4, 4, 7);
    clear_screen(3, 0, clear_screen_method_given);
    EXPECT_EQ(take_error(), 5u);
    clear_screen(0, 16, clear_screen_colour_given);
    EXPECT_EQ(take_error(), 5u);
    clear_screen(0, 15, clear_screen_colour_given);
    EXPECT_EQ(take_error(), 0u);
}

TEST_F(drawing_test, clear_screen_on_a_text_page_fills_spaces_on_the_colour_attribute) {
    set_colours(14, 1, colours_foreground_given | colours_background_given);
    image_record& r = record(0);
    // Each text cell is a character byte followed by an attribute byte. Placing a letter first
    // shows that the space was really written.
    r.pixels[0] = 'X';
    clear_screen(0, 0, 0);
    EXPECT_EQ(r.pixels[0], ' ');
    // The attribute holds the background in its high four bits and the foreground in the low ones:
    // 1 * 16 + 14 = 0x1E. The next check reads byte 3999, the attribute of the last of the 80 x 25
    // cells.
    EXPECT_EQ(r.pixels[1], 0x1E);
    EXPECT_EQ(r.pixels[80 * 25 * 2 - 1], 0x1E);
}

// `passed` tells which arguments count: 1 for the foreground, 2 for the background. A value for an
// argument that is not passed is not range-checked.
struct colour_case {
    int32_t mode;
    uint32_t fg, bg;
    int32_t passed;
    uint32_t error;
};

// Most modes appear with their highest accepted value and the first refused one, such as 63 and 64
// for the background in mode 9. The extra bit 4 is accepted in mode 0 but refused in modes 13 and
// 32.
TEST_F(drawing_test, set_colours_ranges_per_mode) {
    const colour_case cases[] = {
        {32, 0x12345678, 0xFFFFFFFF, 3, 0},
        {0, 31, 15, 3, 0},
        {0, 32, 0, 1, 5},
        {0, 0, 16, 2, 5},
        {0, 7, 0, 7, 0},
        {1, 15, 99, 3, 0},
        {1, 16, 0, 1, 5},
        {2, 1, 15, 3, 0},
        {2, 2, 0, 1, 5},
        {7, 15, 15, 3, 0},
        {7, 0, 16, 2, 5},
        {9, 15, 63, 3, 0},
        {9, 0, 64, 2, 5},
        {10, 3, 8, 3, 0},
        {10, 4, 0, 1, 5},
        {10, 0, 9, 2, 5},
        {11, 1, 1, 3, 0},
        {11, 0, 2, 2, 5},
        {12, 15, 15, 3, 0},
        {12, 16, 0, 1, 5},
        {13, 255, 255, 3, 0},
        {256, 0, 256, 2, 5},
        {13, 1, 1, 7, 5},
        {32, 1, 1, 4, 5},
    };
    for (const colour_case& c : cases) {
        int32_t h = make_dest(16, 16, c.mode);
        // A copy, not a reference, since it has to keep the colours from before the call. A
        // refused call must change neither colour, even when just one was out of range.
        image_record before = record(h);
        set_colours(c.fg, c.bg, c.passed);
        EXPECT_EQ(take_error(), c.error) << "mode " << c.mode << " fg " << c.fg << " bg " << c.bg;
        if (c.error) {
            EXPECT_EQ(record(h).fg_colour, before.fg_colour) << "mode " << c.mode;
            EXPECT_EQ(record(h).bg_colour, before.bg_colour) << "mode " << c.mode;
        }
    }
}

// In mode 1 the first argument sets palette entry 0 and the second selects the colours of the
// other entries: 1 puts colour 7 in entry 3, and 2 puts colour 2 in entry 1. In mode 9 the
// background goes through the 64-colour table into entry 0, while mode 10 stores the plain number
// 6 in entry 4.
TEST_F(drawing_test, set_colours_changes_palettes_in_the_old_modes) {
    const uint32_t* vga = vga_palette_256();
    int32_t h1 = make_dest(8, 8, 1);
    set_colours(9, 1, colours_foreground_given | colours_background_given);
    EXPECT_EQ(record(h1).palette[0], vga[9]);
    EXPECT_EQ(record(h1).palette[3], vga[7]);
    set_colours(0, 2, colours_background_given);
    EXPECT_EQ(record(h1).palette[1], vga[2]);
    int32_t h9 = make_dest(8, 8, 9);
    set_colours(4, 20, colours_foreground_given | colours_background_given);
    EXPECT_EQ(record(h9).fg_colour, 4u);
    EXPECT_EQ(record(h9).palette[0], ega_palette_64()[20]);
    int32_t h10 = make_dest(8, 8, 10);
    set_colours(0, 6, colours_background_given);
    EXPECT_EQ(record(h10).palette[4], 6u);
    set_dest(0);
    set_colours(17, 12, colours_foreground_given | colours_background_given);
    EXPECT_EQ(record(0).fg_colour, 17u);
    // The text page keeps three bits of the background, so 12 becomes 4, while the foreground 17
    // is stored whole.
    EXPECT_EQ(record(0).bg_colour, 4u);
}

TEST_F(drawing_test, filled_box_corners_in_any_order_fill_the_same_pixels) {
    int32_t a = make_dest(8, 8, 32);
    // Style 2 fills the box, and options 1 | 8 mark both points as given. The second point is the
    // upper left one here, so the corners have to be put in order before filling.
    draw_box(0xFF00FF00, 2, 0, 1 | 8, 5, 5, 2, 2);
    expect_rect(a, 2, 2, 5, 5, 0xFF00FF00, 0);
    int32_t b = make_dest(8, 8, 32);
    draw_box(0xFF00FF00, 2, 0, 1 | 8, 2, 2, 5, 5);
    EXPECT_EQ(pixels_of(a), pixels_of(b));
    // The cursor ends on the second point as it was passed, and the colour is remembered as the
    // image's last drawing colour.
    EXPECT_FLOAT_EQ(record(b).gx, 5.0f);
    EXPECT_EQ(record(b).draw_colour, 0xFF00FF00u);
}

// Covers a box cut at the left edge, where -10..2 becomes 0..2, one that misses the image and must
// change nothing, and one with very large far corners that still has to reach the last pixel.
TEST_F(drawing_test, filled_box_is_clipped_to_the_image) {
    int32_t h = make_dest(6, 6, 32);
    draw_box(0xFFFFFFFF, 2, 0, 1 | 8, -10, 1, 2, 3);
    expect_rect(h, 0, 1, 2, 3, 0xFFFFFFFF, 0);
    draw_box(0xFFFFFFFF, 2, 0, 1 | 8, 7, 7, 9, 9);  // wholly outside
    expect_rect(h, 0, 1, 2, 3, 0xFFFFFFFF, 0);
    draw_box(0xFF0000FF, 2, 0, 1 | 8, 4, 4, 1000000, 1e9f);
    EXPECT_EQ(pixel32(h, 5, 5), 0xFF0000FFu);
}

// Rows are built by repeated doubling copies: widths that are not powers of two, boxes that
// start mid-row and a box ending at the last column must touch exactly their own pixels.
TEST_F(drawing_test, filled_box_of_any_width_fills_only_its_pixels) {
    struct box_case {
        int x1, y1, x2, y2;
    };
    // The widths range from a single pixel to the full 37. The 33-pixel box is one wider than a
    // power of two and the 30-pixel one falls short of it, so a last copy of the wrong length
    // would leave a gap or spill into the surrounding colour.
    const box_case cases[] = {{0, 0, 0, 0},  {3, 1, 5, 1},   {1, 2, 33, 4}, {7, 0, 36, 5},
                              {0, 3, 36, 3}, {36, 0, 36, 5}, {2, 0, 18, 5}};
    for (const box_case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "box " << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2);
        int32_t h = make_dest(37, 6, 32);
        fill32(h, 0x11223344);
        draw_box(0xFF804020, 2, 0, 1 | 8, float(c.x1), float(c.y1), float(c.x2), float(c.y2));
        expect_rect(h, c.x1, c.y1, c.x2, c.y2, 0xFF804020, 0x11223344);
    }
}

TEST_F(drawing_test, filled_box_follows_the_clip_rectangle) {
    int32_t h = make_dest(6, 6, 32);
    image_record& r = record(h);
    // The clip edges are inclusive: 2..3 on both axes leaves four pixels of the 6 x 6 box.
    r.view_x1 = 2, r.view_y1 = 2, r.view_x2 = 3, r.view_y2 = 3;
    draw_box(0xFFFFFFFF, 2, 0, 1 | 8, 0, 0, 5, 5);
    expect_rect(h, 2, 2, 3, 3, 0xFFFFFFFF, 0);
}

// The box follows the same rule as a single pixel. The alpha 0 box must leave the blue intact,
// because the half-transparent red that follows is averaged with it to give 0x7F in both channels.
TEST_F(drawing_test, filled_box_blends_translucent_colours) {
    int32_t h = make_dest(2, 2, 32);
    fill32(h, 0xFF0000FF);
    draw_box(0x00FFFFFF, 2, 0, 1 | 8, 0, 0, 1, 1);
    expect_rect(h, 0, 0, 1, 1, 0xFF0000FF, 0);
    draw_box(0x80FF0000, 2, 0, 1 | 8, 0, 0, 1, 1);
    expect_rect(h, 0, 0, 1, 1, 0xFF7F007F, 0);
}

// 0x1F has five bits and the image keeps four, so 15 is stored. The corner pixel outside the box
// keeps its initial 0.
TEST_F(drawing_test, filled_box_on_palette_image_masks_the_colour) {
    int32_t h = make_dest(4, 4, 12);
    draw_box(0x1F, 2, 0, 1 | 8, 1, 1, 2, 2);
    EXPECT_EQ(pixel8(h, 1, 1), 15);
    EXPECT_EQ(pixel8(h, 0, 0), 0);
}

TEST_F(drawing_test, box_points_relative_to_cursor_and_first_point) {
    int32_t h = make_dest(10, 10, 32);
    record(h).gx = 2, record(h).gy = 3;
    // First point relative to the graphics cursor, second relative to the first.
    draw_box(0xFFFFFFFF, 2, 0, 1 | 4 | 2 | 8, 1, 1, 2, 1);
    expect_rect(h, 3, 4, 5, 5, 0xFFFFFFFF, 0);
    EXPECT_FLOAT_EQ(record(h).gx, 5.0f);
    EXPECT_FLOAT_EQ(record(h).gy, 5.0f);
}

TEST_F(drawing_test, coordinates_round_to_nearest_even_with_origin_and_window_scale) {
    int32_t h = make_dest(10, 10, 32);
    image_record& r = record(h);
    EXPECT_EQ(convert_x(r, 2.5), 2);
    EXPECT_EQ(convert_x(r, 3.5), 4);
    EXPECT_EQ(convert_y(r, -0.5), 0);
    r.coord_mode = 1, r.origin_x = 3, r.origin_y = 1;
    // The origin is added after rounding: 2.5 rounds to 2, plus 3 gives 5. Adding it first would
    // give 5.5, which rounds to 6.
    EXPECT_EQ(convert_x(r, 2.5), 5);
    r.coord_mode = 2, r.scale_x = 2, r.offset_x = 0.5f;
    EXPECT_EQ(convert_x(r, 1.0), 5);  // round(1 x 2 + 0.5) = 2, plus the origin
    EXPECT_EQ(convert_y(r, 1.0), 2);
}

TEST_F(drawing_test, set_pixel_outside_the_image_draws_nothing_and_raises_nothing) {
    int32_t h = make_dest(3, 3, 32);
    set_pixel(0xFFFFFFFF, 2, -1, 0);
    set_pixel(0xFFFFFFFF, 2, 3, 1);
    EXPECT_EQ(take_error(), 0u);
    // The rectangle is empty, so this checks that all nine pixels are still 0. The points at x =
    // -1 and x = 3 lie just outside either edge.
    expect_rect(h, 0, 0, -1, -1, 0, 0);
    set_pixel(0, 0, 1, 1);  // no colour: the foreground
    EXPECT_EQ(pixel32(h, 1, 1), 0xFFFFFFFFu);
    // The previous call left the cursor at (1, 1), so the offset (1, 0) draws at (2, 1). The order
    // of these calls matters for that reason.
    set_pixel(0xFF0000FF, 1 | 2, 1, 0);  // relative to the cursor (1, 1)
    EXPECT_EQ(pixel32(h, 2, 1), 0xFF0000FFu);
    EXPECT_FLOAT_EQ(record(h).gx, 2.0f);
}

// Page 0 is a text page, and each kind of drawing is checked for error 5 separately.
TEST_F(drawing_test, points_and_boxes_on_text_pages_are_refused) {
    set_dest(0);
    set_pixel(1, 2, 0, 0);
    EXPECT_EQ(take_error(), 5u);
    draw_box(1, 2, 0, 1 | 8, 0, 0, 1, 1);
    EXPECT_EQ(take_error(), 5u);
}

// Style 0 draws a line between the two points and style 1 just the border. The diagonal must not
// touch its neighbour (1, 0), and the outline must leave the four inner pixels at 0.
TEST_F(drawing_test, line_and_outline) {
    int32_t h = make_dest(5, 5, 32);
    draw_box(0xFFFFFFFF, 0, 0, 1 | 8, 0, 0, 4, 4);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(pixel32(h, i, i), 0xFFFFFFFFu);
    EXPECT_EQ(pixel32(h, 1, 0), 0u);
    int32_t o = make_dest(4, 4, 32);
    draw_box(0xFFFFFFFF, 1, 0, 1 | 8, 0, 0, 3, 3);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            bool edge = x == 0 || y == 0 || x == 3 || y == 3;
            EXPECT_EQ(pixel32(o, x, y), edge ? 0xFFFFFFFFu : 0u) << x << "," << y;
        }
}

}  // namespace
}  // namespace orv::test
