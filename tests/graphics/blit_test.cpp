// put_image: sampling, mirroring, clipping, same-image copies, pixel combination, graphics
// cursors, errors and the hardware hand-off. Every pixel case runs through both blit paths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/blend.h"
#include "graphics/blit_fixture.h"

namespace orv::test {
namespace {

// The red byte 0x77 keeps this apart from every colour the strips produce, whose red byte is zero,
// so an untouched pixel can't be mistaken for a copied one.
constexpr uint32_t bg = 0xFF777777u;

// Opaque, distinct colours: source pixel i (row y) of a test strip.
uint32_t colour(int32_t x, int32_t y = 0) {
    // x goes in the low byte and y in the next, so colour(2, 1) is 0xFF000102. Both must stay
    // below 256: a larger x would spill into the y byte and two source pixels could share a
    // colour. The largest index used here is 99.
    return 0xFF000000u | uint32_t(y) << 8 | uint32_t(x);
}

// Row-major order, matching how the tests index a whole image: pixel (x, y) is element y * width +
// x.
std::vector<uint32_t> strip(int32_t width, int32_t height = 1) {
    std::vector<uint32_t> px;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) px.push_back(colour(x, y));
    return px;
}

// Turns a list of source columns into expected pixels of row 0. A negative index means the blit
// must leave that destination pixel at the background colour.
std::vector<uint32_t> colours_of(const std::vector<int32_t>& indices) {
    std::vector<uint32_t> out;
    for (int32_t i : indices) out.push_back(i < 0 ? bg : colour(i));
    return out;
}

// Runs a test body once with each blit path.
class both_paths : public blit_test, public ::testing::WithParamInterface<blit_path> {
   protected:
    // The base setup runs first so that the path chosen by the test parameter is the last choice
    // made before the body runs.
    void SetUp() override {
        blit_test::SetUp();
        select_blit_path(GetParam());
    }
};

// GoogleTest needs these suffixes to be unique and made of letters, digits or underscores. Any
// value other than reference is labelled "fast", so a third path added to the list would clash
// with the automatic one.
std::string path_name(const ::testing::TestParamInfo<blit_path>& p) {
    return p.param == blit_path::reference ? "reference" : "fast";
}

INSTANTIATE_TEST_SUITE_P(paths, both_paths,
                         ::testing::Values(blit_path::automatic, blit_path::reference), path_name);

// ---- Sampling ---------------------------------------------------------------------------------

struct stretch_case {
    int32_t source_width;
    int32_t dest_width;
    std::vector<int32_t> expected;  // source column of each destination column
};

// Expected columns for a whole-number enlargement: n = 10 and times = 3 give 0,0,0,1,1,1 and so on
// up to 9,9,9.
std::vector<int32_t> repeat_each(int32_t n, int32_t times) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t k = 0; k < times; ++k) out.push_back(i);
    return out;
}

// Halving puts each destination centre midway between source columns 2i and 2i + 1. The expected
// choice is the lower one in the first half and the upper one in the second, so the picks are
// symmetrical: entries i and 49 - i add up to 99, as with 48 and 51 in the middle.
std::vector<int32_t> hundred_to_fifty() {
    std::vector<int32_t> out;
    for (int32_t i = 0; i <= 48; i += 2) out.push_back(i);
    for (int32_t i = 51; i <= 99; i += 2) out.push_back(i);
    return out;
}

// The expected columns follow from pixel centres. For 3 -> 2 the centres lie at 0.75 and 2.25 in
// source units, which fall in columns 0 and 2; the middle column is dropped.
TEST_P(both_paths, whole_source_over_whole_dest_samples_nearest_pixel) {
    const stretch_case cases[] = {
        {2, 4, {0, 0, 1, 1}},
        {3, 2, {0, 2}},
        {10, 30, repeat_each(10, 3)},
        {100, 50, hundred_to_fifty()},
    };
    for (const stretch_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source_width << " -> " << c.dest_width);
        const int32_t src = image_with(c.source_width, 1, 32, strip(c.source_width));
        const int32_t dst = filled(c.dest_width, 1, 32, bg);
        blit(src, dst, 0);
        EXPECT_EQ(row(dst, 0), colours_of(c.expected));
    }
}

