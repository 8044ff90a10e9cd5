// The viewer as a user meets it: the picture chosen from the command line or the clipboard, the
// window grown to the desktop's screen size at (13, 13) with the key help as its title, scrolling
// by arrow keys and by Space and the mouse with the status lines, the magnifier compared pixel for
// pixel with its construction computed here, and every ending with status 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "graphics/stretch_samples.h"
#include "harness.h"

namespace orv::e2e {
namespace {

using test::stretch_samples;

const std::string key_help =
    "Orvenna (Quillomark) r.1; 'Q'-Quit; 'Z'..'M'-MagFactor; '1'..'9'-ScrollStep; "
    "Space+MouseMove=Arrows; MouseWheel-MagScopeSize";

// ---- Test pictures ---------------------------------------------------------------------------

struct picture {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;  // 0xRRGGBB
    std::string path;
    uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};

// Neighbouring pixels always differ and the seed changes every pixel, so a view shifted by one
// pixel or taken from the wrong picture never matches. Pure magenta is avoided: the magnifier
// keys it out.
picture make_picture(const temp_dir& dir, const std::string& name, int w, int h, uint32_t seed) {
    picture p;
    p.width = w;
    p.height = h;
    p.path = dir.file(name);
    p.rgb.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t r = (x * 3 + seed * 40) & 0xFF, g = (y * 5 + (x >> 8) * 31) & 0xFF;
            uint32_t b = ((x ^ y) + (y >> 8) * 17 + seed) & 0xFF;
            uint32_t c = r << 16 | g << 8 | b;
            if (c == 0xFF00FF) c ^= 1;
            p.rgb[static_cast<size_t>(y) * w + x] = c;
        }
    write_bmp(p.path, w, h, p.rgb);
    return p;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ---- The expected screen -----------------------------------------------------------------------

// The screen of size w x h showing the picture from (sx, sy); black where the picture ends.
std::vector<uint32_t> picture_view(const picture& p, int w, int h, int sx, int sy) {
    std::vector<uint32_t> out(static_cast<size_t>(w) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (sx + x < p.width && sy + y < p.height)
                out[static_cast<size_t>(y) * w + x] = p.at(sx + x, sy + y);
    return out;
}

// The magnifier's round mask as the viewer makes it: a disc of radius 299 around (299, 299) in a
// 600 x 600 square, filled row by row in 16-bit arithmetic. true = inside the disc.
std::vector<bool> mask_disc() {
    std::vector<bool> disc(600 * 600, false);
    auto line = [&](int x1, int x2, int y) {
        for (int x = x1; x <= x2; ++x)
            if (x >= 0 && x < 600 && y >= 0 && y < 600) disc[y * 600 + x] = true;
    };
    int16_t c = 299, r = 299, error = static_cast<int16_t>(-r), x = r, y = 0;
    line(c - x, c + x, c);
    while (x > y) {
        error = static_cast<int16_t>(error + 2 * y + 1);
        if (error >= 0) {
            if (x != y + 1) {
                line(c - y, c + y, c - x);
                line(c - y, c + y, c + x);
            }
            x = static_cast<int16_t>(x - 1);
            error = static_cast<int16_t>(error - 2 * x);
        }
        y = static_cast<int16_t>(y + 1);
        line(c - x, c + x, c - y);
        line(c - x, c + x, c + y);
    }
    return disc;
}

// The magnifier of the given factor and size drawn over `screen` for the pointer at (mx, my) of
// the screen: the (2 * reach + 1)-pixel square of the picture around the pixel under the pointer
// stretched to size x size, cut round by the stretched mask, its top-left half + 1 pixels up and
// left of the pointer.
void draw_magnifier(std::vector<uint32_t>& screen, int sw, int sh, const picture& p, int factor,
                    int size, int mx, int my, int scroll_x, int scroll_y) {
    static const std::vector<bool> disc = mask_disc();
    int half = size >> 1;
    int reach =
        static_cast<int>(std::nearbyint(static_cast<float>(half) / static_cast<float>(factor)));
    float w = static_cast<float>(p.width), h = static_cast<float>(p.height);
    int cx = static_cast<int>(std::nearbyint(static_cast<float>(mx) / w * (w - 1)));
    int cy = static_cast<int>(std::nearbyint(static_cast<float>(my) / h * (h - 1)));
    std::vector<int> col = stretch_samples(cx - reach + scroll_x, cx + reach + scroll_x, size);
    std::vector<int> row = stretch_samples(cy - reach + scroll_y, cy + reach + scroll_y, size);
    std::vector<int> mask_at = stretch_samples(0, 599, size);
    for (int ty = 0; ty < size; ++ty)
        for (int tx = 0; tx < size; ++tx) {
            int X = mx - 1 - half + tx, Y = my - 1 - half + ty;
            if (X < 0 || Y < 0 || X >= sw || Y >= sh) continue;
            if (!disc[mask_at[ty] * 600 + mask_at[tx]]) continue;
            int px = col[tx], py = row[ty];
            if (px < 0 || py < 0 || px >= p.width || py >= p.height) continue;
            screen[static_cast<size_t>(Y) * sw + X] = p.at(px, py);
        }
}

// The viewer's 1568 x 980 screen showing the picture from (scroll_x, 0) with the magnifier of the
// given factor and size around the pointer at (mx, my).
std::vector<uint32_t> magnified_view(const picture& p, int factor, int size, int mx, int my,
                                     int scroll_x = 0) {
    std::vector<uint32_t> screen = picture_view(p, 1568, 980, scroll_x, 0);
    draw_magnifier(screen, 1568, 980, p, factor, size, mx, my, scroll_x, 0);
    return screen;
}

// How long a wheel step may take to show before it counts as unseen: longer in a sanitizer build,
// whose slower passes would otherwise have a second step sent while the first is on its way.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int wheel_step_wait_ms = 5000;
#else
constexpr int wheel_step_wait_ms = 1500;
#endif

// ---- Fixture
// -------------------------------------------------------------------------------------

class viewer_e2e : public ::testing::Test {
   protected:
    void start_server(int w, int h, bool with_window_manager = true) {
        server = std::make_unique<x_server>(w, h, with_window_manager);
        managed = with_window_manager;
    }

    // The viewer's window: through the window manager's client list, or without a manager by its
    // title (only a managed window carries the process id).
    std::optional<window_info> find_viewer_window() {
        if (managed) return wait_for_window(*server, viewer.pid(), 20000);
        std::optional<window_info> found;
        wait_until(
            [&] {
                std::string ids;
                server->run({"xdotool", "search", "--name", "Quillomark"}, 5000, &ids);
                if (ids.empty()) return false;
                found = window_state(*server, std::stoul(ids));
                return found.has_value();
            },
            20000);
        return found;
    }

    // Starts the viewer and waits until its window has grown to w x h.
    // With an output_file the viewer's standard output and error go to that file.
    void start_viewer(const std::vector<std::string>& args, int w, int h,
                      const std::string& program = ORV_VIEWER_PATH, const env_list& env = {},
                      const std::string& cwd = {}, const std::string& output_file = {}) {
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), args.begin(), args.end());
        viewer = server->spawn(argv, env, std::nullopt, cwd, output_file);
        std::optional<window_info> found = find_viewer_window();
        ASSERT_TRUE(found) << "the viewer opened no window";
        ASSERT_TRUE(wait_for_window_size(*server, found->id, w, h, window, 15000))
            << "window is " << window.width << " x " << window.height;
    }

