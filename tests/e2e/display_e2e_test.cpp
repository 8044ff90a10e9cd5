// The display side through a real window: the window takes the size of a 32-bit screen page and
// shows it pixel for pixel, a title set before the window exists is its title, a redrawn page
// replaces the picture, closing through the window manager ends the process with status 0, and a
// lost X server ends it with status 1; the window draws only when something on screen can change.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

// Xlib defines None, which gtest uses as a name: it comes after gtest.
// clang-format off
#include <X11/Xlib.h>
// clang-format on

#include "harness.h"

namespace orv::e2e {
namespace {

uint32_t pattern_rgb(uint32_t x, uint32_t y, uint32_t shift) {
    return (((x * 7 + shift) & 0xFF) << 16) | (((y * 5) & 0xFF) << 8) | ((x ^ y) & 0xFF);
}

// "(x,y)", formatted in one piece: GCC 12 at -O3 warns (restrict) about a false overlap in
// "(" + std::to_string(x).
std::string point_text(int x, int y) {
    char text[32];
    std::snprintf(text, sizeof text, "(%d,%d)", x, y);
    return text;
}

// Number of pixels that differ from the pattern (the first mismatch is reported in *where).
int mismatches(const rgb_image& shot, uint32_t shift, std::string* where) {
    int bad = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            if (shot.at(x, y) != pattern_rgb(uint32_t(x), uint32_t(y), shift)) {
                if (bad++ == 0 && where) *where = point_text(x, y);
            }
    return bad;
}

class display_e2e : public ::testing::Test {
   protected:
    void start(const env_list& env, int w, int h) {
        server = std::make_unique<x_server>(1024, 768);
        program = server->spawn({std::string(ORV_E2E_PROGRAM_DIR) + "/e2e_prog_display_page"}, env);
        std::optional<window_info> found = wait_for_window(*server, program.pid());
        ASSERT_TRUE(found) << "no window";
        ASSERT_TRUE(wait_for_window_size(*server, found->id, w, h, window, 10000))
            << "window is " << window.width << " x " << window.height;
    }
    // Waits until the window shows the pattern with this shift; returns the mismatch count.
    int wait_for_pattern(uint32_t shift) {
        int bad = -1;
        std::string where;
        wait_until(
            [&] {
                // The window manager may have moved the window: read its place every time.
                window = window_state(*server, window.id).value_or(window);
                bad = mismatches(screenshot(*server, window), shift, &where);
                return bad == 0;
            },
            10000);
        if (bad) ADD_FAILURE() << bad << " pixels differ, first at " << where;
        return bad;
    }