TEST_P(both_paths, shrink_samples_the_same_rows_as_columns) {
    const int32_t src = image_with(100, 100, 32, strip(100, 100));
    const int32_t dst = filled(50, 50, 32, bg);
    blit(src, dst, 0);
    // One list serves both axes, because width and height shrink by the same 100 -> 50 ratio. A
    // different tie rule for rows would show up at the midpoint, where the picks jump from 48 to
    // 51.
    const std::vector<int32_t> picks = hundred_to_fifty();
    const std::vector<uint32_t> out = pixels(dst);
    for (int32_t y = 0; y < 50; ++y)
        for (int32_t x = 0; x < 50; ++x)
            ASSERT_EQ(out[size_t(y) * 50 + x], colour(picks[size_t(x)], picks[size_t(y)]))
                << x << "," << y;
}

// ---- Mirroring --------------------------------------------------------------------------------

struct mirror_case {
    const char* name;
    int32_t dest_width;
    double dx1, dx2, sx1, sx2;
    std::vector<int32_t> expected;
};

// Reversing one rectangle mirrors the picture and reversing both cancels out. In the scaled case
// 7..0 from 0..3, destination column 7 pairs with source column 0, so reading from the left gives
// 3,3,2,2,1,1,0,0.
TEST_P(both_paths, reversed_corner_order_mirrors) {
    const mirror_case cases[] = {
        {"dest reversed", 4, 3, 0, 0, 3, {3, 2, 1, 0}},
        {"source reversed", 4, 0, 3, 3, 0, {3, 2, 1, 0}},
        {"both reversed", 4, 3, 0, 3, 0, {0, 1, 2, 3}},
        {"scaled dest reversed", 8, 7, 0, 0, 3, {3, 3, 2, 2, 1, 1, 0, 0}},
        {"scaled both reversed", 8, 7, 0, 3, 0, {0, 0, 1, 1, 2, 2, 3, 3}},
    };
    for (const mirror_case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t src = image_with(4, 1, 32, strip(4));
        const int32_t dst = filled(c.dest_width, 1, 32, bg);
        // Options 1 and 4 supply the two destination corners, 64 and 512 the two source corners.
        // All four are needed here, since the order within each pair is what is being tested.
        blit(src, dst, 1 | 4 | 64 | 512, c.dx1, 0, c.dx2, 0, c.sx1, 0, c.sx2, 0);
        EXPECT_EQ(row(dst, 0), colours_of(c.expected));
    }
}

TEST_P(both_paths, vertical_mirror_reverses_rows) {
    const int32_t src = image_with(1, 3, 32, strip(1, 3));
    const int32_t dst = filled(1, 3, 32, bg);
    // The destination runs from row 2 up to row 0 while the source stays whole, so source row 0
    // lands in row 2 and the middle row stays where it is.
    blit(src, dst, 1 | 4, 0, 2, 0, 0);
    EXPECT_EQ(pixels(dst), (std::vector<uint32_t>{colour(0, 2), colour(0, 1), colour(0, 0)}));
}

// ---- Clipping ---------------------------------------------------------------------------------

TEST_P(both_paths, destination_left_of_zero_keeps_the_visible_pixels) {
    const int32_t src = image_with(5, 1, 32, strip(5));
    const int32_t dst = filled(5, 1, 32, bg);
    // Clipping two columns off the left must advance the source by two as well: destination column
    // 0 shows source column 2. The five source pixels end at destination column 2, which leaves
    // columns 3 and 4 untouched.
    blit(src, dst, 1, -2, 0);
    EXPECT_EQ(row(dst, 0), colours_of({2, 3, 4, -1, -1}));

    // Scaled: 2 -> 4 over columns -1..2 shows what columns 0..2 of the whole blit show.
    const int32_t two = image_with(2, 1, 32, strip(2));
    const int32_t dst2 = filled(4, 1, 32, bg);
    blit(two, dst2, 1 | 4, -1, 0, 2, 0);
    // The full stretch over four columns is 0,0,1,1. Dropping its first entry leaves 0,1,1, and
    // column 3 lies beyond the rectangle's right edge, so it keeps the background.
    EXPECT_EQ(row(dst2, 0), colours_of({0, 1, 1, -1}));
}