    // Waits until the window shows exactly `want` (w x h, row by row); reports the first
    // difference.
    bool wait_for_screen(const std::vector<uint32_t>& want, const std::string& what,
                         int timeout_ms = 10000) {
        rgb_image shot;
        size_t bad = 0, first = 0;
        bool ok = wait_until(
            [&] {
                shot = screenshot(*server, window);
                bad = 0;
                for (size_t i = 0; i < shot.pixels.size() && i < want.size(); ++i)
                    if (shot.pixels[i] != want[i] && bad++ == 0) first = i;
                return bad == 0 && shot.pixels.size() == want.size();
            },
            timeout_ms);
        if (!ok) {
            ADD_FAILURE() << what << ": " << bad << " pixels differ, first at ("
                          << first % shot.width << ", " << first / shot.width << "): got "
                          << std::hex << shot.pixels[first] << ", want " << want[first];
        }
        return ok;
    }

    bool wait_for_view(const picture& p, int sx, int sy, const std::string& what) {
        return wait_for_screen(picture_view(p, window.width, window.height, sx, sy), what);
    }

    // The viewer looks at the wheel only in the one mouse message it reads before each redraw (the
    // redraw drains the rest unread), so a wheel step can go unseen: turn the wheel one step at a
    // time until the screen shows `want`, as long as it still shows `before` (the step was lost).
    bool turn_wheel_until(int button, const std::vector<uint32_t>& want,
                          const std::vector<uint32_t>& before, const std::string& what) {
        for (int attempt = 0; attempt < 20; ++attempt) {
            click(*server, button);
            bool changed = false;
            if (wait_until(
                    [&] {
                        std::vector<uint32_t> now = screenshot(*server, window).pixels;
                        changed = now != before;
                        return changed;
                    },
                    wheel_step_wait_ms))
                break;
        }
        return wait_for_screen(want, what);
    }

    void press(const std::string& keysym, int times = 1) {
        server->run({"xdotool", "key", "--repeat", std::to_string(times), "--delay", "40", keysym});
    }

    // Puts the pointer at (x, y) of the window.
    void point_at(int x, int y) { move_pointer(*server, window.x + x, window.y + y); }

    int wait_exit(int timeout_ms = 15000) { return viewer.wait(timeout_ms); }

    // The usual start: a 1920 x 1080 desktop, whose screen is 1568 x 980, and the viewer on a new
    // test picture named on the command line.
    picture start_on_picture(const std::string& name, int w, int h, uint32_t seed) {
        start_server(1920, 1080);
        picture p = make_picture(dir, name, w, h, seed);
        start_viewer({p.path}, 1568, 980);
        return p;
    }

    // The usual ending: Q pressed in the focused window ends the viewer with status 0.
    void quit_with_q() {
        focus_window(*server, window.id);
        press("q");
        EXPECT_EQ(wait_exit(), 0);
    }

    // A copy of the viewer in `folder`, for tests that need the folder beside it to themselves.
    std::string copy_viewer(const std::string& folder) {
        std::string program = folder + "/orvenna";
        std::filesystem::copy_file(ORV_VIEWER_PATH, program);
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        return program;
    }

    // A stand-in dialog helper (the shell script `body`) first on PATH for the viewer.
    env_list stand_in_dialog_helper(const std::string& body) {
        {
            std::ofstream helper(dir.file("zenity"));
            helper << "#!/bin/sh\n" << body;
        }
        std::filesystem::permissions(dir.file("zenity"), std::filesystem::perms::owner_all);
        return {{"PATH", dir.path() + ":/usr/bin:/bin"}};
    }

    std::unique_ptr<x_server> server;
    bool managed = true;
    process viewer;
    window_info window;
    temp_dir dir;
};

// ---- Start-up
// ------------------------------------------------------------------------------------

TEST_F(viewer_e2e, command_line_picture_fills_the_grown_window_and_q_quits) {
    picture p = start_on_picture("chart.bmp", 2000, 1300, 1);
    EXPECT_EQ(window.title, key_help);
    wait_for_view(p, 0, 0, "top-left of the picture");
    quit_with_q();
}

// The window grows from 672 x 420 by 112 x 70 at a time to the screen size: every size seen on
// the way is one of those steps (or the size the window is created at), each larger than the one
// before, and the steps in between are shown rather than skipped to the end.
TEST_F(viewer_e2e, growing_window_takes_its_sizes_in_order) {
    start_server(1920, 1080);
    picture p = make_picture(dir, "small.bmp", 64, 40, 3);
    viewer = server->spawn({ORV_VIEWER_PATH, p.path});
    std::optional<window_info> found = find_viewer_window();
    ASSERT_TRUE(found) << "the viewer opened no window";
    std::vector<std::pair<int, int>> seen;
    ASSERT_TRUE(wait_until(
        [&] {
            std::optional<window_info> now = window_state(*server, found->id);
            if (!now) return false;
            std::pair<int, int> size{now->width, now->height};
            if (seen.empty() || seen.back() != size) seen.push_back(size);
            return size == std::pair<int, int>{1568, 980};
        },
        20000))
        << "the window did not reach 1568 x 980";
    int previous_step = 0, steps_seen = 0;
    for (const auto& [w, h] : seen) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        if (w == 640 && h == 400 && previous_step == 0) continue;  // as created
        ASSERT_EQ(w % 112, 0);
        const int step = w / 112;
        EXPECT_EQ(h, step * 70);
        EXPECT_GE(step, 6);
        EXPECT_GT(step, previous_step) << "sizes out of order";
        previous_step = step;
        ++steps_seen;
    }
    EXPECT_GE(steps_seen, 3) << "the growth jumped to its end";
    window = window_state(*server, found->id).value_or(window_info{});
    wait_for_view(p, 0, 0, "picture after the growth");
    focus_window(*server, window.id);
    press("q");
    EXPECT_EQ(wait_exit(), 0);
}

