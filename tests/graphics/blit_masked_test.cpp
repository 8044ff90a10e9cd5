// restore_picture_window against the whole redraw it stands for inside its rectangle, and
// put_masked_stretch against the four calls it stands for, made one by one through a real
// temporary image on the reference blit path: every screen pixel and every graphics cursor must
// come out the same. The cases cover translucent and key-coloured picture pixels, masks of any
// alpha, a square reaching past the picture, a stamp reaching past the screen, mask stretching
// both ways, mirroring and blending switched off on each image.
#include "graphics/blit_masked.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "graphics/blit_fixture.h"
#include "graphics/drawing.h"

namespace orv::test {
namespace {

// Each masked_case is turned into pixels by seeded generators, so building it twice gives two
// identical sets of images. One set goes through the separate calls on the reference path, the
// other through the single call, and the screens and cursors are then compared. The restore tests
// borrow the same picture generator but compare a screen with its own earlier state. The decline
// tests check that a refusal leaves the screen as it was. This key colour is shared by the
// pictures, the masks and the requests, so keyed pixels turn up in both layers.
constexpr uint32_t key_colour = 0xFFFF00FFu;

// A linear congruential generator whose state wraps at 64 bits. The upper half is returned because
// the low bits of such a generator repeat after short periods.
struct random_words {
    uint64_t state;
    uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(state >> 32);
    }
};

enum class picture_kind { opaque, translucent };
enum class mask_kind { disc, any_alpha };

struct masked_case {
    std::string name;
    picture_kind picture;
    mask_kind mask;
    int32_t picture_w, picture_h;
    // Sides of the mask image and of the square drawn on the screen, then the enlargement; the
    // mask is stretched whenever the first two differ.
    int32_t mask_size, size, factor;
    int32_t centre_x, centre_y;  // picture pixel under the pointer
    int32_t screen_w, screen_h;
    double dx, dy;  // top-left of the square on the screen
    // The defaulted fields come last so that a row of the table can leave them out.
    bool mirrored = false;
    uint8_t blend_off_picture = 0, blend_off_mask = 0, blend_off_screen = 0;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const masked_case& c, std::ostream* os) {
    *os << c.name;
}

// Noise; translucent pictures mix every alpha class the blend treats apart, and both kinds hold
// pixels of the key colour.
std::vector<uint32_t> picture_pixels(const masked_case& c) {
    // Eight entries, so the top three bits of a random word pick one; 255 is listed three times to
    // keep opaque pixels common.
    static constexpr uint32_t alphas[] = {0, 1, 127, 128, 200, 255, 255, 255};
    // The seed depends only on the case, which makes the pictures of the two image sets equal.
    random_words r{uint64_t(c.picture_w) * 7919 + uint64_t(c.picture)};
    std::vector<uint32_t> px(size_t(c.picture_w) * c.picture_h);
    for (auto& p : px) {
        uint32_t v = r.next();
        uint32_t a = c.picture == picture_kind::opaque ? 255 : alphas[v >> 29];
        p = a << 24 | (v & 0x00FFFFFFu);
        // About one pixel in 32 takes the key's colour but keeps its own alpha, so in translucent
        // pictures some pixels differ from the key in alpha alone.
        if ((v & 31) == 0) p = a << 24 | (key_colour & 0x00FFFFFFu);
    }
    return px;
}

// The viewer's kind of mask (magenta corners, a disc keyed to transparent black) or noise.
std::vector<uint32_t> mask_pixels(const masked_case& c) {
    const int32_t n = c.mask_size;
    std::vector<uint32_t> px(size_t(n) * n);
    random_words r{uint64_t(n) * 104729};
    // The radius also serves as the centre coordinate. For a mask of 40 it is 19, so the disc
    // spans columns 0 to 38 and column 39 is all key colour.
    const int32_t radius = n / 2 - 1;
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x) {
            uint32_t& p = px[size_t(y) * n + x];
            if (c.mask == mask_kind::disc) {
                const int32_t ex = x - radius, ey = y - radius;
                p = ex * ex + ey * ey <= radius * radius ? 0x00000000u : key_colour;
            } else {
                const uint32_t v = r.next();
                // The low three bits choose: about one pixel in eight is the key, one in eight is
                // transparent black, and the others keep the whole random word, alpha included.
                p = (v & 7) == 0 ? key_colour : (v & 7) == 1 ? 0 : v;
            }
        }
    return px;
}