TEST_P(both_paths, scaled_source_partly_outside_leaves_those_columns_untouched) {
    // Source columns -2..7 of a 10-pixel strip, compared with columns 0..9 of the same strip
    // padded by two marker pixels on the left.
    const int32_t src = image_with(10, 1, 32, strip(10));
    // The marker has a full green byte, which row 0 of a strip never has, so finding it in the
    // output identifies columns that sampled outside the original strip.
    std::vector<uint32_t> padded{0xFF00FF00u, 0xFF00FF00u};
    for (uint32_t p : strip(10)) padded.push_back(p);
    const int32_t padded_src = image_with(12, 1, 32, padded);
    const int32_t clipped = filled(30, 1, 32, bg);
    const int32_t whole = filled(30, 1, 32, bg);
    // With no destination corner given, the rectangle covers the whole 30-pixel row. Both calls
    // therefore stretch ten source columns by the same factor of three and can be compared column
    // by column.
    blit(src, clipped, 64 | 512, 0, 0, 0, 0, -2, 0, 7, 0);
    blit(padded_src, whole, 64 | 512, 0, 0, 0, 0, 0, 0, 9, 0);
    const std::vector<uint32_t> a = row(clipped, 0), b = row(whole, 0);
    int32_t untouched = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (b[i] == 0xFF00FF00u) {
            EXPECT_EQ(a[i], bg) << i;
            ++untouched;
        } else {
            EXPECT_EQ(a[i], b[i]) << i;
        }
    }
    // Two outside source columns, each three destination pixels wide, make six. The count also
    // proves that the marker branch ran; without it the loop could pass with no clipped column at
    // all.
    EXPECT_EQ(untouched, 6);
}

TEST_P(both_paths, rectangles_wholly_outside_draw_nothing_without_error) {
    const int32_t src = image_with(4, 4, 32, strip(4, 4));
    const int32_t dst = filled(6, 6, 32, bg);
    // Column 6 is the first one past a six-pixel row, so this is the nearest position that is
    // completely outside.
    blit(src, dst, 1, 6, 0);                                       // right of the destination
    blit(src, dst, 1 | 64 | 512, 0, 0, 0, 0, 10, 10, 13, 13);      // unscaled, source outside
    blit(src, dst, 1 | 4 | 64 | 512, 0, 0, 5, 5, -9, -9, -6, -6);  // scaled, source outside
    EXPECT_EQ(pixels(dst), std::vector<uint32_t>(36, bg));
    EXPECT_EQ(take_error(), 0u);
}

// A one-pixel-wide scaled destination is not clipped against the source by the general rule; its
// one sample must come from inside the source or nothing is drawn.
TEST_P(both_paths, one_pixel_scaled_destination_never_samples_outside_the_source) {
    const int32_t src = image_with(4, 4, 32, strip(4, 4));
    const int32_t dst = filled(10, 10, 32, bg);
    // The source columns -5..-3 miss the image while its rows 0..3 are valid, so the x check alone
    // has to stop the draw. The next call swaps the roles: valid columns, with rows starting at 4,
    // one below the last.
    blit(src, dst, 1 | 4 | 64 | 512, 3, 3, 3, 8, -5, 0, -3, 3);  // x: one column, source left
    blit(src, dst, 1 | 4 | 64 | 512, 3, 3, 8, 3, 0, 4, 3, 9);    // y: one row, source below
    EXPECT_EQ(pixels(dst), std::vector<uint32_t>(100, bg));

    // Three source columns shrink to one destination column, and the sample is the first of them,
    // column 1. Vertically four rows become eight, so each source row appears twice, which is y /
    // 2.
    blit(src, dst, 1 | 4 | 64 | 512, 3, 0, 3, 7, 1, 0, 3, 3);  // inside: column 1 stretched
    for (int32_t y = 0; y < 8; ++y) EXPECT_EQ(pixels(dst)[size_t(y) * 10 + 3], colour(1, y / 2));
}

