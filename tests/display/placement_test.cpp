// Placement of the frame in the window, the windowed sizing rule and the Alt+Enter cycle.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>

#include "display/display_frames.h"
#include "display/picture_rect.h"
#include "display/window_sizing.h"

namespace orv {
namespace {

// Checks calculations against tables of worked numbers, and shared state through short sequences
// of calls. compute_placement turns frame size, window size and modes into a picture rectangle;
// the result is compared field by field, handed to letterbox_bars to see that bars and picture
// meet without overlap, and passed to publish_placement, which fills the shared picture_rect.
// decide_window_size gets a state that can outlive one call, so a size it asked for can be seen
// not to cause another request. The cycle tests work on globals, which their fixture resets around
// each test, and play the renderer's part by taking the pending request.
struct placement_case {
    const char* name;
    int32_t fw, fh, ww, wh, fullscreen, resize, smoothing;
    // right and bottom are the last covered pixels, not one past them: an offset of 60 and a width
    // of 1800 give right = 60 + 1800 - 1 = 1859.
    int32_t x_offset, y_offset, right, bottom, picture_width, picture_height;
    float scale_x, scale_y;
    // letterbox is 1 for bars at the left and right, 2 for bars at the top and bottom, 0 for none.
    // smooth is the outcome, which can differ from the smoothing input: the exact-size row asks
    // for 1 and gets 0, the scaled window asks for 0 and gets 1.
    int32_t letterbox, smooth;
};

// In mode 2 the smaller of the two ratios wins: for 1000x600 on 1920x1080 they are 1.92 and 1.8,
// so the picture is 1800 wide and (1920 - 1800) / 2 = 60 is left on each side. The 1366x768 row
// shows the rounding: 768 * 1920 / 1366 is about 1079.5, cut to 1079, and scale_y is then 1079 /
// 768 rather than a copy of scale_x.
TEST(placement, matches_the_table_of_windows_and_frames) {
    const placement_case cases[] = {
        {"pillar box 1000x600", 1000, 600, 1920, 1080, 2, 0, 0, 60, 0, 1859, 1079, 1800, 1080, 1.8f,
         1.8f, 1, 0},
        {"pillar box 640x480", 640, 480, 1920, 1080, 2, 0, 0, 240, 0, 1679, 1079, 1440, 1080, 2.25f,
         2.25f, 1, 0},
        {"letter box 800x200", 800, 200, 1920, 1080, 2, 0, 1, 0, 300, 1919, 779, 1920, 480, 2.4f,
         2.4f, 2, 1},
        {"letter box 1366x768", 1366, 768, 1920, 1080, 2, 0, 0, 0, 1, 1919, 1079, 1920, 1079,
         1920.0f / 1366.0f, 1079.0f / 768.0f, 2, 0},
        {"mode 1 stretches", 1000, 600, 1920, 1080, 1, 0, 1, 0, 0, 1919, 1079, 1920, 1080, 1.92f,
         1.8f, 0, 1},
        {"windowed unscaled", 800, 600, 640, 400, 0, 0, 0, 0, 0, 799, 599, 800, 600, 1.0f, 1.0f, 0,
         0},
        {"windowed scaled stretches", 400, 300, 800, 400, 0, 2, 0, 0, 0, 799, 399, 800, 400, 2.0f,
         4.0f / 3.0f, 0, 1},
        {"exact size is never smoothed", 1920, 1080, 1920, 1080, 2, 0, 1, 0, 0, 1919, 1079, 1920,
         1080, 1.0f, 1.0f, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        placement p =
            compute_placement(c.fw, c.fh, c.ww, c.wh, c.fullscreen, c.resize, c.smoothing);
        EXPECT_EQ(p.x_offset, c.x_offset);
        EXPECT_EQ(p.y_offset, c.y_offset);
        EXPECT_EQ(p.right, c.right);
        EXPECT_EQ(p.bottom, c.bottom);
        EXPECT_EQ(p.picture_width, c.picture_width);
        EXPECT_EQ(p.picture_height, c.picture_height);
        // The scales come from float division, so they are compared within a few units in the last
        // place, while the pixel fields must match exactly.
        EXPECT_FLOAT_EQ(p.scale_x, c.scale_x);
        EXPECT_FLOAT_EQ(p.scale_y, c.scale_y);
        EXPECT_EQ(p.letterbox_kind, c.letterbox);
        EXPECT_EQ(p.smooth, c.smooth);
    }
}

// Window pixels covered along one axis by page pixels 0..n-1, as the renderer maps a page
// rectangle: from round(0 * scale) + offset, int(n * scale + 0.99) pixels wide.
std::pair<int32_t, int32_t> picture_span(int32_t n, float scale, int32_t offset) {
    // Page pixel 0 lands on the offset whatever the scale is. The 0.99 keeps a product just under
    // a whole number from losing a pixel: 1078.9999 still gives 1079, and 1000 * 1.8 from offset
    // 60 gives 60..1859.
    const int32_t first = offset;
    return {first, first + static_cast<int32_t>(static_cast<float>(n) * scale + 0.99f) - 1};
}

// Full screen with square pixels: the two bars and the drawn picture split the window exactly,
// with no bar over a picture pixel; a centred picture leaves bars of equal width, or one pixel
// apart when the leftover is odd.
TEST(placement, letterbox_bars_leave_every_picture_pixel_visible) {
    struct bar_case {
        int32_t fw, fh, ww, wh;
        int32_t first_bar, second_bar;  // widths (kind 1) or heights (kind 2)
    };
    // The odd leftover pixel may fall on either side: 1366x768 expects 1 and 0, while 999x77
    // expects 344 and 345. A change in how the offset is rounded shows up in these rows.
    const bar_case cases[] = {
        {1000, 600, 1920, 1080, 60, 60},  {640, 480, 1920, 1080, 240, 240},
        {800, 200, 1920, 1080, 300, 300}, {1366, 768, 1920, 1080, 1, 0},
        {333, 331, 1920, 1080, 417, 417}, {601, 1001, 1920, 1080, 636, 636},
        {600, 1000, 1080, 1920, 61, 60},  {480, 640, 1080, 1920, 240, 240},
        {200, 800, 1080, 1920, 300, 300}, {331, 333, 1081, 1919, 416, 416},
        {999, 77, 1023, 767, 344, 345},   {77, 999, 1023, 767, 482, 482},
    };
    for (const bar_case& c : cases) {
        const std::string name = std::to_string(c.fw) + "x" + std::to_string(c.fh) + " on " +
                                 std::to_string(c.ww) + "x" + std::to_string(c.wh);
        const placement p = compute_placement(c.fw, c.fh, c.ww, c.wh, 2, 0, 0);
        // Kind 0 has to stop the test here, because the code below treats whatever is not kind 1
        // as top and bottom bars.
        ASSERT_NE(p.letterbox_kind, 0) << name;
        const std::array<window_band, 2> bars = letterbox_bars(p, c.ww, c.wh);
        const bool columns = p.letterbox_kind == 1;
        const auto [first, last] = columns ? picture_span(c.fw, p.scale_x, p.x_offset)
                                           : picture_span(c.fh, p.scale_y, p.y_offset);
        const int32_t length = columns ? c.ww : c.wh;
        const int32_t across = columns ? c.wh : c.ww;
        // along gives a band's extent in the direction in which the bars take up space, and side
        // its extent across that. With the two helpers the same checks serve both kinds of bars.
        auto along = [&](const window_band& b) {
            return columns ? std::pair{b.left, b.right} : std::pair{b.top, b.bottom};
        };
        auto side = [&](const window_band& b) {
            return columns ? std::pair{b.top, b.bottom} : std::pair{b.left, b.right};
        };
        // The first band must end one pixel before the picture and the second start one pixel
        // after it. A missing bar comes out as an empty range: for 1366x768 the picture ends at
        // row 1079, so the second band is 1080..1079.
        EXPECT_EQ(along(bars[0]), std::pair(0, first - 1)) << name;
        EXPECT_EQ(along(bars[1]), std::pair(last + 1, length - 1)) << name;
        for (const window_band& b : bars) {
            // An empty band covers nothing, so its other two edges are left unchecked; a band with
            // pixels must span the whole window.
            if (along(b).second >= along(b).first) {
                EXPECT_EQ(side(b), std::pair(0, across - 1)) << name;
            }
        }
        // The checks above only show that bars and picture agree with each other. These compare
        // with fixed widths, so a picture that is shifted together with its bars still fails.
        EXPECT_EQ(first, c.first_bar) << name;
        EXPECT_EQ(length - 1 - last, c.second_bar) << name;
    }
    // A stretched picture has no bars, and both bands must say so by having right below left.
    const std::array<window_band, 2> none =
        letterbox_bars(compute_placement(1000, 600, 1920, 1080, 1, 0, 0), 1920, 1080);
    for (const window_band& b : none) EXPECT_LT(b.right, b.left);
}

// The frame and window sizes go in beside the placement, so the test reads back both computed
// values, such as the offset 60, and sizes that were passed in.
TEST(placement, publish_makes_the_words_readable_elsewhere) {
    placement p = compute_placement(1000, 600, 1920, 1080, 2, 0, 0);
    publish_placement(p, 1000, 600, 1920, 1080);
    EXPECT_EQ(picture_rect.x_offset.load(), 60);
    EXPECT_FLOAT_EQ(picture_rect.scale_x.load(), 1.8f);
    EXPECT_EQ(picture_rect.frame_width.load(), 1000);
    EXPECT_EQ(picture_rect.window_height.load(), 1080);
}

struct sizing_case {
    const char* name;
    // The first pair is the frame size and the second the window size now. The seventh number is 1
    // in the rows that hold the aspect; the eighth is 1 where a dragged window springs back.
    window_sizing_input in;
    window_sizing_state before;
    bool reshape;
    int32_t width, height;
};

TEST(window_sizing, follows_the_frame_and_keeps_the_aspect) {
    // Starting point for the aspect rows: 800x400 with ratio 2. The side that moved further from
    // it is kept and the other derived: 1000x420 moved by 200 and 20, so the width stays and the
    // height becomes 1000 / 2 = 500; 820x600 moved by 20 and 200, so the width becomes 600 * 2 =
    // 1200.
    window_sizing_state at_800x400{800, 400, 2.0f, 2.0f};
    const sizing_case cases[] = {
        {"window takes a new frame size",
         {1000, 600, 640, 400, 640, 400, 0, 1},
         {},
         true,
         1000,
         600},
        {"dragged window springs back", {640, 400, 700, 500, 640, 400, 0, 1}, {}, true, 640, 400},
        {"resizable window keeps its size", {640, 400, 700, 500, 640, 400, 0, 0}, {}, false, 0, 0},
        {"resizable window still follows a new frame",
         {800, 400, 700, 500, 640, 400, 0, 0},
         {},
         true,
         800,
         400},
        {"same size: nothing", {640, 400, 640, 400, 640, 400, 0, 1}, {}, false, 0, 0},
        {"only the width changed: keep it",
         {800, 400, 900, 400, 800, 400, 1, 0},
         at_800x400,
         true,
         900,
         450},
        {"only the height changed: keep it",
         {800, 400, 800, 500, 800, 400, 1, 0},
         at_800x400,
         true,
         1000,
         500},
        {"width changed more: keep the width",
         {800, 400, 1000, 420, 800, 400, 1, 0},
         at_800x400,
         true,
         1000,
         500},
        {"height changed more: keep the height",
         {800, 400, 820, 600, 800, 400, 1, 0},
         at_800x400,
         true,
         1200,
         600},
        {"aspect already right", {800, 400, 1000, 500, 800, 400, 1, 0}, at_800x400, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window_sizing_state s = c.before;
        window_sizing_action a = decide_window_size(s, c.in);
        EXPECT_EQ(a.reshape, c.reshape);
        // Rows that expect no reshape carry 0, 0 as filler, so the size is compared only when one
        // is expected.
        if (c.reshape) {
            EXPECT_EQ(a.width, c.width);
            EXPECT_EQ(a.height, c.height);
        }
    }
}

// Both calls must share s. The drag to 900x400 calls for 900 / 2 = 450 rows; once the window
// reports 900x450 the answer must be no, or each reshape would set off the next.
TEST(window_sizing, imposed_aspect_is_not_fought_again) {
    window_sizing_state s{800, 400, 2.0f, 2.0f};
    window_sizing_action a = decide_window_size(s, {800, 400, 900, 400, 800, 400, 1, 0});
    ASSERT_TRUE(a.reshape);
    // The reshape arrives with the imposed size: no further change.
    a = decide_window_size(s, {800, 400, 900, 450, 900, 400, 1, 0});
    EXPECT_FALSE(a.reshape);
}

class fullscreen_cycle_test : public ::testing::Test {
   protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    // -1 means that no request is waiting; 0 could not serve, as it is windowed mode itself.
    // Running this before and after each test keeps the globals from leaking into other tests.
    static void reset() {
        fullscreen_mode = 0;
        fullscreen_request = -1;
        fullscreen_smooth = 0;
        fullscreen_cycle_only_mode = 0;
        fullscreen_smooth_rule = 0;
        frame_force_refresh = 0;
    }
    // Steps once; the renderer acts on the request at once.
    static std::pair<int32_t, int32_t> step() {
        // Cleared first, so that the check after the call proves this very step asked for a
        // refresh.
        frame_force_refresh = 0;
        advance_fullscreen_cycle();
        EXPECT_EQ(frame_force_refresh.load(), 1);
        // Taking the request also puts -1 back, so the next step starts from the mode now in force
        // and not from a request already carried out.
        int32_t r = fullscreen_request.exchange(-1);
        if (r != -1) fullscreen_mode = r;
        return {fullscreen_mode.load(), fullscreen_smooth.load()};
    }
};

TEST_F(fullscreen_cycle_test, default_cycle_visits_every_presentation) {
    using p = std::pair<int32_t, int32_t>;
    EXPECT_EQ(step(), p(1, 0));
    EXPECT_EQ(step(), p(1, 1));
    EXPECT_EQ(step(), p(2, 0));
    EXPECT_EQ(step(), p(2, 1));
    EXPECT_EQ(step(), p(0, 0));
}

// No renderer takes the request here, so fullscreen_mode stays 0 throughout. A cycle that started
// from the mode would request 1 unsmoothed each time and never reach 2.
TEST_F(fullscreen_cycle_test, pending_request_is_the_starting_point) {
    advance_fullscreen_cycle();  // windowed -> request 1
    advance_fullscreen_cycle();  // request 1 unsmoothed -> 1 smoothed (request stays 1)
    EXPECT_EQ(fullscreen_request.load(), 1);
    EXPECT_EQ(fullscreen_smooth.load(), 1);
    advance_fullscreen_cycle();
    EXPECT_EQ(fullscreen_request.load(), 2);
    EXPECT_EQ(fullscreen_smooth.load(), 0);
}

// With both settings at 2 the cycle skips mode 1 and the unsmoothed form of mode 2, leaving one
// full-screen stop before windowed mode.
TEST_F(fullscreen_cycle_test, restricted_cycle) {
    using p = std::pair<int32_t, int32_t>;
    fullscreen_cycle_only_mode = 2;
    fullscreen_smooth_rule = 2;
    EXPECT_EQ(step(), p(2, 1));
    EXPECT_EQ(step(), p(0, 0));
}

}  // namespace
}  // namespace orv