class masked_stretch_test : public blit_test, public ::testing::WithParamInterface<masked_case> {
   protected:
    struct images {
        int32_t picture, mask, screen;
    };

    // Called twice per test, so everything here has to come from the case or from fixed seeds; a
    // shared generator would make the two screens differ before anything is drawn.
    images make_images(const masked_case& c) {
        images i{};
        i.picture = image_with(c.picture_w, c.picture_h, 32, picture_pixels(c));
        i.mask = image_with(c.mask_size, c.mask_size, 32, mask_pixels(c));
        std::vector<uint32_t> screen(size_t(c.screen_w) * c.screen_h);
        random_words r{99};
        // Setting the top bit keeps each screen pixel's alpha at 128 or more.
        for (auto& p : screen) p = r.next() | 0x80000000u;
        i.screen = image_with(c.screen_w, c.screen_h, 32, screen);
        record(i.picture).blend_off = c.blend_off_picture;
        record(i.mask).blend_off = c.blend_off_mask;
        record(i.screen).blend_off = c.blend_off_screen;
        return i;
    }

    masked_stretch request(const masked_case& c, const images& i) {
        // Half the square divided by the factor, rounded to nearest. Size 40 at factor 4 gives (20
        // + 2) / 4 = 5, so a centre of 45 takes picture columns 40 to 50.
        const int32_t reach = (c.size / 2 + c.factor / 2) / c.factor;
        masked_stretch m{};
        m.picture = i.picture;
        m.mask = i.mask;
        m.screen = i.screen;
        m.size = c.size;
        m.sx1 = c.centre_x - reach;
        m.sy1 = c.centre_y - reach;
        m.sx2 = c.centre_x + reach;
        m.sy2 = c.centre_y + reach;
        // Only the x corners change places, which mirrors left to right and leaves the rows in
        // order.
        if (c.mirrored) std::swap(m.sx1, m.sx2);
        m.key = key_colour;
        m.dx = c.dx;
        m.dy = c.dy;
        return m;
    }

    // The four calls, through a temporary image.
    static void literally(const masked_stretch& m) {
        const int32_t temp = new_image(m.size, m.size, image_mode_32bit, image_mode_given);
        // No destination rectangle is flagged, so the zeros are placeholders and the source square
        // is stretched over the whole temporary image.
        put_image(m.picture, temp, blit_both_handles | blit_source_rect, 0, 0, 0, 0, m.sx1, m.sy1,
                  m.sx2, m.sy2);
        put_image(m.mask, temp, blit_both_handles, 0, 0, 0, 0, 0, 0, 0, 0);
        // Keying has to follow the mask, because the mask's corners bring in the key colour; done
        // earlier, those corners would be stamped onto the screen. It also catches key-coloured
        // picture pixels that show through the disc.
        set_clear_colour(m.key, temp, clear_colour_value_given | clear_colour_handle_given);
        put_image(temp, m.screen, blit_both_handles | blit_dest_first, m.dx, m.dy, 0, 0, 0, 0, 0,
                  0);
        free_image(temp, image_handle_given);
    }

    // The order of images is fixed, so the vectors of two sets can be compared element by element.
    std::vector<float> cursors(const images& i) {
        std::vector<float> out;
        for (int32_t h : {i.picture, i.mask, i.screen}) {
            out.push_back(record(h).gx);
            out.push_back(record(h).gy);
        }
        return out;
    }
};

