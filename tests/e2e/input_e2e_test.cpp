// Keyboard, mouse, clipboard, cursor and pointer warp through a real window: xdotool and xclip
// act on a private X server, and the input_echo program logs what the runtime hands it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

// Xlib's macros (None, Status, ...) clash with GoogleTest's names, so X comes last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace orv::e2e {
namespace {

// Reads the program's log; lines are consumed in order, so each expectation looks past the last.
class log_reader {
   public:
    explicit log_reader(std::string path) : path_(std::move(path)) {}

    std::vector<std::string> lines() const {
        std::ifstream in(path_);
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    // Waits for a line equal to text after the read position and moves past it.
    bool expect(const std::string& text, int timeout_ms = 5000) {
        return wait_until(
            [&] {
                std::vector<std::string> all = lines();
                for (size_t i = next_; i < all.size(); ++i) {
                    if (all[i] == text) {
                        next_ = i + 1;
                        return true;
                    }
                }
                return false;
            },
            timeout_ms);
    }
    // Waits for a line starting with prefix; returns it (empty on time-out) and moves past it.
    std::string expect_prefix(const std::string& prefix, int timeout_ms = 5000) {
        std::string found;
        wait_until(
            [&] {
                std::vector<std::string> all = lines();
                for (size_t i = next_; i < all.size(); ++i) {
                    if (all[i].rfind(prefix, 0) == 0) {
                        found = all[i];
                        next_ = i + 1;
                        return true;
                    }
                }
                return false;
            },
            timeout_ms);
        return found;
    }
    void skip_to_end() { next_ = lines().size(); }
    std::vector<std::string> remaining() const {
        std::vector<std::string> all = lines();
        return std::vector<std::string>(
            all.begin() + static_cast<long>(std::min(next_, all.size())), all.end());
    }

   private:
    std::string path_;
    size_t next_ = 0;
};

std::string hex(const std::string& s) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out.empty() ? "-" : out;
}

void pause_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

class input_e2e : public ::testing::Test {
   protected:
    void SetUp() override {
        server = std::make_unique<x_server>(1024, 768);
        log = std::make_unique<log_reader>(dir.file("input.log"));
        program = server->spawn({std::string(ORV_E2E_PROGRAM_DIR) + "/e2e_prog_input_echo"},
                                {{"ORV_INPUT_LOG", dir.file("input.log")},
                                 {"ORV_BIG_CLIPBOARD", std::to_string(big_clipboard_bytes)}});
        std::optional<window_info> w = wait_for_window(*server, program.pid());
        ASSERT_TRUE(w) << "no window";
        ASSERT_TRUE(log->expect("ready", 15000)) << "program did not start";
        ASSERT_TRUE(wait_for_window_size(*server, w->id, 640, 480, window, 10000))
            << "window not sized to the page";
        focus_window(*server, window.id);
    }

    void press(const std::string& keysym) { e2e::key(*server, keysym); }
    std::string read_clipboard_whole(const std::string& text);

    // The milliseconds a logged clipboard read took (the last field of its line).
    static long read_ms(const std::string& line) {
        return std::stol(line.substr(line.rfind(' ') + 1));
    }

    // More than one X request can carry (16 MiB with big requests).
    static constexpr int big_clipboard_bytes = 20000000;