// ---- Same image -------------------------------------------------------------------------------

TEST_P(both_paths, overlapping_blit_within_one_image_reads_the_old_pixels) {
    const int32_t img = image_with(10, 1, 32, strip(10));
    // Source 0..7 and destination 2..9 overlap. A plain left-to-right copy would overwrite column
    // 2 with 0 before reading it, and column 4 would then show 0 instead of 2.
    blit(img, img, 1 | 4 | 64 | 512, 2, 0, 9, 0, 0, 0, 7, 0);
    EXPECT_EQ(row(img, 0), colours_of({0, 1, 0, 1, 2, 3, 4, 5, 6, 7}));

    // Scaled: the same as stretching from a separate copy made before the call.
    const int32_t a = image_with(10, 3, 32, strip(10, 3));
    // The copy has to be taken before the blit below changes the image, because it stands for the
    // old pixels. The third image starts with the same contents as the first, so any pixel a blit
    // leaves alone also compares equal.
    const int32_t copy = copy_image(a, 0, 0);
    const int32_t b = image_with(10, 3, 32, strip(10, 3));
    blit(a, a, 64 | 512, 0, 0, 0, 0, 0, 0, 4, 1);
    blit(copy, b, 64 | 512, 0, 0, 0, 0, 0, 0, 4, 1);
    EXPECT_EQ(pixels(a), pixels(b));
    EXPECT_EQ(take_error(), 0u);
}

// ---- Combining pixels -------------------------------------------------------------------------

struct blend_case {
    const char* name;
    uint32_t source;
    uint32_t dest;
    bool dont_blend;
    uint32_t expected;
};

// Near half alpha the channels are averaged and rounded down: red 255 over 0 and blue 0 over 255
// both give 127, or 0x7F. The transparent-destination row shows that the old colour still counts
// in full when its alpha is 0; only the resulting alpha differs, 0x80 rather than 0xFF.
TEST_P(both_paths, thirty_two_bit_pixels_combine_by_source_alpha) {
    const blend_case cases[] = {
        {"50% red over blue", 0x80FF0000u, 0xFF0000FFu, false, 0xFF7F007Fu},
        {"alpha 127 averages too", 0x7FFF0000u, 0xFF0000FFu, false, 0xFF7F007Fu},
        {"50% over transparent", 0x80FF0000u, 0x000000FFu, false, 0x807F007Fu},
        {"quarter white over black", 0x40FFFFFFu, 0xFF000000u, false, 0xFF404040u},
        {"alpha 0 leaves the pixel", 0x00123456u, 0xFFABCDEFu, false, 0xFFABCDEFu},
        {"alpha 255 replaces, alpha too", 0xFF123456u, 0x80ABCDEFu, false, 0xFF123456u},
        {"dont-blend copies the value", 0x80FF0000u, 0xFF0000FFu, true, 0x80FF0000u},
    };
    for (const blend_case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t src = filled(3, 2, 32, c.source);
        const int32_t dst = filled(3, 2, 32, c.dest);
        if (c.dont_blend) set_dont_blend(dst, image_handle_given);
        blit(src, dst, 1, 0, 0);
        EXPECT_EQ(pixels(dst), std::vector<uint32_t>(6, c.expected));
    }
}

