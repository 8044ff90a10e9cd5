// The viewer on desktops other than one plain monitor: two monitors side by side (the window on
// the one holding the pointer, at that monitor's size), a desktop smaller than the smallest screen
// (a screen that fits, every picture column reachable), a panel that reserves rows (the window
// clear of it), and the names, process, machine and icon that task bars read from the window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "harness.h"

namespace orv::e2e {
namespace {

// A picture whose neighbouring pixels differ, so that a view shifted by a pixel never matches.
std::vector<uint32_t> test_picture(int w, int h) {
    std::vector<uint32_t> rgb(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t c = ((x * 3) & 0xFF) << 16 | ((y * 5 + (x >> 8) * 31) & 0xFF) << 8 |
                         (((x ^ y) + 7) & 0xFF);
            rgb[static_cast<size_t>(y) * w + x] = c == 0xFF00FF ? c ^ 1 : c;
        }
    return rgb;
}

class desktop_e2e : public ::testing::Test {
   protected:
    // Starts the viewer on a w x h test picture and waits until its window has grown to sw x sh.
    void start_viewer(int w, int h, int sw, int sh) {
        picture_w = w;
        picture_h = h;
        picture = test_picture(w, h);
        write_bmp(dir.file("p.bmp"), w, h, picture);
        viewer = server->spawn({ORV_VIEWER_PATH, dir.file("p.bmp")});
        std::optional<window_info> found = wait_for_window(*server, viewer.pid(), 20000);
        ASSERT_TRUE(found) << "the viewer opened no window";
        ASSERT_TRUE(wait_for_window_size(*server, found->id, sw, sh, window, 15000))
            << "window is " << window.width << " x " << window.height;
    }

    // Waits until the window shows the picture from column sx (row 0), black beyond its edges.
    bool wait_for_view(int sx, const std::string& what) {
        std::vector<uint32_t> want(static_cast<size_t>(window.width) * window.height, 0);
        for (int y = 0; y < window.height && y < picture_h; ++y)
            for (int x = 0; x < window.width && sx + x < picture_w; ++x)
                want[static_cast<size_t>(y) * window.width + x] =
                    picture[static_cast<size_t>(y) * picture_w + sx + x];
        rgb_image shot;
        bool ok = wait_until(
            [&] {
                shot = screenshot(*server, window);
                return shot.pixels == want;
            },
            10000);
        EXPECT_TRUE(ok) << what << ": the window at (" << window.x << ", " << window.y << ")";
        if (!ok) save_ppm(shot, "/tmp/desk_e2e_view.ppm");
        return ok;
    }

    void quit() {
        focus_window(*server, window.id);
        server->run({"xdotool", "key", "q"});
        EXPECT_EQ(viewer.wait(15000), 0);
    }

    // The root window's _NET_WORKAREA as xprop prints it ("" when there is none).
    std::string work_area() {
        std::string out;
        server->run({"xprop", "-root", "_NET_WORKAREA"}, 10000, &out);
        return out;
    }