    temp_dir dir;
    std::unique_ptr<x_server> server;
    std::unique_ptr<log_reader> log;
    process program;
    window_info window;
};

TEST_F(input_e2e, keys_arrive_as_codes_and_texts) {
    struct row {
        const char* keysym;
        std::vector<std::string> lines;
    };
    const row rows[] = {
        {"q", {"hit 113", "hit -113"}},
        {"Down", {"hit 20480", "text 0 80"}},
        {"Left", {"hit 19200", "text 0 75"}},
        {"shift+z", {"hit 100304", "hit 90", "text 90", "hit -90"}},
        {"ctrl+c", {"hit 100306", "hit 99", "text 3", "hit -99"}},
        {"alt+a", {"hit 100308", "hit 97", "text 0 30"}},
        {"Delete", {"hit 21248", "text 0 83", "hit -21248"}},
        {"Return", {"hit 13", "text 13"}},
        {"F1", {"hit 15104", "text 0 59"}},
    };
    for (const row& r : rows) {
        log->skip_to_end();
        press(r.keysym);
        for (const std::string& line : r.lines) {
            // The key-hit and text lines of one key interleave, so each is looked for on its own.
            log_reader probe = *log;
            EXPECT_TRUE(probe.expect(line)) << r.keysym << ": no line \"" << line << "\"";
        }
    }
    // No modifier stays held after the chords.
    log->skip_to_end();
    press("x");
    EXPECT_TRUE(log->expect("text 120"));
}

TEST_F(input_e2e, held_space_stays_down_until_released) {
    log->skip_to_end();
    e2e::key_down(*server, "space");
    ASSERT_TRUE(log->expect("space -1"));
    pause_ms(1500);  // long enough for the server's key repeat to start
    e2e::key_up(*server, "space");
    ASSERT_TRUE(log->expect("space 0"));
    pause_ms(200);
    int presses = 0, releases = 0, state_changes = 0;
    log_reader all(dir.file("input.log"));
    for (const std::string& l : all.lines()) {
        presses += l == "hit 32";
        releases += l == "hit -32";
        state_changes += l.rfind("space ", 0) == 0;
    }
    EXPECT_GE(presses, 1);
    EXPECT_EQ(releases, 1) << "auto-repeat showed as releases";
    EXPECT_EQ(state_changes, 2) << "Space flickered while held";
}

TEST_F(input_e2e, pointer_moves_clicks_and_wheel_turns_arrive_as_messages) {
    move_pointer(*server, window.x + 100, window.y + 50);
    ASSERT_TRUE(log->expect("mouse 100 50 0 0 0 0"));
    struct row {
        int button;
        std::string first, second;
    };
    const row rows[] = {
        {1, "mouse 100 50 -1 0 0 0", "mouse 100 50 0 0 0 0"},
        {3, "mouse 100 50 0 -1 0 0", "mouse 100 50 0 0 0 0"},
        {2, "mouse 100 50 0 0 -1 0", "mouse 100 50 0 0 0 0"},
        {4, "mouse 100 50 0 0 0 -1", "mouse 100 50 0 0 0 0"},
        {5, "mouse 100 50 0 0 0 1", "mouse 100 50 0 0 0 0"},
    };
    for (const row& r : rows) {
        log->skip_to_end();
        click(*server, r.button);
        EXPECT_TRUE(log->expect(r.first)) << "button " << r.button;
        EXPECT_TRUE(log->expect(r.second)) << "button " << r.button;
        pause_ms(100);
        // Exactly one pair per click or wheel step.
        EXPECT_EQ(log->remaining().size(), 0u) << "button " << r.button;
    }
}

TEST_F(input_e2e, clipboard_text_is_read_exactly) {
    for (const std::string text : {"a.png\n", "one\ntwo\r\nthree", "x"}) {
        set_clipboard(*server, text);
        log->skip_to_end();
        press("F5");
        std::string line = log->expect_prefix("clip ");
        EXPECT_EQ(line.substr(0, line.rfind(' ')),
                  "clip " + std::to_string(text.size()) + " " + hex(text));
    }
}

TEST_F(input_e2e, empty_or_unowned_clipboard_gives_an_empty_string_at_once) {
    log->skip_to_end();
    press("F5");  // nobody owns the selection on a fresh server
    std::string line = log->expect_prefix("clip ", 3000);
    EXPECT_EQ(line.substr(0, line.rfind(' ')), "clip 0 -");
    set_clipboard(*server, "");
    log->skip_to_end();
    press("F5");
    line = log->expect_prefix("clip ", 3000);  // an owner with no bytes: no waiting for a timeout
    EXPECT_EQ(line.substr(0, line.rfind(' ')), "clip 0 -");
}

std::string fnv(const std::string& s) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

// Offers `text` on the clipboard, has the program read it, expects it whole (its length and
// hash) and returns the program's line, which ends with the read's time.
std::string input_e2e::read_clipboard_whole(const std::string& text) {
    set_clipboard(*server, text);
    log->skip_to_end();
    press("F5");
    std::string line = log->expect_prefix("clip ", 10000);
    EXPECT_NE(line, "") << "the read never ended";
    EXPECT_EQ(line.substr(0, line.rfind(' ')),
              "clip " + std::to_string(text.size()) + " fnv:" + fnv(text));
    return line;
}

// Above about 1 MB an owner hands the text over in pieces (INCR); it is still read whole, at once.
TEST_F(input_e2e, incremental_clipboard_text_is_read_whole_within_a_second) {
    std::string text(3 * 1024 * 1024, 'x');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>(i % 61 == 60 ? '\n' : 'a' + i % 23);
    const std::string line = read_clipboard_whole(text);
    ASSERT_NE(line, "");
    EXPECT_LT(read_ms(line), 1000) << line;
}

// A text of 10 MB, far above any path and far below the clipboard's cap, is read whole. Under a
// sanitizer the transfer may take longer than the read's two seconds, which then give no text.
TEST_F(input_e2e, ten_megabyte_clipboard_text_is_read_whole) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a sanitizer build may need more than the read's time limit";
#endif
    std::string text(10000000, 'x');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>(i % 97 == 96 ? '\n' : 'a' + i % 19);
    read_clipboard_whole(text);
}