TEST_P(masked_stretch_test, draws_what_the_four_calls_draw) {
    const masked_case& c = GetParam();
    const images literal = make_images(c);
    // A second set is needed because drawing changes the screen, and the cursors are part of the
    // comparison.
    const images fused = make_images(c);

    select_blit_path(blit_path::reference);
    literally(request(c, literal));
    // Fatal, since a reference result that came with an error is nothing to compare against.
    ASSERT_EQ(take_error(), 0);
    select_blit_path(blit_path::automatic);
    // The single call works without the caller noticing a change of destination page, so the
    // handle is noted here and checked afterwards.
    const int32_t dest_before = dest_handle();
    ASSERT_TRUE(put_masked_stretch(request(c, fused)));
    EXPECT_EQ(take_error(), 0);
    EXPECT_EQ(dest_handle(), dest_before);

    const std::vector<uint32_t> want = pixels(literal.screen), got = pixels(fused.screen);
    ASSERT_EQ(want.size(), got.size());
    int32_t wrong = 0, first_wrong = -1;
    // The counter is touched only for a differing pixel, so first_wrong is set once, at the first
    // difference, and stays -1 when there is none.
    for (size_t k = 0; k < want.size(); ++k)
        if (want[k] != got[k] && wrong++ == 0) first_wrong = int32_t(k);
    // The streamed operands are evaluated only when the check fails, so want and got are never
    // indexed with -1. The index is split by the screen width: 165 on an 80-wide screen is x 5, y
    // 2.
    EXPECT_EQ(wrong, 0) << "first at x " << first_wrong % c.screen_w << ", y "
                        << first_wrong / c.screen_w << ": want " << std::hex << want[first_wrong]
                        << ", got " << got[first_wrong];
    EXPECT_EQ(cursors(fused), cursors(literal));
}

// GoogleTest requires these names to be unique and free of spaces and punctuation, hence the
// underscores in the table.
std::string case_name(const ::testing::TestParamInfo<masked_case>& p) {
    return p.param.name;
}

// The centre and factor decide how far a square overhangs. In square_past_picture_corner the reach
// is (20 + 1) / 2 = 10, so centre 2, 1 asks for columns -8 to 12 and rows -9 to 11. Values after
// dx and dy are the mirror flag and the blend switches of picture, mask and screen.
const masked_case cases[] = {
    // name, picture, mask, picture w h, mask, size, factor, centre, screen w h, dx dy
    {"viewer_like_x4", picture_kind::opaque, mask_kind::disc, 90, 70, 40, 40, 4, 45, 35, 80, 60, 20,
     10},
    {"translucent_picture_x2", picture_kind::translucent, mask_kind::disc, 90, 70, 40, 40, 2, 45,
     35, 80, 60, 20, 10},
    {"larger_than_mask_x3", picture_kind::translucent, mask_kind::disc, 90, 70, 40, 73, 3, 40, 30,
     100, 90, 5, 5},
    {"smaller_than_mask_x8", picture_kind::opaque, mask_kind::disc, 90, 70, 40, 17, 8, 40, 30, 50,
     40, 5, 5},
    {"square_past_picture_corner", picture_kind::opaque, mask_kind::disc, 60, 50, 40, 40, 2, 2, 1,
     80, 60, 10, 10},
    {"square_past_far_corner", picture_kind::translucent, mask_kind::disc, 60, 50, 40, 40, 2, 58,
     49, 80, 60, 10, 10},
    {"stamp_past_screen_top_left", picture_kind::opaque, mask_kind::disc, 90, 70, 40, 40, 4, 45, 35,
     80, 60, -23, -11},
    {"stamp_past_screen_bottom_right", picture_kind::translucent, mask_kind::disc, 90, 70, 40, 40,
     4, 45, 35, 80, 60, 61, 47},
    {"stamp_off_screen", picture_kind::opaque, mask_kind::disc, 90, 70, 40, 40, 4, 45, 35, 80, 60,
     200, 10},
    {"square_outside_picture", picture_kind::opaque, mask_kind::disc, 30, 30, 40, 40, 2, 200, 200,
     80, 60, 10, 10},
    {"any_alpha_mask", picture_kind::translucent, mask_kind::any_alpha, 90, 70, 40, 40, 2, 45, 35,
     80, 60, 20, 10},
    {"any_alpha_mask_stretched", picture_kind::opaque, mask_kind::any_alpha, 90, 70, 30, 55, 5, 45,
     35, 80, 60, 3, 2},
    {"mirrored_stretch", picture_kind::translucent, mask_kind::disc, 90, 70, 40, 40, 2, 45, 35, 80,
     60, 20, 10, true},
    {"picture_blend_off", picture_kind::translucent, mask_kind::disc, 90, 70, 40, 40, 2, 45, 35, 80,
     60, 20, 10, false, 1},
    {"mask_blend_off", picture_kind::translucent, mask_kind::any_alpha, 90, 70, 40, 40, 2, 45, 35,
     80, 60, 20, 10, false, 0, 1},
    {"screen_blend_off", picture_kind::translucent, mask_kind::disc, 90, 70, 40, 40, 3, 45, 35, 80,
     60, 20, 10, false, 0, 0, 1},
};

