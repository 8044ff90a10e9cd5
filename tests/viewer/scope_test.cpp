// The magnifier: the disc filler, the mask, the coordinate mapping, the window-factor table, and
// show_scope's pixels against the magnifier built independently here from its description
// (nearest-pixel stretch of the square under the pointer, round mask, magenta keyed out).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "display/picture_rect.h"
#include "graphics/image_store.h"
#include "graphics/stretch_samples.h"
#include "input/mouse.h"
#include "viewer/viewer.h"
#include "viewer/viewer_fixture.h"

namespace orv {
namespace {

using scope = test::viewer_runtime;
using test::stretch_samples;

constexpr uint32_t black = 0xFF000000;
constexpr uint32_t magenta = 0xFFFF00FF;

// Filled pixels of a disc drawn with fill_circle on a fresh w x h image.
std::vector<uint32_t> disc_pixels(int w, int h, int16_t cx, int16_t cy, int16_t r) {
    int32_t img = new_image(w, h, 32, 1);
    set_dest(img);
    fill_circle(cx, cy, r, black);
    set_dest(0);
    std::vector<uint32_t> px = test::viewer_runtime::pixels_of(img);
    free_image(img, 1);
    return px;
}

// The horizontal span of each row of a disc image: {first, last} or {-1, -1} for an empty row.
std::vector<std::pair<int, int>> row_spans(const std::vector<uint32_t>& px, int w, int h) {
    std::vector<std::pair<int, int>> spans;
    for (int y = 0; y < h; ++y) {
        int first = -1, last = -1;
        for (int x = 0; x < w; ++x)
            if (px[y * w + x] == black) {
                if (first < 0) first = x;
                last = x;
            }
        spans.push_back({first, last});
    }
    return spans;
}

TEST_F(scope, fill_circle_draws_the_small_disc_row_by_row) {
    // Radius 3 around (5, 5): half-widths 1, 2, 3, 3, 3, 2, 1 from row 2 to row 8.
    std::vector<uint32_t> px = disc_pixels(11, 11, 5, 5, 3);
    std::vector<std::pair<int, int>> spans = row_spans(px, 11, 11);
    const int half_width[11] = {-1, -1, 1, 2, 3, 3, 3, 2, 1, -1, -1};
    for (int y = 0; y < 11; ++y) {
        if (half_width[y] < 0) {
            EXPECT_EQ(spans[y].first, -1) << "row " << y;
        } else {
            EXPECT_EQ(spans[y], std::make_pair(5 - half_width[y], 5 + half_width[y]))
                << "row " << y;
        }
    }
    // Every row is one solid span.
    for (int y = 0; y < 11; ++y)
        for (int x = spans[y].first; x >= 0 && x <= spans[y].second; ++x)
            EXPECT_EQ(px[y * 11 + x], black);
}

TEST_F(scope, fill_circle_radius_zero_is_one_pixel_and_negative_radius_is_absolute) {
    std::vector<uint32_t> px = disc_pixels(11, 11, 5, 5, 0);
    for (int i = 0; i < 121; ++i) EXPECT_EQ(px[i], i == 5 * 11 + 5 ? black : 0u) << "pixel " << i;
    EXPECT_EQ(disc_pixels(40, 40, 20, 20, -13), disc_pixels(40, 40, 20, 20, 13));
}

TEST_F(scope, mask_is_a_round_black_disc_in_opaque_magenta) {
    viewer.scope_size = 600;
    build_scope_mask();
    EXPECT_EQ(viewer.mask_size, 600);
    EXPECT_EQ(viewer.mask_radius, 299);
    EXPECT_EQ(dest_handle(), display_handle());
    std::vector<uint32_t> px = pixels_of(viewer.scope_mask);
    ASSERT_EQ(px.size(), 600u * 600u);
    // Inside the radius minus a pixel everything is black, beyond radius plus a pixel magenta,
    // and the disc is symmetric about its centre row and column.
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 600; ++x) {
            double d = std::hypot(x - 299.0, y - 299.0);
            uint32_t p = px[y * 600 + x];
            if (d <= 298.0) {
                ASSERT_EQ(p, black) << x << "," << y;
            }
            if (d >= 300.5) {
                ASSERT_EQ(p, magenta) << x << "," << y;
            }
            ASSERT_TRUE(p == black || p == magenta);
            if (x <= 598 && y <= 598) {
                ASSERT_EQ(p, px[y * 600 + (598 - x)]) << x << "," << y;
                ASSERT_EQ(p, px[(598 - y) * 600 + x]) << x << "," << y;
            }
        }
    EXPECT_EQ(px[299 * 600 + 0], black);  // the disc reaches the left edge on its centre row
    EXPECT_EQ(px[299 * 600 + 598], black);
    EXPECT_EQ(px[299 * 600 + 599], magenta);
    EXPECT_EQ(dialogs_shown(), 0);
}

TEST_F(scope, map_range_maps_linearly) {
    EXPECT_FLOAT_EQ(map_range(5, 0, 10, 0, 100), 50.0f);
    EXPECT_FLOAT_EQ(map_range(2, 1, 3, 10, 20), 15.0f);
    EXPECT_FLOAT_EQ(map_range(5, 10, 0, 0, 100), 50.0f);  // a falling input range
    // The pointer's position on a 4000-pixel screen as a column of a 4000-pixel picture: the
    // edges stay the edges, and positions between are pulled toward 0 by up to one pixel.
    EXPECT_FLOAT_EQ(map_range(0, 0, 4000, 0, 3999), 0.0f);
    EXPECT_FLOAT_EQ(map_range(4000, 0, 4000, 0, 3999), 3999.0f);
    EXPECT_FLOAT_EQ(map_range(783, 0, 4000, 0, 3999), 782.80425f);
    EXPECT_FLOAT_EQ(map_range(2000, 0, 4000, 0, 3999), 1999.5f);
}

int32_t fake_width;
int32_t fake_desktop_width() {
    return fake_width;
}

TEST_F(scope, window_factor_covers_every_desktop_width) {
    const std::pair<int32_t, float> cases[] = {
        {0, 10},    {800, 10},  {1650, 10}, {1651, 14}, {1680, 14}, {1919, 14},
        {1920, 14}, {2560, 14}, {2879, 14}, {2880, 25}, {3000, 25}, {7680, 25},
    };
    for (auto [width, factor] : cases) {
        fake_width = width;
        EXPECT_EQ(choose_window_factor(&fake_desktop_width), factor) << "desktop " << width;
    }
}

// ---- show_scope against an independent construction ------------------------------------------

struct scope_case {
    int16_t factor;
    int16_t size;
    int mouse_x, mouse_y;
    float scroll_x, scroll_y;
};

class scope_pixels : public test::viewer_runtime {
   protected:
    static constexpr int screen_w = 1400, screen_h = 1300;
    static constexpr int pic_w = 2000, pic_h = 1800;