struct desktop_case {
    int width, height;
    int screen_w, screen_h;
};

// Without a window manager the client window sits exactly where the viewer put it.
TEST_F(viewer_e2e, screen_size_follows_the_desktop_width) {
    const desktop_case cases[] = {
        {1600, 900, 1120, 700},
        {1680, 1050, 1568, 980},  // the range the window-factor table leaves open
    };
    for (const desktop_case& c : cases) {
        SCOPED_TRACE("desktop " + std::to_string(c.width));
        start_server(c.width, c.height, false);
        picture p = make_picture(dir, "wide.bmp", 1700, 900, 2);
        start_viewer({p.path}, c.screen_w, c.screen_h);
        EXPECT_EQ(window.x, 13);
        EXPECT_EQ(window.y, 13);
        wait_for_view(p, 0, 0, "picture with black beyond its bottom edge");
        point_at(50, 50);  // without a window manager the keys go to the window under the pointer
        press("Q");
        EXPECT_EQ(wait_exit(), 0);
        server.reset();
    }
}

struct clipboard_case {
    std::string clipboard;  // with {} standing for the picture path
    bool command_line_given;
    bool command_line_exists;
    const char* expected;  // "clip", "cmd"
};

TEST_F(viewer_e2e, picture_comes_from_the_clipboard_unless_the_command_line_names_one) {
    const clipboard_case cases[] = {
        {"{}\n", false, false, "clip"},
        {"{}\r\nnext line", false, false, "clip"},
        {"{}", true, true, "cmd"},
        {"{}\n", true, false, "clip"},
    };
    picture clip = make_picture(dir, "clip.bmp", 1600, 1000, 3);
    picture cmd = make_picture(dir, "cmd.bmp", 1600, 1000, 4);
    for (const clipboard_case& c : cases) {
        SCOPED_TRACE("clipboard '" + c.clipboard + "'");
        start_server(1920, 1080);
        std::string text = c.clipboard;
        text.replace(text.find("{}"), 2, clip.path);
        set_clipboard(*server, text);
        std::vector<std::string> args;
        if (c.command_line_given)
            args.push_back(c.command_line_exists ? cmd.path : dir.file("none.bmp"));
        start_viewer(args, 1568, 980);
        wait_for_view(std::string(c.expected) == "clip" ? clip : cmd, 0, 0, "chosen picture");
        quit_with_q();
        server.reset();
    }
}

// A file manager's copy: a file: URI (escapes decoded, localhost allowed) on the clipboard as
// text or as a URI list, or on the command line, names the picture; a URI of another host names
// none, and the default picture is shown.
struct uri_case {
    std::string clipboard;  // with {} standing for the escaped picture path
    std::string target;     // the clipboard's target, empty for text
    bool on_command_line;   // the text is the command line instead of the clipboard
    bool opens;             // the picture (else the default picture) is shown
};

TEST_F(viewer_e2e, file_uris_name_the_picture) {
    const uri_case cases[] = {
        {"file://{}\n", "", false, true},
        {"file://localhost{}", "", false, true},
        {"# copied\r\nfile://{}\r\nfile:///elsewhere.bmp\r\n", "text/uri-list", false, true},
        {"file://{}", "", true, true},
        {"file://otherhost{}\n", "", false, false},
    };
    std::filesystem::create_directory(dir.file("My Photos"));
    picture p = make_picture(dir, "My Photos/day #1.bmp", 1600, 1000, 13);
    std::string program = dir.file("orvenna");
    std::filesystem::copy_file(ORV_VIEWER_PATH, program);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    picture fallback =
        make_picture(dir, "60dfcf94-841f-4e50-849a-163c0242efda_sharpen.webp.png", 1600, 1000, 14);
    std::string escaped;
    for (char c : p.path) {
        if (c == ' ')
            escaped += "%20";
        else if (c == '#')
            escaped += "%23";
        else
            escaped += c;
    }
    for (const uri_case& c : cases) {
        SCOPED_TRACE("uri '" + c.clipboard + "'");
        start_server(1920, 1080);
        std::string text = c.clipboard;
        text.replace(text.find("{}"), 2, escaped);
        set_clipboard(*server, c.on_command_line ? "" : text, c.target);
        start_viewer(
            c.on_command_line ? std::vector<std::string>{text} : std::vector<std::string>{}, 1568,
            980, program);
        wait_for_view(c.opens ? p : fallback, 0, 0, "chosen picture");
        focus_window(*server, window.id);
        press("q");
        EXPECT_EQ(wait_exit(), 0);
        server.reset();
    }
}

// A clipboard text or command line of any length names no file: the default picture is shown.
TEST_F(viewer_e2e, very_long_texts_give_the_default_picture) {
    std::string program = dir.file("orvenna");
    std::filesystem::copy_file(ORV_VIEWER_PATH, program);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    picture fallback =
        make_picture(dir, "60dfcf94-841f-4e50-849a-163c0242efda_sharpen.webp.png", 1600, 1000, 15);
    const std::string ten_megabytes(10 << 20, 'x');
    for (bool on_command_line : {false, true}) {
        SCOPED_TRACE(on_command_line ? "command line" : "clipboard");
        start_server(1920, 1080);
        set_clipboard(*server, on_command_line ? "" : ten_megabytes);
        // The argument size limit of execve (a quarter of the stack limit, at most 128 KiB per
        // argument) bounds a command line.
        start_viewer(on_command_line ? std::vector<std::string>{std::string(100000, 'y')}
                                     : std::vector<std::string>{},
                     1568, 980, program);
        wait_for_view(fallback, 0, 0, "default picture");
        focus_window(*server, window.id);
        press("q");
        EXPECT_EQ(wait_exit(), 0);
        server.reset();
    }
}