// The same source is drawn before and after index 5 is made its clear colour. A 32-bit destination
// receives palette colours, while a 256-colour one receives the indices themselves.
TEST_P(both_paths, palette_transparent_index_is_skipped) {
    const uint32_t blue = vga_palette_256()[1];
    const int32_t src = image_with(3, 1, 256, {5, 1, 5});
    const int32_t dst32 = filled(3, 1, 32, bg);
    const int32_t dst8 = filled(3, 1, 256, 9);
    blit(src, dst32, 1, 0, 0);
    blit(src, dst8, 1, 0, 0);
    EXPECT_EQ(row(dst32, 0),
              (std::vector<uint32_t>{vga_palette_256()[5], blue, vga_palette_256()[5]}));
    EXPECT_EQ(row(dst8, 0), (std::vector<uint32_t>{5, 1, 5}));

    set_clear_colour(5, src, 2 | 4);
    ASSERT_EQ(take_error(), 0u);
    // Fresh destinations are needed here: the earlier pair already shows index 5 in its outer
    // pixels, so a skipped pixel there would look just like a drawn one.
    const int32_t keyed32 = filled(3, 1, 32, bg);
    const int32_t keyed8 = filled(3, 1, 256, 9);
    blit(src, keyed32, 1, 0, 0);
    blit(src, keyed8, 1, 0, 0);
    EXPECT_EQ(row(keyed32, 0), (std::vector<uint32_t>{bg, blue, bg}));
    EXPECT_EQ(row(keyed8, 0), (std::vector<uint32_t>{9, 1, 9}));
}

// ---- Graphics cursors -------------------------------------------------------------------------

struct cursor_case {
    const char* name;
    int32_t options;
    std::vector<double> corners;  // dx1 dy1 dx2 dy2 sx1 sy1 sx2 sy2
    float dest_x, dest_y, source_x, source_y;
};

// A corner that was given is where the cursor lands, but a size taken from a whole image is added
// in full. First corner (3, 4) with a 4 x 6 source ends at (7, 10), one past the last pixel,
// whereas source corners (3, 5) to (1, 1) move (2, 3) by the distances 2 and 4 to (4, 7).
TEST_F(blit_test, graphics_cursors_move_to_the_far_corners) {
    // Source 4 x 6, destination 20 x 10; the destination cursor starts at (10, 20).
    const cursor_case cases[] = {
        {"nothing given", 0, {0, 0, 0, 0, 0, 0, 0, 0}, 20, 10, 4, 6},
        {"first corner", 1, {3, 4, 0, 0, 0, 0, 0, 0}, 7, 10, 4, 6},
        {"both corners", 1 | 4, {1, 2, 7, 8, 0, 0, 0, 0}, 7, 8, 4, 6},
        {"source rectangle", 64 | 512, {0, 0, 0, 0, 1, 1, 3, 5}, 20, 10, 3, 5},
        {"first corner and source", 1 | 64 | 512, {2, 3, 0, 0, 3, 5, 1, 1}, 4, 7, 1, 1},
        {"first corner relative", 1 | 2, {3, 4, 0, 0, 0, 0, 0, 0}, 17, 30, 4, 6},
        {"second corner relative", 1 | 4 | 16, {1, 2, 3, 3, 0, 0, 0, 0}, 4, 5, 4, 6},
        {"source second relative", 64 | 512 | 1024, {0, 0, 0, 0, 1, 1, 2, 3}, 20, 10, 3, 4},
    };
    for (const cursor_case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t src = image_with(4, 6, 32, strip(4, 6));
        const int32_t dst = filled(20, 10, 32, bg);
        // This start differs from every expected result in both coordinates, so a cursor that did
        // not move fails each case. It also feeds the relative case: 10 + 3 + 4 = 17 and 20 + 4 +
        // 6 = 30.
        record(dst).gx = 10;
        record(dst).gy = 20;
        const std::vector<double>& k = c.corners;
        blit(src, dst, c.options, k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7]);
        EXPECT_EQ(take_error(), 0u);
        EXPECT_FLOAT_EQ(record(dst).gx, c.dest_x);
        EXPECT_FLOAT_EQ(record(dst).gy, c.dest_y);
        EXPECT_FLOAT_EQ(record(src).gx, c.source_x);
        EXPECT_FLOAT_EQ(record(src).gy, c.source_y);
    }
}