INSTANTIATE_TEST_SUITE_P(cases, masked_stretch_test, ::testing::ValuesIn(cases), case_name);

// Images it cannot stand in for: nothing is drawn and no cursor moves, so the caller's own calls
// give the only result.
TEST_F(blit_test, masked_stretch_declines_without_drawing) {
    const int32_t picture = filled(20, 20, 32, 0xFF123456u);
    const int32_t mask = filled(10, 10, 32, 0u);
    const int32_t screen = filled(30, 30, 32, 0xFF000000u);
    const int32_t palette = filled(20, 20, 256, 3);
    struct decline_case {
        const char* name;
        int32_t picture, mask, screen;
    };
    const decline_case declined[] = {
        {"screen is the picture", picture, mask, picture},
        {"picture is the mask", mask, mask, screen},
        {"palette picture", palette, mask, screen},
        {"freed slot", -4000, mask, screen},
    };
    for (const auto& d : declined) {
        masked_stretch m{d.picture, d.mask, d.screen, 10, 0, 0, 4, 4, key_colour, 1, 1};
        const std::vector<uint32_t> before = pixels(screen);
        const float cursor_before = record(screen).gx;
        EXPECT_FALSE(masked_stretch_possible(m)) << d.name;
        EXPECT_FALSE(put_masked_stretch(m)) << d.name;
        // A refusal must not leave an error pending, or the caller would find it after its own
        // successful calls.
        EXPECT_EQ(take_error(), 0) << d.name;
        EXPECT_EQ(pixels(screen), before) << d.name;
        EXPECT_EQ(record(screen).gx, cursor_before) << d.name;
    }
}

// ---- Putting a picture window back ---------------------------------------------------------

struct restore_case {
    const char* name;
    picture_kind picture;
    int32_t picture_w, picture_h;  // the screen is 40 x 30
    double scroll_x, scroll_y;
    // Both corners belong to the rectangle, and they may lie outside the screen.
    int32_t x1, y1, x2, y2;  // the rectangle put back
};