// An owner that never answers costs the read's time limit (2 s) and gives the empty string.
TEST_F(input_e2e, silent_clipboard_owner_costs_at_most_the_time_limit) {
    silent_clipboard_owner owner(*server);
    log->skip_to_end();
    press("F5");
    std::string line = log->expect_prefix("clip ", 10000);
    ASSERT_NE(line, "") << "the read never ended";
    EXPECT_EQ(line.substr(0, line.rfind(' ')), "clip 0 -");
    EXPECT_GE(read_ms(line), 1900) << line;
    EXPECT_LE(read_ms(line), 2500) << line;
}

TEST_F(input_e2e, closing_the_window_during_an_unanswered_clipboard_read_ends_at_once) {
    silent_clipboard_owner owner(*server);
    log->skip_to_end();
    press("F5");
    pause_ms(300);
    auto closed = std::chrono::steady_clock::now();
    send_close_message(*server, window.id);
    EXPECT_EQ(program.wait(5000), 0);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - closed);
    EXPECT_LT(ms.count(), 1500);
    EXPECT_EQ(log->expect_prefix("clip ", 0), "") << "the read ran to its end instead";
}

TEST_F(input_e2e, clipboard_text_too_long_for_one_request_is_refused_with_error_5) {
    log->skip_to_end();
    press("F4");
    EXPECT_TRUE(log->expect("bigclip error 5", 15000));
    press("x");
    EXPECT_TRUE(log->expect("text 120")) << "the program did not survive";
    EXPECT_TRUE(program.running());
}

// Releasing a key after a modifier changed what it reports: the release still releases what the
// press added, so no key stays held.
struct held_case {
    const char* name;
    std::vector<std::pair<bool, std::string>> steps;  // (down?, keysym)
};

TEST_F(input_e2e, keys_released_after_a_modifier_change_are_not_left_held) {
    const held_case cases[] = {
        {"Space under Ctrl",
         {{true, "space"}, {true, "Control_L"}, {false, "space"}, {false, "Control_L"}}},
        {"Ctrl+Return",
         {{true, "Control_L"}, {true, "Return"}, {false, "Control_L"}, {false, "Return"}}},
        {"Ctrl+2", {{true, "Control_L"}, {true, "2"}, {false, "Control_L"}, {false, "2"}}},
        {"Ctrl+Tab", {{true, "Control_L"}, {true, "Tab"}, {false, "Control_L"}, {false, "Tab"}}},
        {"Ctrl+d", {{true, "Control_R"}, {true, "d"}, {false, "Control_R"}, {false, "d"}}},
        {"Shift+z", {{true, "Shift_L"}, {true, "z"}, {false, "Shift_L"}, {false, "z"}}},
    };
    for (const held_case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [down, keysym] : c.steps) {
            if (down)
                key_down(*server, keysym);
            else
                key_up(*server, keysym);
            pause_ms(60);
        }
        log->skip_to_end();
        press("F3");
        EXPECT_TRUE(log->expect("held")) << "still held: " << log->expect_prefix("held", 0);
    }
}

TEST_F(input_e2e, runtime_owned_clipboard_serves_itself_and_other_clients) {
    log->skip_to_end();
    press("F11");
    std::string line = log->expect_prefix("ownclip ");
    EXPECT_EQ(line.substr(0, line.rfind(' ')), "ownclip 9 " + hex("own text\n"));
    std::string got;
    EXPECT_TRUE(wait_for_clipboard(*server, "own text\n", got)) << "xclip read \"" << got << "\"";
}