// With neither a clipboard path nor a command-line file, the picture of the fixed name in the
// program's own folder is shown (whatever its format: here a BMP under that name).
// The peak resident set size (VmHWM) of a running process in KiB; 0 when it cannot be read.
long running_peak_rss_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    long kib = 0;
    while (status >> key) {
        if (key == "VmHWM:" && status >> kib) return kib;
        status.ignore(1 << 10, '\n');
    }
    return 0;
}

// A clipboard owner that answers with an incremental transfer and never ends it: the read stops at
// the clipboard's 64 MiB cap and gives no text, so the default picture is shown, and the viewer's
// peak memory stays within its peak without an owner plus the cap (and some room for the noise
// between two runs).
TEST_F(viewer_e2e, an_endless_incremental_clipboard_owner_costs_at_most_the_cap) {
    std::string program = dir.file("orvenna");
    std::filesystem::copy_file(ORV_VIEWER_PATH, program);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    picture fallback =
        make_picture(dir, "60dfcf94-841f-4e50-849a-163c0242efda_sharpen.webp.png", 1600, 1000, 16);
    constexpr long cap_kib = 64 << 10, noise_kib = 32 << 10;
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    // A sanitizer's shadow of the text's pages and the freed buffers it holds back.
    constexpr long cap_cost_kib = 3 * cap_kib;
#else
    constexpr long cap_cost_kib = cap_kib;
#endif
    long alone_kib = 0;
    for (bool endless : {false, true}) {
        SCOPED_TRACE(endless ? "endless owner" : "no owner");
        start_server(1920, 1080);
        process owner;
        if (endless) {
            owner = server->spawn(
                {std::string(ORV_E2E_PROGRAM_DIR) + "/e2e_client_endless_incr_owner"});
            ASSERT_TRUE(wait_until(
                [&] {
                    std::string targets;
                    return server->run({"xclip", "-selection", "clipboard", "-o", "-t", "TARGETS"},
                                       5000, &targets) == 0;
                },
                10000))
                << "the owner did not take the clipboard";
        }
        start_viewer({}, 1568, 980, program);
        wait_for_view(fallback, 0, 0, "default picture");
        const long peak_kib = running_peak_rss_kib(viewer.pid());
        ASSERT_GT(peak_kib, 0);
        focus_window(*server, window.id);
        press("q");
        EXPECT_EQ(wait_exit(), 0);
        if (endless) {
            EXPECT_LE(peak_kib, alone_kib + cap_cost_kib + noise_kib)
                << "peak " << peak_kib << " KiB, without an owner " << alone_kib << " KiB";
        } else {
            alone_kib = peak_kib;
        }
        owner.kill_group();
        server.reset();
    }
}

TEST_F(viewer_e2e, default_picture_beside_the_program_is_shown) {
    start_server(1920, 1080);
    std::string program = copy_viewer(dir.path());
    picture p =
        make_picture(dir, "60dfcf94-841f-4e50-849a-163c0242efda_sharpen.webp.png", 1600, 1000, 11);
    set_clipboard(*server, "not a file at all");
    start_viewer({dir.file("missing.png")}, 1568, 980, program);
    wait_for_view(p, 0, 0, "default picture");
    quit_with_q();
}

TEST_F(viewer_e2e, nothing_loadable_closes_at_once_without_a_dialog) {
    start_server(1920, 1080);
    // A copy of the viewer in a folder without the default picture, and a dialog helper that
    // would leave a trace if anything asked a question.
    std::string program = copy_viewer(dir.path());
    std::string trace = dir.file("dialog.log");
    env_list env = stand_in_dialog_helper("echo \"$@\" >> \"" + trace + "\"\nexit 1\n");
    set_clipboard(*server, dir.file("missing-too.png") + "\n");
    viewer = server->spawn({program, dir.file("missing.png")}, env);
    EXPECT_EQ(wait_exit(20000), 0);
    EXPECT_FALSE(std::filesystem::exists(trace)) << "a dialog was shown";
}

// A relative path names a file of the folder the viewer was launched from, though start-up has
// made the program's folder the working directory.
TEST_F(viewer_e2e, relative_picture_path_is_taken_from_the_launch_folder) {
    picture p = make_picture(dir, "rel.bmp", 1600, 1000, 12);
    for (bool from_clipboard : {false, true}) {
        SCOPED_TRACE(from_clipboard ? "clipboard" : "command line");
        start_server(1920, 1080);
        if (from_clipboard) set_clipboard(*server, "rel.bmp\n");
        start_viewer(
            from_clipboard ? std::vector<std::string>{} : std::vector<std::string>{"rel.bmp"}, 1568,
            980, ORV_VIEWER_PATH, {}, dir.path());
        wait_for_view(p, 0, 0, "the picture named relative to the launch folder");
        quit_with_q();
        server.reset();
    }
}

// A file named like an X option or like one of the viewer's option words is the picture: the
// window system never sees it as an option, and the viewer neither answers nor ends.
TEST_F(viewer_e2e, pictures_named_like_options_open) {
    for (const char* name : {"-display", "-geometry", "-iconic", "--help", "-h", "--version"}) {
        SCOPED_TRACE(name);
        start_server(1920, 1080);
        picture p = make_picture(dir, name, 1600, 1000, 13);
        start_viewer({name}, 1568, 980, ORV_VIEWER_PATH, {}, dir.path());
        wait_for_view(p, 0, 0, "the picture named like an option");
        quit_with_q();
        server.reset();
    }
}

// X options that name no file still reach the window system: -display picks the server even with
// DISPLAY pointing nowhere, and the picture after the options is still the one shown.
TEST_F(viewer_e2e, genuine_x_options_still_reach_the_window_system) {
    start_server(1920, 1080);
    picture p = make_picture(dir, "shown.bmp", 1600, 1000, 14);
    start_viewer({"-display", server->display(), "-geometry", "700x500+5+5", p.path}, 1568, 980,
                 ORV_VIEWER_PATH, {{"DISPLAY", ":97"}});
    wait_for_view(p, 0, 0, "the picture after the options");
    quit_with_q();
}