    std::unique_ptr<x_server> server;
    process viewer;
    window_info window;
    temp_dir dir;
    std::vector<uint32_t> picture;
    int picture_w = 0, picture_h = 0;
};

// One 3840 x 1080 X screen split by RandR into two 1920 x 1080 monitors: with the pointer on
// either, the window takes that monitor's screen size, 1568 x 980, and lies inside it.
TEST_F(desktop_e2e, two_monitors_give_the_window_to_the_one_holding_the_pointer) {
    struct monitor_case {
        int pointer_x, left;
    };
    for (const monitor_case c : {monitor_case{600, 0}, monitor_case{2500, 1920}}) {
        SCOPED_TRACE("pointer at x " + std::to_string(c.pointer_x));
        server = std::make_unique<x_server>(3840, 1080);
        ASSERT_EQ(
            server->run({"xrandr", "--setmonitor", "left", "1920/508x1080/286+0+0", "screen"}), 0);
        ASSERT_EQ(
            server->run({"xrandr", "--setmonitor", "right", "1920/508x1080/286+1920+0", "none"}),
            0);
        move_pointer(*server, c.pointer_x, 500);
        start_viewer(1700, 1000, 1568, 980);
        EXPECT_GE(window.x, c.left + 13);
        EXPECT_LE(window.x + window.width, c.left + 1920);
        EXPECT_GE(window.y, 13);
        EXPECT_LE(window.y + window.height, 1080);
        wait_for_view(0, "the picture on the chosen monitor");
        quit();
        server.reset();
    }
}

// 1024 x 768 is narrower than the smallest screen of the table (1120 x 700): the screen is the
// largest growth step that fits with its frame, 1008 x 630, the window lies on the desktop, and
// scrolling right reaches the picture's last column.
TEST_F(desktop_e2e, a_small_desktop_gets_a_screen_that_fits_and_every_column_is_reachable) {
    server = std::make_unique<x_server>(1024, 768);
    start_viewer(1200, 700, 1008, 630);  // scrolls 1200 - 1008 = 192 columns across
    EXPECT_GE(window.x, 0);
    EXPECT_GE(window.y, 0);
    EXPECT_LE(window.x + window.width, 1024);
    EXPECT_LE(window.y + window.height, 768);
    wait_for_view(0, "the picture's left part");
    focus_window(*server, window.id);
    server->run({"xdotool", "key", "8"});  // steps of 8: 24 of them reach 192
    server->run({"xdotool", "key", "--repeat", "12", "--delay", "40", "Right"});
    wait_for_view(96, "twelve steps of 8");
    server->run({"xdotool", "key", "--repeat", "12", "--delay", "40", "Right"});
    wait_for_view(192, "the picture's last column at the window's right edge");
    quit();
}

// A dock that reserves the top 40 rows: the window manager leaves them out of the work area, and
// the window's corner is taken 13 pixels below the work area's top, its client area clear of the
// panel.
TEST_F(desktop_e2e, a_panel_with_a_strut_stays_clear_of_the_window) {
    server = std::make_unique<x_server>(1920, 1080);
    process panel =
        server->spawn({std::string(ORV_E2E_PROGRAM_DIR) + "/e2e_client_strut_panel", "40"});
    ASSERT_TRUE(wait_until(
        [&] { return work_area().find("= 0, 40, 1920, 1040") != std::string::npos; }, 10000))
        << "the work area did not leave the panel out: " << work_area();
    start_viewer(1700, 1000, 1568, 980);
    EXPECT_GE(window.y, 40 + 13) << "the client area reaches under the panel";
    EXPECT_LE(window.y + window.height, 1080);
    EXPECT_GE(window.x, 13);
    wait_for_view(0, "the picture below the panel");
    quit();
}

// What task bars read: the class that matches the desktop entry, the process and machine, the
// icon and an icon name that is the title.
TEST_F(desktop_e2e, the_window_carries_its_class_process_machine_icon_and_icon_name) {
    server = std::make_unique<x_server>(1920, 1080);
    start_viewer(200, 100, 1568, 980);
    std::string out;
    const std::string id = std::to_string(window.id);
    server->run({"xprop", "-id", id, "WM_CLASS", "_NET_WM_PID", "WM_CLIENT_MACHINE", "WM_ICON_NAME",
                 "WM_NAME"},
                10000, &out);
    EXPECT_NE(out.find("WM_CLASS(STRING) = \"orvenna\", \"Orvenna\""), std::string::npos) << out;
    EXPECT_NE(out.find("_NET_WM_PID(CARDINAL) = " + std::to_string(viewer.pid())),
              std::string::npos)
        << out;
    char host[HOST_NAME_MAX + 1] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    EXPECT_NE(out.find("WM_CLIENT_MACHINE(STRING) = \"" + std::string(host) + "\""),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("WM_ICON_NAME(STRING) = \"" + window.title + "\""), std::string::npos)
        << out;
    // The icon, set once the window has settled: 16, 32 and 48 pixels square, in one property.
    std::string icon;
    EXPECT_TRUE(wait_until(
        [&] {
            icon.clear();
            server->run({"xprop", "-id", id, "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON"}, 10000,
                        &icon);
            return icon.rfind("_NET_WM_ICON(CARDINAL) = 16, 16, ", 0) == 0;
        },
        10000))
        << icon.substr(0, 80);
    const size_t cards = static_cast<size_t>(std::count(icon.begin(), icon.end(), ',')) + 1;
    EXPECT_EQ(cards, 2 + 16 * 16 + 2 + 32 * 32 + 2 + 48 * 48u);
    quit();
}

}  // namespace
}  // namespace orv::e2e