// A client that asks for the runtime's clipboard and destroys its window before the answer comes:
// writing the answer fails on the server, and the runtime must shrug that off and keep serving.
TEST_F(input_e2e, clipboard_request_from_a_vanished_window_is_survived) {
    log->skip_to_end();
    press("F11");
    ASSERT_TRUE(log->expect_prefix("ownclip ") != "");
    Display* d = XOpenDisplay(server->display().c_str());
    ASSERT_NE(d, nullptr);
    Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    for (Atom target : {utf8, Atom{XA_STRING}}) {
        Window gone = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        XConvertSelection(d, clipboard, target, clipboard, gone, CurrentTime);
        XDestroyWindow(d, gone);
        XSync(d, False);
    }
    XCloseDisplay(d);
    pause_ms(300);
    log->skip_to_end();
    press("x");
    EXPECT_TRUE(log->expect("text 120")) << "the program did not survive the request";
    std::string got;
    EXPECT_TRUE(wait_for_clipboard(*server, "own text\n", got)) << "xclip read \"" << got << "\"";
}

TEST_F(input_e2e, pointer_warp_lands_on_the_page_pixel) {
    move_pointer(*server, window.x + 10, window.y + 10);
    log->skip_to_end();
    press("F7");
    ASSERT_TRUE(log->expect("warp"));
    EXPECT_TRUE(wait_until(
        [&] {
            auto [px, py] = pointer_position(*server);
            return px == window.x + 200 && py == window.y + 120;
        },
        3000));
    EXPECT_TRUE(log->expect("mouse 200 120 0 0 0 0"));
}

// The pointer's cursor image as XFixes reports it (libXfixes is loaded at run time so that the
// test program needs no extra link dependency).
struct cursor_picture {
    int width = 0, height = 0;
    std::vector<unsigned long> pixels;
    bool operator==(const cursor_picture&) const = default;
    bool transparent() const {
        for (unsigned long p : pixels) {
            if ((p >> 24) & 0xFF) return false;
        }
        return true;
    }
};

cursor_picture current_cursor(const x_server& x) {
    cursor_picture c;
    void* lib = dlopen("libXfixes.so.3", RTLD_NOW);
    if (!lib) return c;
    auto query =
        reinterpret_cast<Status (*)(Display*, int*, int*)>(dlsym(lib, "XFixesQueryVersion"));
    auto get =
        reinterpret_cast<XFixesCursorImage* (*)(Display*)>(dlsym(lib, "XFixesGetCursorImage"));
    Display* d = XOpenDisplay(x.display().c_str());
    if (d && query && get) {
        int major = 4, minor = 0;
        query(d, &major, &minor);
        if (XFixesCursorImage* img = get(d)) {
            c.width = img->width;
            c.height = img->height;
            c.pixels.assign(img->pixels, img->pixels + img->width * img->height);
            XFree(img);
        }
    }
    if (d) XCloseDisplay(d);
    return c;
}

TEST_F(input_e2e, cursor_style_requests_take_effect) {
    move_pointer(*server, window.x + 300, window.y + 200);
    pause_ms(300);
    cursor_picture arrow = current_cursor(*server);
    ASSERT_GT(arrow.width, 0) << "XFixes cursor image unavailable";

    press("F6");
    ASSERT_TRUE(log->expect("cursor crosshair"));
    cursor_picture crosshair;
    EXPECT_TRUE(
        wait_until([&] { return !((crosshair = current_cursor(*server)) == arrow); }, 3000));
    EXPECT_FALSE(crosshair.transparent());

    press("F8");
    ASSERT_TRUE(log->expect("cursor hidden"));
    EXPECT_TRUE(wait_until([&] { return current_cursor(*server).transparent(); }, 3000));

    press("F9");  // shown again with the last named style, not the default
    ASSERT_TRUE(log->expect("cursor shown"));
    EXPECT_TRUE(wait_until([&] { return current_cursor(*server) == crosshair; }, 3000));
}

TEST_F(input_e2e, quit_key_ends_the_program_with_status_0) {
    press("F10");
    EXPECT_TRUE(log->expect("bye"));
    EXPECT_EQ(program.wait(10000), 0);
}

}  // namespace
}  // namespace orv::e2e