// The screen shows the window, something is drawn over a rectangle, and the rectangle is put
// back: every pixel must be what the whole redraw leaves (the background colour where the picture
// does not reach, the picture blended over it elsewhere), and no cursor may move.
TEST_F(blit_test, picture_window_is_put_back_as_the_whole_redraw_leaves_it) {
    const restore_case restores[] = {
        {"inside", picture_kind::opaque, 90, 70, 11, 7, 5, 4, 25, 20},
        {"translucent picture", picture_kind::translucent, 90, 70, 11, 7, 5, 4, 25, 20},
        {"past the top-left corner", picture_kind::translucent, 90, 70, 3, 2, -8, -6, 12, 9},
        {"past the bottom-right corner", picture_kind::opaque, 90, 70, 50, 40, 30, 22, 47, 41},
        {"picture smaller than the screen", picture_kind::translucent, 25, 18, 0, 0, 10, 8, 39, 29},
        {"off the screen", picture_kind::opaque, 90, 70, 0, 0, 45, 3, 60, 20},
    };
    for (const restore_case& c : restores) {
        SCOPED_TRACE(c.name);
        // picture_pixels reads only the kind, width and height, so the remaining fields can stay
        // zero.
        masked_case look{};
        look.picture = c.picture;
        look.picture_w = c.picture_w;
        look.picture_h = c.picture_h;
        const int32_t picture = image_with(c.picture_w, c.picture_h, 32, picture_pixels(look));
        const int32_t screen = filled(40, 30, 32, 0u);
        // clear_screen is given no handle and works on the destination page; the restore call also
        // declines when the screen is not that page.
        set_dest(screen);
        // An alpha of 64 rather than 255 lets the background's alpha, not just its colour, count
        // in the comparison.
        record(screen).bg_colour = 0x40102030u;
        clear_screen(0, 0, 0);
        // Corners are inclusive, so both rectangles measure 40 x 30 and the picture is copied
        // unscaled; the smaller picture leaves part of its source rectangle empty.
        put_image(picture, screen, blit_both_handles | blit_dest_rect | blit_source_rect, 0, 0, 39,
                  29, c.scroll_x, c.scroll_y, c.scroll_x + 39, c.scroll_y + 29);
        const std::vector<uint32_t> want = pixels(screen);
        // Noted after the redraw, so that only movement caused by the restore shows up.
        const float cursors[] = {record(picture).gx, record(picture).gy, record(screen).gx,
                                 record(screen).gy};

        // The damage is written straight into memory because a drawing call could move a cursor or
        // blend the colour.
        auto* px = reinterpret_cast<uint32_t*>(record(screen).pixels);
        // Clamped to the screen: columns -8 to 12 become 0 to 12. For the rectangle starting at x
        // 45 the loop never runs, yet the restore still has to report success.
        for (int32_t y = std::max(c.y1, 0); y <= std::min(c.y2, 29); ++y)
            for (int32_t x = std::max(c.x1, 0); x <= std::min(c.x2, 39); ++x)
                px[y * 40 + x] = 0xFFABCDEFu;
        EXPECT_TRUE(restore_picture_window(
            {picture, screen, c.scroll_x, c.scroll_y, c.x1, c.y1, c.x2, c.y2}));
        EXPECT_EQ(take_error(), 0);
        EXPECT_EQ(pixels(screen), want);
        const float after[] = {record(picture).gx, record(picture).gy, record(screen).gx,
                               record(screen).gy};
        // Exact float comparison is meant here, as an untouched cursor keeps the same value.
        EXPECT_TRUE(std::equal(std::begin(after), std::end(after), std::begin(cursors)));
        set_dest(0);
    }
}

// Where the result could differ from the redraw's, nothing is drawn and the caller redraws.
TEST_F(blit_test, picture_window_is_not_put_back_where_the_redraw_could_differ) {
    const int32_t picture = filled(50, 40, 32, 0xFF123456u);
    const int32_t screen = filled(30, 20, 32, 0xFF000000u);
    const int32_t other = filled(30, 20, 32, 0xFF000000u);
    const int32_t palette = filled(30, 20, 256, 3);
    struct decline_case {
        const char* name;
        int32_t picture, screen, dest;
        double scroll_x;
        uint8_t coord_mode;
    };
    const decline_case declined[] = {
        {"scroll between pixels", picture, screen, screen, 2.5, 0},
        {"screen is not the dest page", picture, screen, other, 0, 0},
        {"a view on the screen", picture, screen, screen, 0, 1},
        {"palette screen", picture, palette, palette, 0, 0},
        {"screen is the picture", picture, picture, picture, 0, 0},
    };
    for (const auto& d : declined) {
        set_dest(d.dest);
        // Set on the image itself and put back after the check, because the cases share their
        // images and a leftover mode could cause a later refusal for the wrong reason.
        record(d.screen).coord_mode = d.coord_mode;
        const std::vector<uint32_t> before = pixels(d.screen);
        EXPECT_FALSE(restore_picture_window({d.picture, d.screen, d.scroll_x, 0, 0, 0, 9, 9}))
            << d.name;
        EXPECT_EQ(pixels(d.screen), before) << d.name;
        record(d.screen).coord_mode = 0;
        set_dest(0);
    }
}

}  // namespace
}  // namespace orv::test