    void SetUp() override {
        test::viewer_runtime::SetUp();
        screen = new_image(screen_w, screen_h, 32, 1);
        set_screen(screen, 0, 0, 1);
        std::vector<uint32_t> scr(static_cast<size_t>(screen_w) * screen_h, 0xFF406080);
        std::memcpy(resolve_image(screen)->pixels, scr.data(), scr.size() * 4);
        // A picture where every pixel differs from its neighbours, with a magenta patch.
        pic.resize(static_cast<size_t>(pic_w) * pic_h);
        for (int y = 0; y < pic_h; ++y)
            for (int x = 0; x < pic_w; ++x) {
                uint32_t c =
                    0xFF000000 | (x * 37 % 256) << 16 | (y * 23 % 256) << 8 | ((x + y) * 11 % 256);
                if ((c & 0xFFFFFF) == 0xFF00FF) c ^= 1;
                if (x >= 700 && x < 720 && y >= 500 && y < 510) c = magenta;
                pic[static_cast<size_t>(y) * pic_w + x] = c;
            }
        picture = make_image(pic_w, pic_h, pic);
        viewer.scope_size = 600;
        build_scope_mask();
        mask = pixels_of(viewer.scope_mask);
        // The window shows the screen unscaled at its top-left corner.
        picture_rect.frame_width.store(screen_w);
        picture_rect.frame_height.store(screen_h);
        picture_rect.scale_x.store(1.0f);
        picture_rect.scale_y.store(1.0f);
        picture_rect.x_offset.store(0);
        picture_rect.y_offset.store(0);
    }

    void point_at(int x, int y) {
        mouse_motion_event(x, y);
        while (mouse_input() != 0) {
        }
    }