// An iconic start must not hang window creation: the program runs (it sets its title) and closes.
TEST_F(viewer_e2e, iconic_start_does_not_hang) {
    start_server(1920, 1080);
    picture p = make_picture(dir, "iconic.bmp", 1600, 1000, 15);
    viewer = server->spawn({ORV_VIEWER_PATH, "-iconic", p.path});
    std::optional<window_info> found = find_viewer_window();
    ASSERT_TRUE(found) << "the viewer opened no window";
    EXPECT_TRUE(wait_until(
        [&] { return window_state(*server, found->id).value_or(window_info{}).title == key_help; },
        15000));
    close_window(*server, found->id);
    EXPECT_EQ(wait_exit(), 0);
}

struct malformed_case {
    std::vector<std::string> args;
    std::string mentioned;  // a word the message must carry
};

TEST_F(viewer_e2e, malformed_x_option_is_reported_in_one_line) {
    start_server(640, 480, false);
    const malformed_case cases[] = {
        {{"-display"}, "-display"},
        {{"-geometry"}, "-geometry"},
        {{"-display", ":97"}, ":97"},
    };
    for (const malformed_case& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        std::vector<std::string> argv = {ORV_VIEWER_PATH};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string output;
        EXPECT_EQ(server->run(argv, 10000, &output, true), 1);
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
        EXPECT_NE(output.find(c.mentioned), std::string::npos) << output;
        EXPECT_EQ(output.rfind("orvenna: ", 0), 0u) << output;
    }
}

// ---- The command line as a user meets it
// ------------------------------------------------------------------

// --help, -h and --version answer on standard output with status 0 before any window is made:
// DISPLAY names no server, so an attempt at a window would end the viewer with status 1.
TEST_F(viewer_e2e, help_and_version_answer_without_a_window) {
    start_server(640, 480, false);
    struct answer_case {
        std::string word;
        std::vector<std::string> says;
    };
    const answer_case cases[] = {
        {"--help",
         {"Usage: orvenna [picture]\n", "Keys:\n", "  Q ", "clipboard", "default picture",
          "Formats: PNG, JPEG"}},
        {"-h", {"Usage: orvenna [picture]\n"}},
        {"--version", {"orvenna " ORV_PROJECT_VERSION "\n"}},
    };
    std::vector<std::string> answers;
    for (const answer_case& c : cases) {
        SCOPED_TRACE(c.word);
        const std::string output = dir.file("answer.txt");
        process p = server->spawn({ORV_VIEWER_PATH, c.word}, {{"DISPLAY", ":97"}}, std::nullopt, {},
                                  output);
        EXPECT_EQ(p.wait(10000), 0);
        answers.push_back(read_file(output));
        for (const std::string& part : c.says)
            EXPECT_NE(answers.back().find(part), std::string::npos) << answers.back();
    }
    EXPECT_EQ(answers[0], answers[1]) << "-h and --help differ";
    EXPECT_EQ(answers[2], "orvenna " ORV_PROJECT_VERSION "\n");
}

// The joined arguments name the picture; when they name no file the first argument may; when
// neither does, one line on standard error says so and the clipboard, then the default picture,
// are tried.
struct names_case {
    std::vector<std::string> args;
    std::string clipboard;  // a picture's name in the folder, or empty
    std::string shown;      // the picture's name in the folder
    bool reported;          // "orvenna: <joined arguments>: no such file"
};

TEST_F(viewer_e2e, command_line_names_its_picture_or_says_it_names_none) {
    const std::string fallback = "60dfcf94-841f-4e50-849a-163c0242efda_sharpen.webp.png";
    const names_case cases[] = {
        {{"first.bmp", "second.bmp"}, "", "first.bmp", false},
        {{"two", "words.bmp"}, "", "two words.bmp", false},
        {{"nonexistent.png"}, "", fallback, true},
        {{"nonexistent.png"}, "clip.bmp", "clip.bmp", true},
        {{"missing.bmp", "second.bmp"}, "", fallback, true},
    };
    std::string program = copy_viewer(dir.path());
    std::map<std::string, picture> named;
    uint32_t seed = 21;
    for (const std::string& name :
         {std::string("first.bmp"), std::string("second.bmp"), std::string("two words.bmp"),
          std::string("two"), std::string("clip.bmp"), fallback})
        named[name] = make_picture(dir, name, 1600, 1000, seed++);
    for (const names_case& c : cases) {
        std::string joined;
        for (const std::string& a : c.args) joined += (joined.empty() ? "" : " ") + a;
        SCOPED_TRACE("command line '" + joined + "'");
        start_server(1920, 1080);
        set_clipboard(*server, c.clipboard.empty() ? "" : c.clipboard + "\n");
        const std::string output = dir.file("output.txt");
        start_viewer(c.args, 1568, 980, program, {}, dir.path(), output);
        wait_for_view(named.at(c.shown), 0, 0, "the chosen picture");
        const std::string said = read_file(output);
        const std::string line = "orvenna: " + joined + ": no such file\n";
        if (c.reported)
            EXPECT_EQ(said.substr(0, said.find('\n') + 1), line) << said;
        else
            EXPECT_EQ(said.find("no such file"), std::string::npos) << said;
        quit_with_q();
        server.reset();
    }
}

// A relative name, on the command line or the clipboard, means the launch folder's file even when
// the program's folder holds one of that name, and the program's folder's only when the launch
// folder has none.
struct relative_case {
    std::string name;
    bool from_clipboard;
    bool from_launch_folder;  // else from the program's folder
};

