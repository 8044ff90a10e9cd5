// The monitor holding the pointer, its part of the work area, and the corner of a window kept
// inside it.
#include "display/desktop_area.h"

#include <gtest/gtest.h>

#include <vector>

#include "display/window_sizing.h"

namespace orv {
namespace {

constexpr screen_box screen{0, 0, 3840, 1080};
constexpr screen_box left{0, 0, 1920, 1080}, right{1920, 0, 1920, 1080};

struct monitor_case {
    const char* what;
    std::vector<screen_box> monitors;
    int32_t x, y;
    screen_box want;
};

TEST(desktop_area, the_monitor_holding_the_pointer_is_chosen) {
    const monitor_case cases[] = {
        {"left", {left, right}, 100, 100, left},
        {"right", {left, right}, 2500, 500, right},
        {"right edge of the left", {left, right}, 1919, 1079, left},
        {"first column of the right", {left, right}, 1920, 0, right},
        // A monitor for the whole screen listed beside the halves: the half wins.
        {"whole screen listed too", {screen, right, left}, 100, 100, left},
        // A pointer outside every monitor (on another screen): the first one listed.
        {"nowhere", {right, left}, -1, -1, right},
        {"no monitors", {}, 100, 100, screen},
    };
    for (const monitor_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(monitor_at(c.x, c.y, c.monitors, screen), c.want);
    }
}

TEST(desktop_area, the_work_area_is_cut_to_the_monitor) {
    // A panel of 32 rows at the top of both monitors and one of 48 columns at the right.
    const screen_box work{0, 32, 3792, 1048};
    EXPECT_EQ(monitor_work_area(left, work), (screen_box{0, 32, 1920, 1048}));
    EXPECT_EQ(monitor_work_area(right, work), (screen_box{1920, 32, 1872, 1048}));
    EXPECT_EQ(monitor_work_area(right, {}), right) << "no work area";
    EXPECT_EQ(monitor_work_area(right, {0, 0, 1920, 1080}), right) << "areas that do not meet";
}

TEST(desktop_area, the_corner_keeps_the_framed_window_inside) {
    const frame_extents frame{2, 2, 20, 4};
    EXPECT_EQ(window_corner({0, 32, 1920, 1048}, frame, 1568, 980, 13), (screen_point{13, 45}));
    // 1568 + 4 columns from 13 would end at 1585 > 1580: moved back to 8.
    EXPECT_EQ(window_corner({0, 0, 1580, 1080}, frame, 1568, 980, 13), (screen_point{8, 13}));
    // Larger than the area: its top-left.
    EXPECT_EQ(window_corner({100, 50, 800, 600}, frame, 1568, 980, 13), (screen_point{100, 50}));
}

TEST(settle_timer, one_present_once_the_size_has_stayed_the_same) {
    settle_timer t;
    EXPECT_FALSE(t.due(1000));
    EXPECT_EQ(t.wait_ms(1000), -1) << "nothing due at rest";
    t.changed(1000);  // a growth step
    t.changed(1050);  // the next one puts the present off
    EXPECT_FALSE(t.due(1299));
    EXPECT_EQ(t.wait_ms(1200), 100);
    EXPECT_TRUE(t.due(1300));
    EXPECT_EQ(t.wait_ms(1400), 0);
    t.taken();
    EXPECT_FALSE(t.due(5000)) << "once only";
    EXPECT_EQ(t.wait_ms(5000), -1);
}

}  // namespace
}  // namespace orv