TEST_F(blit_test, relative_first_corner_draws_at_the_cursor) {
    const int32_t src = image_with(2, 1, 32, strip(2));
    const int32_t dst = filled(6, 1, 32, bg);
    record(dst).gx = 3;
    record(dst).gy = 0;
    // Cursor column 3 plus the offset 1 starts the drawing at column 4, and the two source pixels
    // fill the row exactly to its end.
    blit(src, dst, 1 | 2, 1, 0);
    EXPECT_EQ(row(dst, 0), colours_of({-1, -1, -1, -1, 0, 1}));
}

// ---- Errors -----------------------------------------------------------------------------------

TEST_F(blit_test, forbidden_pairs_and_bad_handles_draw_nothing) {
    const int32_t img32 = filled(4, 4, 32, 0xFF123456u);
    const int32_t img8 = filled(4, 4, 256, 3);
    const int32_t text = new_image(10, 5, 0, image_mode_given);
    ASSERT_LT(text, -1);
    const int32_t dst32 = filled(4, 4, 32, bg);
    struct error_case {
        const char* name;
        int32_t source, dest, options;
        uint32_t error;
    } cases[] = {
        {"text source", text, dst32, 0, 5},
        {"text destination", img8, text, 0, 5},
        {"32-bit onto palette", img32, img8, 0, 5},
        {"first source corner alone", img32, dst32, 64, 5},
        {"first dest and first source corner", img32, dst32, 1 | 64, 5},
        {"bad source handle", -999, dst32, 0, 258},
        {"bad destination handle", img32, -999, 0, 258},
        {"hardware destination", img32, hardware_handle(3), 0, 258},
    };
    for (const error_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The source corner (1, 1) is passed each time but matters just in the two cases that set
        // 64. Those leave out 512, and a first source corner without a second is refused with
        // error 5.
        blit(c.source, c.dest, c.options, 0, 0, 0, 0, 1, 1, 0, 0);
        EXPECT_EQ(take_error(), c.error);
    }
    EXPECT_EQ(pixels(dst32), std::vector<uint32_t>(16, bg));
    EXPECT_EQ(pixels(img8), std::vector<uint32_t>(16, 3));
}

// Cursors move before the rectangle combination is checked. Even though the call ends in error 5,
// they land on the sizes of the two images, 20 x 10 and 4 x 6, as when no corners are given.
TEST_F(blit_test, failing_rectangle_check_still_moves_the_cursors) {
    const int32_t src = image_with(4, 6, 32, strip(4, 6));
    const int32_t dst = filled(20, 10, 32, bg);
    blit(src, dst, 64, 0, 0, 0, 0, 1, 1);
    EXPECT_EQ(take_error(), 5u);
    EXPECT_FLOAT_EQ(record(dst).gx, 20);
    EXPECT_FLOAT_EQ(record(src).gy, 6);
}