    std::unique_ptr<x_server> server;
    process program;
    window_info window;
};

TEST_F(display_e2e, window_takes_the_page_size_and_shows_it_pixel_for_pixel) {
    start({}, 320, 200);
    EXPECT_EQ(window.title, "Untitled");
    EXPECT_EQ(wait_for_pattern(0), 0);
    close_window(*server, window.id);
    EXPECT_EQ(program.wait(10000), 0);
}

TEST_F(display_e2e, odd_sized_page_and_a_redrawn_picture) {
    start({{"ORV_DISPLAY_WIDTH", "301"}, {"ORV_DISPLAY_HEIGHT", "173"}}, 301, 173);
    EXPECT_EQ(wait_for_pattern(0), 0);
    focus_window(*server, window.id);
    key(*server, "F2");
    EXPECT_EQ(wait_for_pattern(1), 0);
    close_window(*server, window.id);
    EXPECT_EQ(program.wait(10000), 0);
}

TEST_F(display_e2e, title_set_before_the_window_exists_is_its_title) {
    start({{"ORV_DISPLAY_HIDDEN", "1"}, {"ORV_DISPLAY_TITLE", "orv early title"}}, 320, 200);
    EXPECT_EQ(window.title, "orv early title");
    EXPECT_EQ(wait_for_pattern(0), 0);
    close_window(*server, window.id);
    EXPECT_EQ(program.wait(10000), 0);
}

// A window that is hidden and shown again has lost its contents; the picture must come back
// although no new frame is produced.
TEST_F(display_e2e, picture_comes_back_after_the_window_is_uncovered) {
    start({}, 320, 200);
    ASSERT_EQ(wait_for_pattern(0), 0);
    char id[32];
    std::snprintf(id, sizeof id, "%lu", window.id);
    server->run({"xdotool", "windowunmap", "--sync", id});
    server->run({"xdotool", "windowmap", "--sync", id});
    EXPECT_EQ(wait_for_pattern(0), 0);
    close_window(*server, window.id);
    EXPECT_EQ(program.wait(10000), 0);
}

// A hardware image drawn into another hardware image (through its framebuffer object) is there
// when the second one is drawn onto the window: the first image's pattern inside the green one.
TEST_F(display_e2e, hardware_image_drawn_into_another_shows_in_it) {
    start({}, 320, 200);
    ASSERT_EQ(wait_for_pattern(0), 0);
    focus_window(*server, window.id);
    key(*server, "F4");
    auto expected = [](int x, int y) -> uint32_t {
        if (x < 100 || x >= 180 || y < 20 || y >= 80) return pattern_rgb(x, y, 0);
        if (x >= 110 && x < 150 && y >= 40 && y < 70) return pattern_rgb(x - 110, y - 40, 100);
        return 0x00FF00;
    };
    int bad = -1;
    std::string where;
    wait_until(
        [&] {
            window = window_state(*server, window.id).value_or(window);
            rgb_image shot = screenshot(*server, window);
            bad = 0;
            for (int y = 0; y < shot.height; ++y)
                for (int x = 0; x < shot.width; ++x)
                    if (shot.at(x, y) != expected(x, y) && bad++ == 0) where = point_text(x, y);
            return bad == 0;
        },
        10000);
    EXPECT_EQ(bad, 0) << "first difference at " << where;
    close_window(*server, window.id);
    EXPECT_EQ(program.wait(10000), 0);
}

// Settings the program writes while the window thread rests take effect at once: the window,
// made larger while resizing is allowed, springs back to the page size when it no longer is, and
// a full-screen request fills the screen. Nothing else happens meanwhile that would wake the
// window thread: the program writes each setting half a second after its key.
TEST_F(display_e2e, settings_written_while_the_window_rests_take_effect) {
    start({}, 320, 200);
    ASSERT_EQ(wait_for_pattern(0), 0);
    focus_window(*server, window.id);
    auto window_becomes = [&](int w, int h) {
        return wait_for_window_size(*server, window.id, w, h, window, 10000);
    };
    key(*server, "F5");
    ASSERT_TRUE(wait_until(
        [&] {
            window = window_state(*server, window.id).value_or(window);
            return window.title == "resizable";
        },
        10000));
    char id[32];
    std::snprintf(id, sizeof id, "%lu", window.id);
    server->run({"xdotool", "windowsize", "--sync", id, "400", "300"});
    ASSERT_TRUE(window_becomes(400, 300)) << "window is " << window.width << " x " << window.height;
    key(*server, "F6");
    EXPECT_TRUE(window_becomes(320, 200)) << "window is " << window.width << " x " << window.height;
    key(*server, "F7");
    EXPECT_TRUE(window_becomes(1024, 768))
        << "window is " << window.width << " x " << window.height;
    close_window(*server, window.id);
    EXPECT_EQ(program.wait(10000), 0);
}

// The X server going away ends the process at once with status 1, while every runtime thread is
// still at work (no orderly exit is possible without the window).
TEST_F(display_e2e, lost_x_server_ends_the_program_with_status_1) {
    start({}, 320, 200);
    ASSERT_EQ(wait_for_pattern(0), 0);
    server.reset();
    EXPECT_EQ(program.wait(10000), 1);
}

// Alt+Enter steps through the full-screen presentations: stretched, then square pixels with black
// bands, and back to the page-sized window.
TEST_F(display_e2e, alt_enter_cycles_through_full_screen) {
    start({}, 320, 200);
    ASSERT_EQ(wait_for_pattern(0), 0);
    focus_window(*server, window.id);
    key(*server, "alt+Return");  // mode 1, stretched over 1024 x 768
    ASSERT_TRUE(wait_for_window_size(*server, window.id, 1024, 768, window, 10000))
        << "window is " << window.width << " x " << window.height;
    key(*server, "alt+Return");  // mode 1 smoothed
    key(*server, "alt+Return");  // mode 2: 320 x 200 at 3.2 is 1024 x 640, bands of 64 rows
    // Page pixel (px, py) covers window pixels from (px * 3.2, 64 + py * 3.2); test its centre.
    auto placed_correctly = [&](std::string* why) {
        rgb_image shot = screenshot(*server, window);
        if (shot.width != 1024 || shot.height != 768) return false;
        for (int y : {0, 30, 63, 704, 767})
            for (int x : {0, 500, 1023})
                if (shot.at(x, y) != 0) {
                    *why = "band pixel (" + std::to_string(x) + "," + std::to_string(y) + ")";
                    return false;
                }
        for (int py = 0; py < 200; py += 13)
            for (int px = 0; px < 320; px += 11) {
                int wx = static_cast<int>((px + 0.5) * 3.2),
                    wy = 64 + static_cast<int>((py + 0.5) * 3.2);
                if (shot.at(wx, wy) != pattern_rgb(uint32_t(px), uint32_t(py), 0)) {
                    *why = "page pixel (" + std::to_string(px) + "," + std::to_string(py) + ")";
                    return false;
                }
            }
        return true;
    };
    std::string why;
    EXPECT_TRUE(wait_until([&] { return placed_correctly(&why); }, 10000)) << why;
    key(*server, "alt+Return");  // mode 2 smoothed
    key(*server, "alt+Return");  // windowed again, at the page size
    EXPECT_TRUE(wait_for_window_size(*server, window.id, 320, 200, window, 10000))
        << "window is " << window.width << " x " << window.height;
    EXPECT_EQ(wait_for_pattern(0), 0);
    close_window(*server, window.id);
    EXPECT_EQ(program.wait(10000), 0);
}

// A new frame that differs from the one on screen in a band of rows is drawn in those rows only.
// The window must show what a whole render of the same page shows: pixel for pixel at the page's
// size, and scaled with smoothing in full screen, where a band render is compared with a second
// program that starts with the band already changed.
TEST_F(display_e2e, a_changed_band_shows_what_a_whole_render_shows) {
    start({}, 320, 200);
    ASSERT_EQ(wait_for_pattern(0), 0);
    focus_window(*server, window.id);
    key(*server, "F3");  // the first frame after the start is compared with the whole picture
    key(*server, "F3");
    auto band_shown = [&](uint32_t band_shift, std::string* why) {
        window = window_state(*server, window.id).value_or(window);
        rgb_image shot = screenshot(*server, window);
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x) {
                const uint32_t shift = y >= 90 && y <= 109 ? band_shift : 0;
                if (shot.at(x, y) != pattern_rgb(uint32_t(x), uint32_t(y), shift)) {
                    *why = point_text(x, y);
                    return false;
                }
            }
        return true;
    };
    std::string why;
    EXPECT_TRUE(wait_until([&] { return band_shown(2, &why); }, 10000)) << why;