    // The screen after the magnifier of case c, built from the description.
    std::vector<uint32_t> expected(const scope_case& c, const std::vector<uint32_t>& before) const {
        std::vector<uint32_t> out = before;
        int half = c.size >> 1;
        int reach = static_cast<int>(
            std::nearbyint(static_cast<float>(half) / static_cast<float>(c.factor)));
        float w = pic_w, h = pic_h;
        int cx = static_cast<int>(std::nearbyint(static_cast<float>(c.mouse_x) / w * (w - 1)));
        int cy = static_cast<int>(std::nearbyint(static_cast<float>(c.mouse_y) / h * (h - 1)));
        int sx0 = cx - reach + static_cast<int>(c.scroll_x),
            sy0 = cy - reach + static_cast<int>(c.scroll_y);
        std::vector<int> col = stretch_samples(sx0, sx0 + 2 * reach, c.size);
        std::vector<int> row = stretch_samples(sy0, sy0 + 2 * reach, c.size);
        std::vector<int> mask_at = stretch_samples(0, 599, c.size);
        int left = c.mouse_x - 1 - half, top = c.mouse_y - 1 - half;
        for (int ty = 0; ty < c.size; ++ty)
            for (int tx = 0; tx < c.size; ++tx) {
                int X = left + tx, Y = top + ty;
                if (X < 0 || Y < 0 || X >= screen_w || Y >= screen_h) continue;
                if (mask[mask_at[ty] * 600 + mask_at[tx]] != black) continue;  // corner
                int px = col[tx], py = row[ty];
                if (px < 0 || py < 0 || px >= pic_w || py >= pic_h)
                    continue;  // outside the picture
                uint32_t p = pic[static_cast<size_t>(py) * pic_w + px];
                if ((p & 0xFFFFFF) == 0xFF00FF) continue;  // keyed out with the corners
                out[static_cast<size_t>(Y) * screen_w + X] = p;
            }
        return out;
    }

    int32_t screen = 0, picture = 0;
    std::vector<uint32_t> pic, mask;
};

TEST_F(scope_pixels, magnifier_matches_the_independent_construction) {
    const scope_case cases[] = {
        {2, 600, 640, 480, 0, 0},        // factor 2: a 301-pixel square doubled
        {8, 600, 700, 650, 120, 33},     // 77 pixels over 600, scrolled picture
        {8, 100, 300, 200, 0, 0},        // 13 pixels over 100
        {3, 1100, 700, 650, 0, 0},       // the 600-pixel mask stretched to 1100
        {2, 600, 10, 20, 0, 0},          // square reaching past the picture's left and top edges
        {5, 300, 716, 506, 0, 0},        // magenta patch under the pointer: a see-through hole
        {4, 900, 1390, 1290, 600, 500},  // disc cut by the screen's right and bottom edges
    };
    for (const scope_case& c : cases) {
        viewer.scroll_x = c.scroll_x;
        viewer.scroll_y = c.scroll_y;
        std::vector<uint32_t> before = pixels_of(screen);
        point_at(c.mouse_x, c.mouse_y);
        ASSERT_EQ(mouse_x(), static_cast<float>(c.mouse_x));
        int32_t probe = new_image(1, 1, 32, 1);
        free_image(probe, 1);

        show_scope(c.factor, picture, c.size, 1.0f, viewer.scope_mask);

        std::vector<uint32_t> got = pixels_of(screen);
        std::vector<uint32_t> want = expected(c, before);
        size_t wrong = 0, first = 0;
        for (size_t i = 0; i < got.size(); ++i)
            if (got[i] != want[i] && wrong++ == 0) first = i;
        EXPECT_EQ(wrong, 0u) << "factor " << c.factor << " size " << c.size << " at " << c.mouse_x
                             << "," << c.mouse_y << ": first wrong pixel " << first % screen_w
                             << "," << first / screen_w << " got " << std::hex << got[first]
                             << " want " << want[first];
        EXPECT_NE(got, before) << "the magnifier drew nothing";
        // The temporary image is gone and the screen is the dest page again.
        EXPECT_EQ(dest_handle(), display_handle());
        int32_t again = new_image(1, 1, 32, 1);
        EXPECT_EQ(again, probe) << "show_scope left an image slot behind";
        free_image(again, 1);
    }
    EXPECT_EQ(dialogs_shown(), 0);
}

}  // namespace
}  // namespace orv
