// End-to-end test harness: a private Xvfb (and window manager) per test, programs spawned with an
// argument vector, windows found through the window manager's client list, screenshots read with
// XGetImage, and xdotool/xclip driven as real input and a real clipboard owner.
// Test thread only; every call opens its own X connection, so nothing here is shared.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orv::e2e {

using env_list = std::vector<std::pair<std::string, std::string>>;

// A child process in its own process group; killed (with its group) when destroyed.
class process {
   public:
    process() = default;
    explicit process(pid_t pid) : pid_(pid) {}
    process(process&& other) noexcept;
    process& operator=(process&& other) noexcept;
    process(const process&) = delete;
    process& operator=(const process&) = delete;
    ~process();

    pid_t pid() const { return pid_; }
    bool running();
    // Exit status (0-255), 128 + signal for a killed process, or -1 when it did not end in time.
    int wait(int timeout_ms);
    void kill_group();
    // Forgets the process without killing it (for daemons such as the clipboard owner).
    void release() { pid_ = -1; }
    // Peak resident set size of the ended process in KiB (from its rusage), 0 before it ended.
    long peak_rss_kib() const { return peak_rss_kib_; }

   private:
    pid_t pid_ = -1;
    int status_ = -1;
    long peak_rss_kib_ = 0;
};

// A running Xvfb of the given size, optionally with openbox managing its windows.
class x_server {
   public:
    x_server(int width, int height, bool with_window_manager = true);
    ~x_server();
    x_server(const x_server&) = delete;
    x_server& operator=(const x_server&) = delete;

    const std::string& display() const { return display_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Starts argv[0] (searched on PATH) with DISPLAY set and the extra environment; stdin_text,
    // when given, is written to the child's standard input (which is then closed). With an
    // output_file the child's standard output and standard error both go to that file.
    process spawn(const std::vector<std::string>& argv, const env_list& env = {},
                  const std::optional<std::string>& stdin_text = std::nullopt,
                  const std::string& cwd = {}, const std::string& output_file = {}) const;
    // Runs a tool to completion and returns its exit status (-1 on timeout). The output collects
    // its standard output, and its standard error too with with_stderr.
    int run(const std::vector<std::string>& argv, int timeout_ms = 10000,
            std::string* output = nullptr, bool with_stderr = false) const;

   private:
    std::string display_;
    int width_, height_;
    process xvfb_;
    process wm_;
};

struct window_info {
    unsigned long id = 0;  // the client window (not the frame the window manager adds)
    int x = 0, y = 0;      // client area position on the root window
    int width = 0, height = 0;
    std::string title;
};

// RGB screenshot: pixels are 0x00RRGGBB, row by row.
struct rgb_image {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Polls cond every 20 ms until it holds or the time runs out.
bool wait_until(const std::function<bool()>& cond, int timeout_ms);

// Top-level client windows whose _NET_WM_PID is pid (or, when pid is 0, every client window).
std::vector<window_info> client_windows(const x_server& x, pid_t pid = 0);
std::optional<window_info> find_window(const x_server& x, pid_t pid);
std::optional<window_info> wait_for_window(const x_server& x, pid_t pid, int timeout_ms = 15000);
// Re-reads the geometry and title of a known client window.
std::optional<window_info> window_state(const x_server& x, unsigned long id);
// Waits until client window `id` is w x h. `window` is the last state read (a failed read keeps
// the one before), for the caller to go on with or to report; false when the time ran out.
bool wait_for_window_size(const x_server& x, unsigned long id, int w, int h, window_info& window,
                          int timeout_ms);

// Screenshot of a root-window rectangle (the visible screen contents).
rgb_image screenshot(const x_server& x, int left, int top, int width, int height);
rgb_image screenshot(const x_server& x, const window_info& w);
void save_ppm(const rgb_image& img, const std::string& path);

// Input through xdotool: keys by keysym name ("Down", "space", "q"), pointer in root coordinates.
void key(const x_server& x, const std::string& keysym);
void key_down(const x_server& x, const std::string& keysym);
void key_up(const x_server& x, const std::string& keysym);
void type_text(const x_server& x, const std::string& text);
void move_pointer(const x_server& x, int root_x, int root_y);
void click(const x_server& x, int button);  // 1 left, 2 middle, 3 right, 4/5 wheel up/down
void focus_window(const x_server& x, unsigned long id);
// Asks the window manager to close the window (WM_DELETE_WINDOW), as its close button does.
void close_window(const x_server& x, unsigned long id);

// Sends the window the close message (WM_DELETE_WINDOW) straight from this process, as the window
// manager does for its close button, without a helper program's start-up time: for timing a close.
void send_close_message(const x_server& x, unsigned long id);

// Makes xclip own the CLIPBOARD selection with exactly this text; empties it when text is empty.
// With a target (such as "text/uri-list") xclip offers the text as that target only.
void set_clipboard(const x_server& x, const std::string& text, const std::string& target = {});
// Reads the CLIPBOARD (as `target` when given) with xclip until it holds exactly `text` or
// timeout_ms has passed; `got` is the last reading.
bool wait_for_clipboard(const x_server& x, const std::string& text, std::string& got,
                        int timeout_ms = 5000, const std::string& target = {});

// Owns the CLIPBOARD selection from a connection of its own and never answers a request, for as
// long as it lives.
class silent_clipboard_owner {
   public:
    explicit silent_clipboard_owner(const x_server& x);
    ~silent_clipboard_owner();
    silent_clipboard_owner(const silent_clipboard_owner&) = delete;
    silent_clipboard_owner& operator=(const silent_clipboard_owner&) = delete;

   private:
    void* display_ = nullptr;  // Display*, kept out of this header
};

// Pointer position in root coordinates.
std::pair<int, int> pointer_position(const x_server& x);

// A scratch directory removed with the object.
class temp_dir {
   public:
    temp_dir();
    ~temp_dir();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

   private:
    std::string path_;
};

// Writes a 24-bit uncompressed BMP of the given 0xRRGGBB pixels (a format every decoder reads).
void write_bmp(const std::string& path, int width, int height, const std::vector<uint32_t>& rgb);

}  // namespace orv::e2e
