// The viewer's screen on small desktops and beside panels: the factor falls to the largest growth
// step whose framed window fits the monitor's work area, and the corner keeps the window inside.
#include <gtest/gtest.h>

#include "display/desktop_area.h"
#include "viewer/viewer.h"

namespace orv {
namespace {

struct fit_case {
    const char* what;
    float table_factor;
    screen_box work;
    frame_extents frame;
    float factor;
    screen_point corner;
};

TEST(screen_fit, factor_falls_to_the_largest_step_that_fits_and_the_corner_keeps_it_inside) {
    const frame_extents openbox{1, 1, 20, 5};
    const fit_case cases[] = {
        // The table's size fits: nothing changes.
        {"1920 x 1080", 14, {0, 0, 1920, 1080}, openbox, 14, {13, 13}},
        {"right monitor", 14, {1920, 0, 1920, 1080}, openbox, 14, {1933, 13}},
        {"no frame known", 14, {0, 0, 1920, 1080}, {}, 14, {13, 13}},
        // 1024 x 768: 1120 x 700 is too wide; 1008 x 630 with its frame fits.
        {"1024 x 768", 10, {0, 0, 1024, 768}, openbox, 9, {13, 13}},
        // Exactly fitting: the corner moves back to keep the frame inside.
        {"exact width", 10, {0, 0, 1010, 800}, openbox, 9, {0, 13}},
        {"one pixel short", 10, {0, 0, 1009, 800}, openbox, 8, {13, 13}},
        // The height decides: a panel of 100 rows at the top of 1024 x 768.
        {"panel on top", 10, {0, 100, 1024, 668}, openbox, 9, {13, 113}},
        {"tall panel", 10, {0, 100, 1024, 560}, openbox, 7, {13, 113}},
        // Nothing fits: the first step, moved back to the left edge.
        {"640 x 480", 10, {0, 0, 640, 480}, openbox, 6, {0, 13}},
        // No work area (no window): the table's factor at (13, 13).
        {"unknown", 10, {}, {}, 10, {13, 13}},
    };
    for (const fit_case& c : cases) {
        SCOPED_TRACE(c.what);
        desktop_area d;
        d.monitor = c.work;
        d.work = c.work;
        d.frame = c.frame;
        const float f = fitting_window_factor(c.table_factor, d);
        EXPECT_EQ(f, c.factor);
        EXPECT_EQ(grown_window_corner(f, d), c.corner);
    }
}

}  // namespace
}  // namespace orv