TEST_F(viewer_e2e, relative_name_means_the_launch_folder_first) {
    const relative_case cases[] = {
        {"same.bmp", false, true},
        {"beside.bmp", false, false},
        {"same.bmp", true, true},
        {"beside.bmp", true, false},
    };
    std::filesystem::create_directory(dir.file("launch"));
    std::filesystem::create_directory(dir.file("program"));
    std::string program = copy_viewer(dir.file("program"));
    picture launch_same = make_picture(dir, "launch/same.bmp", 1600, 1000, 31);
    picture program_same = make_picture(dir, "program/same.bmp", 1600, 1000, 32);
    picture program_beside = make_picture(dir, "program/beside.bmp", 1600, 1000, 33);
    for (const relative_case& c : cases) {
        SCOPED_TRACE(std::string(c.from_clipboard ? "clipboard " : "command line ") + c.name);
        start_server(1920, 1080);
        set_clipboard(*server, c.from_clipboard ? c.name + "\n" : "");
        start_viewer(
            c.from_clipboard ? std::vector<std::string>{} : std::vector<std::string>{c.name}, 1568,
            980, program, {}, dir.file("launch"));
        const picture& want = c.from_launch_folder
                                  ? launch_same
                                  : (c.name == "same.bmp" ? program_same : program_beside);
        wait_for_view(want, 0, 0, "the picture the relative name means");
        quit_with_q();
        server.reset();
    }
}

// ---- Scrolling
// -----------------------------------------------------------------------------------

TEST_F(viewer_e2e, arrow_keys_scroll_by_whole_steps_and_stop_before_the_edge) {
    picture p = start_on_picture("big.bmp", 2000, 1300, 5);  // limits: 432 across, 320 down
    focus_window(*server, window.id);
    point_at(5, 5);
    press("Right");
    wait_for_view(p, 3, 0, "one step of 3 to the right");
    press("9");
    // 35 steps reach 315; the 36th would pass 320 and is not taken. The keys come at a typing
    // rate in bursts of 12, each shown before the next: the key buffer holds 15 keystrokes and
    // drops what comes beyond them, which a slow (sanitizer) build could otherwise meet.
    press("Down", 12);
    wait_for_view(p, 3, 108, "twelve steps of 9");
    press("Down", 12);
    wait_for_view(p, 3, 216, "twenty-four steps of 9");
    press("Down", 12);
    wait_for_view(p, 3, 315, "step 9 stops 5 pixels before the bottom");
    press("5");
    press("Down");
    wait_for_view(p, 3, 320, "step 5 reaches the bottom exactly");
    press("Down");
    press("Left");  // 3 - 5 would pass the left edge
    press("Up");
    wait_for_view(p, 3, 315, "no move past the edges");
    press("1");
    press("Left", 3);
    wait_for_view(p, 0, 315, "step 1 reaches the left edge");
    quit_with_q();
}