    // Full screen, smoothed and letterboxed (mode 2 smoothed); returns the settled picture.
    auto smoothed_full_screen = [&](bool press_band_key) {
        focus_window(*server, window.id);
        for (int i = 0; i < 4; ++i) key(*server, "alt+Return");
        wait_for_window_size(*server, window.id, 1024, 768, window, 10000);
        usleep(1500 * 1000);
        if (press_band_key) {  // the first frame after the switch is a whole one
            key(*server, "F3");
            usleep(500 * 1000);
            key(*server, "F3");
            usleep(1500 * 1000);
        }
        window = window_state(*server, window.id).value_or(window);
        return screenshot(*server, window);
    };
    const rgb_image banded = smoothed_full_screen(true);  // the band now four steps on
    close_window(*server, window.id);
    EXPECT_EQ(program.wait(10000), 0);

    start({{"ORV_DISPLAY_BAND_SHIFT", "4"}}, 320, 200);
    const rgb_image whole = smoothed_full_screen(false);
    ASSERT_EQ(banded.width, 1024);
    ASSERT_EQ(whole.width, 1024);
    int differ = 0;
    for (int y = 0; y < whole.height; ++y)
        for (int x = 0; x < whole.width; ++x) differ += banded.at(x, y) != whole.at(x, y);
    EXPECT_EQ(differ, 0) << "pixels where the band render differs from a whole render";
    close_window(*server, window.id);
    EXPECT_EQ(program.wait(10000), 0);
}

// Full screen with square pixels on a 1920 x 1080 screen: a 1000 x 600 page is drawn 1800 pixels
// wide from column 60, and the black bars (60 columns each) never cover a picture column: the
// first and last page columns stay visible in window columns 60 and 1859.
TEST_F(display_e2e, letterbox_bars_leave_every_picture_column_visible) {
    server = std::make_unique<x_server>(1920, 1080);
    program = server->spawn({std::string(ORV_E2E_PROGRAM_DIR) + "/e2e_prog_display_page"},
                            {{"ORV_DISPLAY_WIDTH", "1000"}, {"ORV_DISPLAY_HEIGHT", "600"}});
    std::optional<window_info> found = wait_for_window(*server, program.pid());
    ASSERT_TRUE(found) << "no window";
    window = *found;
    ASSERT_TRUE(wait_for_window_size(*server, window.id, 1000, 600, window, 10000))
        << "window is " << window.width << " x " << window.height;
    focus_window(*server, window.id);
    key(*server, "alt+Return");  // mode 1
    key(*server, "alt+Return");  // mode 1 smoothed
    key(*server, "alt+Return");  // mode 2: scale 1.8, pillar box
    // Page row py covers window rows from py * 1.8; sample each row at its centre.
    auto placed_correctly = [&](std::string* why) {
        window = window_state(*server, window.id).value_or(window);
        rgb_image shot = screenshot(*server, window);
        if (shot.width != 1920 || shot.height != 1080) {
            *why = "window is " + std::to_string(shot.width) + " x " + std::to_string(shot.height);
            return false;
        }
        for (int py = 1; py < 600; py += 7) {
            const int wy = static_cast<int>((py + 0.5) * 1.8);
            for (int x : {0, 30, 59, 1860, 1900, 1919})
                if (shot.at(x, wy) != 0) {
                    *why = "bar pixel (" + std::to_string(x) + "," + std::to_string(wy) + ")";
                    return false;
                }
            const std::pair<int, uint32_t> edges[] = {{60, pattern_rgb(0, uint32_t(py), 0)},
                                                      {1859, pattern_rgb(999, uint32_t(py), 0)}};
            for (const auto& [x, rgb] : edges)
                if (shot.at(x, wy) != rgb) {
                    *why = "picture edge (" + std::to_string(x) + "," + std::to_string(wy) + ")";
                    return false;
                }
            for (int px = 0; px < 1000; px += 37) {
                const int wx = 60 + static_cast<int>((px + 0.5) * 1.8);
                if (shot.at(wx, wy) != pattern_rgb(uint32_t(px), uint32_t(py), 0)) {
                    *why = "page pixel (" + std::to_string(px) + "," + std::to_string(py) + ")";
                    return false;
                }
            }
        }
        return true;
    };
    std::string why;
    EXPECT_TRUE(wait_until([&] { return placed_correctly(&why); }, 15000)) << why;
    close_window(*server, window.id);
    EXPECT_EQ(program.wait(10000), 0);
}

// The counters the render_count program keeps in its title.
struct render_counts {
    int steps = -1;
    long long renders = -1, frames = -1;
    bool operator==(const render_counts&) const = default;
};

render_counts counts_of(const x_server& x, unsigned long id) {
    render_counts c;
    std::string title = window_state(x, id).value_or(window_info{}).title;
    std::sscanf(title.c_str(), "steps=%d renders=%lld frames=%lld", &c.steps, &c.renders,
                &c.frames);
    return c;
}

// Waits until the counts have stayed the same for `quiet_ms` (the window at rest) and returns them.
render_counts settled_counts(const x_server& x, unsigned long id, int quiet_ms) {
    render_counts last = counts_of(x, id);
    int still = 0;
    for (int waited = 0; waited < 15000 && still < quiet_ms; waited += 50) {
        usleep(50 * 1000);
        render_counts now = counts_of(x, id);
        still = now == last ? still + 50 : 0;
        last = now;
    }
    return last;
}

// Asks the X server to expose the whole window, as uncovering it does.
void expose_window(const x_server& x, unsigned long id) {
    Display* d = XOpenDisplay(x.display().c_str());
    ASSERT_NE(d, nullptr);
    XClearArea(d, id, 0, 0, 0, 0, True);
    XCloseDisplay(d);
}

// The render-count program's window once it has its 320 x 200 size and a first frame.
std::optional<window_info> wait_for_render_count_window(const x_server& server,
                                                        const process& program) {
    std::optional<window_info> found = wait_for_window(server, program.pid());
    if (!found) return std::nullopt;
    const bool ready = wait_until(
        [&] {
            window_info w = window_state(server, found->id).value_or(window_info{});
            return w.width == 320 && w.height == 200 && counts_of(server, found->id).frames >= 1;
        },
        10000);
    return ready ? found : std::nullopt;
}

// Renders happen only for what can change the window's pixels: display_now of an unchanged page
// and cursor-style requests draw nothing; an expose and a new frame draw once each.
TEST(display_e2e_renders, only_a_change_on_screen_causes_a_render) {
    x_server server(1024, 768);
    process program = server.spawn({std::string(ORV_E2E_PROGRAM_DIR) + "/e2e_prog_render_count"});
    std::optional<window_info> found = wait_for_render_count_window(server, program);
    ASSERT_TRUE(found) << "no window at 320 x 200 with a frame on it";
    render_counts rest = settled_counts(server, found->id, 700);
    ASSERT_EQ(rest.steps, 0);

    focus_window(server, found->id);
    key(server, "F3");  // 20 x display_now of the same page, 20 cursor requests
    ASSERT_TRUE(wait_until([&] { return counts_of(server, found->id).steps == 1; }, 10000));
    render_counts after_requests = settled_counts(server, found->id, 700);
    EXPECT_EQ(after_requests.renders, rest.renders);
    EXPECT_EQ(after_requests.frames, rest.frames);

    expose_window(server, found->id);
    ASSERT_TRUE(wait_until(
        [&] { return counts_of(server, found->id).renders > after_requests.renders; }, 10000));
    render_counts after_expose = settled_counts(server, found->id, 700);
    EXPECT_EQ(after_expose.renders, after_requests.renders + 1);
    EXPECT_EQ(after_expose.frames, after_requests.frames);

    key(server, "F2");  // one changed pixel, presented
    ASSERT_TRUE(wait_until([&] { return counts_of(server, found->id).steps == 2; }, 10000));
    render_counts after_frame = settled_counts(server, found->id, 700);
    EXPECT_EQ(after_frame.renders, after_expose.renders + 1);
    EXPECT_EQ(after_frame.frames, after_expose.frames + 1);

    close_window(server, found->id);
    EXPECT_EQ(program.wait(10000), 0);
}

// A window shown again after it was iconified is exposed (one render) and, once it has settled,
// presented whole once more (a compositing window manager may have dropped the first present's
// damage); then it rests.
TEST(display_e2e_renders, a_restored_window_is_presented_once_more_when_it_has_settled) {
    x_server server(1024, 768);
    process program = server.spawn({std::string(ORV_E2E_PROGRAM_DIR) + "/e2e_prog_render_count"});
    std::optional<window_info> found = wait_for_render_count_window(server, program);
    ASSERT_TRUE(found) << "no window at 320 x 200 with a frame on it";
    render_counts rest = settled_counts(server, found->id, 700);
    const std::string id = std::to_string(found->id);
    server.run({"xdotool", "windowminimize", "--sync", id});
    server.run({"xdotool", "windowmap", "--sync", id});
    render_counts restored = settled_counts(server, found->id, 1000);
    EXPECT_EQ(restored.renders, rest.renders + 2) << "the expose and the present once settled";
    EXPECT_EQ(restored.frames, rest.frames);
    close_window(server, found->id);
    EXPECT_EQ(program.wait(10000), 0);
}

}  // namespace
}  // namespace orv::e2e