TEST_F(blit_test, default_images_are_the_source_and_dest_pages) {
    const int32_t src = image_with(2, 1, 32, strip(2));
    const int32_t dst = filled(2, 1, 32, bg);
    set_source(src);
    set_dest(dst);
    // With options 0 the two zero handles are ignored and the images set just above are used.
    // Treating the zeros as real handles would leave the destination at the background colour.
    put_image(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(row(dst, 0), colours_of({0, 1}));
}

// ---- Hardware source --------------------------------------------------------------------------

std::vector<hardware_blit_command> queued;
// A plain function has no fixture object to reach, so the commands are collected in a variable at
// namespace level, which the fixture empties before each test.
void capture(const hardware_blit_command& c) {
    queued.push_back(c);
}

// Stands in for the hardware layer: images 5 and 6 exist, both are 64 x 32, and image 6 has
// blending off. No real drawing takes place, so the tests inspect the queued commands instead.
class hardware_blit_test : public blit_test {
   protected:
    void SetUp() override {
        blit_test::SetUp();
        queued.clear();
        hardware_image_hooks hooks;
        hooks.exists = [](int32_t n) { return n == 5 || n == 6; };
        hooks.width = [](int32_t) { return 64; };
        hooks.height = [](int32_t) { return 32; };
        hooks.blend_off = [](int32_t n) { return uint8_t(n == 6); };
        register_hardware_image_hooks(hooks);
        register_hardware_blit_queue(capture);
    }
};

// Missing corners are filled in with inclusive coordinates, so a 64 x 32 image spans 0..63 and
// 0..31. The four calls cover both software screen targets and hardware targets with blending
// switched off on either side.
TEST_F(hardware_blit_test, queues_a_draw_command_with_completed_rectangles) {
    const int32_t screen_w = display_page()->width, screen_h = display_page()->height;
    put_image(hardware_handle(5), 0, 8, 0, 0, 0, 0, 0, 0, 0, 0);
    put_image(hardware_handle(5), 1, 8 | 32 | 1 | 128, 3, 4, 0, 0, 0, 0, 0, 0);
    put_image(hardware_handle(6), hardware_handle(5), 8 | 32 | 64 | 512, 0, 0, 0, 0, 1, 2, 9, 8);
    put_image(hardware_handle(5), hardware_handle(6), 8 | 32, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(take_error(), 0u);
    // This has to stop the test on a mismatch, because the lines below index four entries and
    // would read past the end of a shorter vector.
    ASSERT_EQ(queued.size(), 4u);

    const hardware_blit_command& a = queued[0];
    EXPECT_EQ(a.source, 5);
    EXPECT_EQ(a.destination, 0);
    EXPECT_EQ((std::vector<float>{a.sx1, a.sy1, a.sx2, a.sy2}), (std::vector<float>{0, 0, 63, 31}));
    EXPECT_EQ((std::vector<float>{a.dx1, a.dy1, a.dx2, a.dy2}),
              (std::vector<float>{0, 0, float(screen_w - 1), float(screen_h - 1)}));
    EXPECT_EQ(a.smooth, 0);
    EXPECT_EQ(a.blend, 1);

    const hardware_blit_command& b = queued[1];
    // Destination 1 is passed on as -1. Its far corner is the first one plus the source extent: 3
    // + 63 = 66 and 4 + 31 = 35.
    EXPECT_EQ(b.destination, -1);
    EXPECT_EQ((std::vector<float>{b.dx1, b.dy1, b.dx2, b.dy2}), (std::vector<float>{3, 4, 66, 35}));
    // This call sets option 128 and the first one did not, which accounts for the different smooth
    // values.
    EXPECT_EQ(b.smooth, 1);

    EXPECT_EQ(queued[2].destination, 5);
    EXPECT_EQ((std::vector<float>{queued[2].sx1, queued[2].sy1, queued[2].sx2, queued[2].sy2}),
              (std::vector<float>{1, 2, 9, 8}));
    EXPECT_EQ(queued[2].blend, 0);  // the source has blending off
    EXPECT_EQ(queued[3].blend, 0);  // the hardware destination has blending off
}

// Destination 2 is refused with error 5, unlike 0 and 1, while a hardware handle that does not
// exist gives 258 on either side. The last call is valid in itself and fails just because no queue
// is registered.
TEST_F(hardware_blit_test, bad_destinations_and_a_missing_queue_are_errors) {
    put_image(hardware_handle(5), 2, 8 | 32, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(take_error(), 5u);
    put_image(hardware_handle(5), hardware_handle(7), 8 | 32, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(take_error(), 258u);
    put_image(hardware_handle(7), 0, 8, 0, 0, 0, 0, 0, 0, 0, 0);  // not a live hardware image
    EXPECT_EQ(take_error(), 258u);
    register_hardware_blit_queue(nullptr);
    put_image(hardware_handle(5), 0, 8, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(take_error(), 258u);
    EXPECT_TRUE(queued.empty());
}

}  // namespace
}  // namespace orv::test