TEST_F(viewer_e2e, space_and_mouse_scroll_with_the_status_lines) {
    picture p = start_on_picture("drag.bmp", 4000, 3000, 6);
    focus_window(*server, window.id);
    point_at(400, 400);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    key_down(*server, "space");
    for (int i = 1; i <= 8; ++i) {
        point_at(400 + 7 * i, 400 + 5 * i);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    rgb_image shot = screenshot(*server, window);
    key_up(*server, "space");

    // The view moved right and down by whole steps of 3: find where it shows the picture, below
    // the status lines (text rows 2 and 3 are pixel rows 16 to 47).
    int found_x = -1, found_y = -1;
    for (int sy = 0; sy <= 300 && found_x < 0; sy += 3)
        for (int sx = 0; sx <= 300; sx += 3) {
            bool same = true;
            for (int y = 60; y < 980 && same; y += 7)
                for (int x = 0; x < 1568 && same; x += 5)
                    same = shot.at(x, y) == p.at(sx + x, sy + y);
            if (same) {
                found_x = sx;
                found_y = sy;
                break;
            }
        }
    ASSERT_GE(found_x, 3) << "the view did not follow the mouse to the right";
    EXPECT_GE(found_y, 3) << "the view did not follow the mouse down";

    // Two status lines of white text on black from column 2: the first about 115 characters, the
    // second "TopLeftVerPos: 00,0nn; TopLeftHorPos: 00,0nn" of 44.
    auto line_ink = [&](int top, int from, int to) {
        int white = 0, other = 0;
        for (int y = top; y < top + 16; ++y)
            for (int x = from; x < to; ++x) {
                uint32_t c = shot.at(x, y);
                if (c == 0xFFFFFF)
                    ++white;
                else if (c != 0)
                    ++other;
            }
        return std::make_pair(white, other);
    };
    auto [white1, other1] = line_ink(16, 8, 8 + 115 * 8);
    EXPECT_GT(white1, 1000);
    EXPECT_EQ(other1, 0) << "the first status line is not plain text";
    auto [white2, other2] = line_ink(32, 8, 8 + 44 * 8);
    EXPECT_GT(white2, 300);
    EXPECT_EQ(other2, 0) << "the second status line is not plain text";
    EXPECT_EQ(line_ink(32, 8 + 44 * 8, 8 + 50 * 8).first, 0)
        << "the second line is longer than 44 characters";

    // Releasing Space: the next hover redraw removes the text.
    point_at(300, 300);
    wait_for_view(p, found_x, found_y, "status lines gone after Space");
    quit_with_q();
}

// ---- Magnifier
// -----------------------------------------------------------------------------------

TEST_F(viewer_e2e, magnifier_keys_and_wheel_draw_the_round_enlargement) {
    picture p = start_on_picture("mag.bmp", 2000, 1300, 7);
    focus_window(*server, window.id);
    const int mx = 700, my = 480;
    point_at(mx, my);
    struct step {
        const char* key;  // key to press, or "wheel-up"/"wheel-down"
        int factor, size;
    };
    const step steps[] = {
        {"z", 2, 600},          {"M", 8, 600},          {"b", 6, 600}, {"wheel-up", 6, 700},
        {"wheel-down", 6, 600}, {"wheel-down", 6, 500}, {"x", 3, 500},
    };
    std::vector<uint32_t> shown = picture_view(p, 1568, 980, 0, 0);
    for (const step& s : steps) {
        SCOPED_TRACE(s.key);
        std::string k = s.key;
        std::vector<uint32_t> want = magnified_view(p, s.factor, s.size, mx, my);
        std::string what =
            "magnifier factor " + std::to_string(s.factor) + " size " + std::to_string(s.size);
        if (k == "wheel-up" || k == "wheel-down") {
            turn_wheel_until(k == "wheel-up" ? 4 : 5, want, shown, what);
        } else {
            press(k);
            wait_for_screen(want, what);
        }
        shown = want;
    }
    press("a");  // any other character switches it off
    wait_for_view(p, 0, 0, "magnifier off");
    quit_with_q();
}

// The lens moves with the pointer and leaves nothing where it was, also when the pointer comes
// back to where it started and when the view scrolls under a lens that stays put.
TEST_F(viewer_e2e, magnifier_follows_the_pointer_and_the_view) {
    picture p = start_on_picture("follow.bmp", 2000, 1300, 10);
    focus_window(*server, window.id);
    struct step {
        const char* key;  // key to press first, or ""
        int x, y;         // pointer
        int scroll_x;     // view position after the step
    };
    const step steps[] = {
        {"c", 500, 400, 0},     {"", 900, 650, 0},      {"", 60, 940, 0},  {"", 500, 400, 0},
        {"Right", 500, 400, 3}, {"Right", 1500, 30, 6}, {"", 1500, 31, 6},
    };
    for (const step& s : steps) {
        std::string what = std::string(s.key) + " at " + std::to_string(s.x) + "," +
                           std::to_string(s.y) + ", view at " + std::to_string(s.scroll_x);
        SCOPED_TRACE(what);
        point_at(s.x, s.y);
        if (*s.key) press(s.key);
        std::vector<uint32_t> want = magnified_view(p, 4, 600, s.x, s.y, s.scroll_x);
        wait_for_screen(want, what);
    }
    quit_with_q();
}

// After a rest of more than a second the viewer gives back memory it does not need while resting
// (the renderer's texture of the frame on screen among it). A window restored from the task bar
// after such a rest is painted again whole, and a pointer move after a second rest draws the
// moved lens over the picture as before.
TEST_F(viewer_e2e, picture_and_lens_come_back_after_long_rests) {
    picture p = start_on_picture("rested.bmp", 2000, 1300, 12);
    focus_window(*server, window.id);
    point_at(500, 400);
    press("c");
    wait_for_screen(magnified_view(p, 4, 600, 500, 400), "lens before the rest");
    const auto long_rest = [] { std::this_thread::sleep_for(std::chrono::milliseconds(3000)); };
    long_rest();
    const std::string id = std::to_string(window.id);
    server->run({"xdotool", "windowminimize", "--sync", id});
    server->run({"xdotool", "windowmap", "--sync", id});
    wait_for_screen(magnified_view(p, 4, 600, 500, 400), "restored after a rest");
    long_rest();
    point_at(900, 650);
    wait_for_screen(magnified_view(p, 4, 600, 900, 650), "lens moved after a rest");
    quit_with_q();
}

TEST_F(viewer_e2e, wheel_sizes_stop_at_100_and_1100) {
    picture p = start_on_picture("sizes.bmp", 2000, 1300, 8);
    focus_window(*server, window.id);
    const int mx = 780, my = 560;
    point_at(mx, my);
    press("v");
    std::vector<uint32_t> shown = magnified_view(p, 5, 600, mx, my);
    wait_for_screen(shown, "magnifier of 600");
    // In steps of 100 to the limit (wheel button 4 grows, 5 shrinks), then three more steps the
    // same way change nothing.
    int size = 600;
    auto turn_to = [&](int button, int step, int limit) {
        while (size != limit) {
            size += step;
            std::vector<uint32_t> want = magnified_view(p, 5, size, mx, my);
            turn_wheel_until(button, want, shown, "magnifier of " + std::to_string(size));
            shown = want;
        }
        for (int i = 0; i < 3; ++i) click(*server, button);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        wait_for_screen(shown, "still " + std::to_string(limit));
    };
    turn_to(4, 100, 1100);
    turn_to(5, -100, 100);
    quit_with_q();
}

// ---- Endings
// -------------------------------------------------------------------------------------

TEST_F(viewer_e2e, closing_through_the_window_manager_ends_with_status_0) {
    picture p = start_on_picture("close.bmp", 1600, 1000, 9);
    wait_for_view(p, 0, 0, "picture");
    close_window(*server, window.id);
    EXPECT_EQ(wait_exit(), 0);
}

// Another client destroys the window (a crashing window manager, xdotool): the X errors that
// follow end the viewer through the orderly exit.
TEST_F(viewer_e2e, window_destroyed_by_another_client_ends_with_status_0) {
    picture p = start_on_picture("destroyed.bmp", 1600, 1000, 16);
    wait_for_view(p, 0, 0, "picture");
    server->run({"xdotool", "windowclose", std::to_string(window.id)});
    EXPECT_EQ(wait_exit(5000), 0);
}

// The shared objects mapped into a process whose path contains one of the words.
std::vector<std::string> mapped_objects(pid_t pid, const std::vector<std::string>& words) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::vector<std::string> found;
    for (std::string line; std::getline(maps, line);) {
        for (const std::string& w : words) {
            if (line.find(w) != std::string::npos &&
                std::find(found.begin(), found.end(), w) == found.end()) {
                found.push_back(w);
            }
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// A format library and its decoder module are loaded when a picture of its format is opened,
// and no other: a BMP needs none of them, a WebP only libwebp.
TEST_F(viewer_e2e, decoder_libraries_are_loaded_for_their_format_only) {
    picture p = make_picture(dir, "plain.bmp", 1600, 1000, 18);
    const std::string webp = dir.file("photo.webp");
    const std::vector<std::string> libraries = {"libwebp", "libavif", "libheif", "libjxl",
                                                "libtiff", "librsvg", "orvenna-"};
    struct load_case {
        std::string path;
        std::vector<std::string> loaded;
    };
    const load_case cases[] = {
        {p.path, {}},
        {webp, {"libwebp", "orvenna-"}},
    };
    for (const load_case& c : cases) {
        SCOPED_TRACE(c.path);
        start_server(1920, 1080);
        if (c.path == webp) {
            ASSERT_EQ(server->run({"/usr/bin/python3", "-c",
                                   "import sys; from PIL import Image; Image.open(sys.argv[1])"
                                   ".save(sys.argv[2], lossless=True, quality=0, method=0)",
                                   p.path, webp}),
                      0);
        }
        start_viewer({c.path}, 1568, 980);
        wait_for_view(p, 0, 0, "the picture");
        EXPECT_EQ(mapped_objects(viewer.pid(), libraries), c.loaded);
        focus_window(*server, window.id);
        press("q");
        EXPECT_EQ(wait_exit(), 0);
        server.reset();
    }
}

// A picture that takes seconds to draw from a few hundred bytes: a page-sized blur, three times.
void write_slow_svg(const std::string& path) {
    std::ofstream svg(path);
    svg << "<svg xmlns='http://www.w3.org/2000/svg' width='2000' height='2000'>"
           "<filter id='f' x='0' y='0' width='1' height='1'><feGaussianBlur stdDeviation='150'/>"
           "<feGaussianBlur stdDeviation='140'/><feGaussianBlur stdDeviation='130'/></filter>"
           "<rect width='2000' height='2000' fill='#3a7' filter='url(#f)'/></svg>";
}

// Closing while the program waits in a runtime wait or sits inside a long library call ends the
// process with status 0 within 1.5 s of the close.
TEST_F(viewer_e2e, closing_during_a_wait_ends_within_1_5_s) {
    picture p = make_picture(dir, "waiting.bmp", 1600, 1000, 17);
    write_slow_svg(dir.file("slow.svg"));
    for (const char* wait : {"unanswered clipboard", "long decode"}) {
        SCOPED_TRACE(wait);
        bool clipboard = std::string(wait) == "unanswered clipboard";
        start_server(1920, 1080);
        std::optional<silent_clipboard_owner> owner;
        if (clipboard) owner.emplace(*server);
        viewer = server->spawn({ORV_VIEWER_PATH, clipboard ? p.path : dir.file("slow.svg")});
        std::optional<window_info> found = find_viewer_window();
        ASSERT_TRUE(found) << "the viewer opened no window";
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        auto closed = std::chrono::steady_clock::now();
        send_close_message(*server, found->id);
        EXPECT_EQ(wait_exit(10000), 0);
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - closed);
        EXPECT_LT(ms.count(), 1500);
        owner.reset();
        server.reset();
    }
}

// A large JPEG's or PNG's rows are still being decoded while the window grows and after the first
// picture is drawn: a close through the window manager while the window grows, or Q as soon as
// the window has its final size, ends the process with status 0 within 1.5 s (the decode is
// stopped, not waited for).
TEST_F(viewer_e2e, closing_while_the_picture_still_decodes_ends_within_1_5_s) {
    struct large_picture {
        const char* name;
        const char* script;  // writes the picture to sys.argv[1]
    };
    const large_picture pictures[] = {
        {"large.jpg",
         "import sys; from PIL import Image\n"
         "n = [Image.effect_noise((9000, 6000), 60) for _ in range(3)]\n"
         "Image.merge('RGB', n).save(sys.argv[1], quality=95)"},
        // Noise tiles over a gradient, at zlib's fastest level: a file of about 11 MB whose
        // rows take libpng half a second or more.
        {"large.png",
         "import sys; from PIL import Image\n"
         "tile = Image.effect_noise((512, 512), 40)\n"
         "noise = Image.new('L', (12000, 8000))\n"
         "for y in range(0, 8000, 512):\n"
         "    for x in range(0, 12000, 512): noise.paste(tile, (x, y))\n"
         "ramp = Image.linear_gradient('L').resize((12000, 8000))\n"
         "Image.merge('RGB', (ramp, noise, ramp)).save(sys.argv[1], compress_level=1)"},
    };
    for (const large_picture& picture : pictures) {
        SCOPED_TRACE(picture.name);
        const std::string big = dir.file(picture.name);
        if (!server) start_server(1920, 1080);
        ASSERT_EQ(server->run({"/usr/bin/python3", "-c", picture.script, big}, 60000), 0);
        for (const char* how : {"window manager", "Q"}) {
            SCOPED_TRACE(how);
            if (!server) start_server(1920, 1080);
            const bool with_q = std::string(how) == "Q";
            viewer = server->spawn({ORV_VIEWER_PATH, big});
            std::optional<window_info> found = find_viewer_window();
            ASSERT_TRUE(found) << "the viewer opened no window";
            if (with_q) {
                ASSERT_TRUE(wait_for_window_size(*server, found->id, 1568, 980, window, 15000));
                focus_window(*server, found->id);
            }
            auto closed = std::chrono::steady_clock::now();
            if (with_q)
                press("q");
            else
                close_window(*server, found->id);
            EXPECT_EQ(wait_exit(10000), 0);
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - closed);
            EXPECT_LT(ms.count(), 1500);
            server.reset();
        }
    }
}

// A runtime error: the viewer's folder vanishes after start-up has made it the working directory
// and before the viewer asks for that directory, which then fails with "Internal error"; the error
// dialog asks whether to continue, and a helper answering "no" ends the program with status 0.
TEST_F(viewer_e2e, error_dialog_answered_no_ends_with_status_0) {
    start_server(1920, 1080);
    std::string trace = dir.file("dialog.log");
    env_list env = stand_in_dialog_helper("for a in \"$@\"; do echo \"$a\" >> \"" + trace +
                                          "\"; done\nexit 1\n");
    picture p = make_picture(dir, "error.bmp", 1600, 1000, 10);
    // The folder must go in the moment between the two; a run that misses it shows the picture
    // and is tried again.
    bool provoked = false;
    for (int attempt = 0; attempt < 8 && !provoked; ++attempt) {
        std::string folder = dir.file("gone" + std::to_string(attempt));
        std::filesystem::create_directory(folder);
        viewer = server->spawn({copy_viewer(folder), p.path}, env);
        std::string cwd_link = "/proc/" + std::to_string(viewer.pid()) + "/cwd";
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::error_code ec;
        while (std::chrono::steady_clock::now() < until &&
               std::filesystem::read_symlink(cwd_link, ec).string() != folder)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        std::filesystem::remove_all(folder, ec);
        int status = viewer.wait(20000);
        provoked = std::filesystem::exists(trace);
        if (provoked) {
            EXPECT_EQ(status, 0);
        }
    }
    ASSERT_TRUE(provoked) << "the folder never vanished in time";
    std::string asked;
    {
        std::ifstream log(trace);
        asked.assign(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
    }
    EXPECT_NE(asked.find("Unhandled Error #51"), std::string::npos)
        << "dialog arguments: " << asked;
    EXPECT_NE(asked.find("Internal error"), std::string::npos) << "dialog arguments: " << asked;
    EXPECT_NE(asked.find("Continue?"), std::string::npos) << "dialog arguments: " << asked;
}

}  // namespace
}  // namespace orv::e2e
