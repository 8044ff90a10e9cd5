// End-to-end test harness: private X servers, child processes, windows, screenshots and input.
// Test thread only.
#include "harness.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace orv::e2e {
namespace {

using clock_type = std::chrono::steady_clock;

// Setup errors become an exception, so a test stops there instead of going on with a half-built
// server or child.
[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("e2e harness: " + what);
}

// Child side of a spawn: own process group, environment, optional stdin, then exec.
[[noreturn]] void exec_child(const std::vector<std::string>& argv, const env_list& env,
                             int stdin_fd, bool quiet, const std::string& cwd,
                             const std::string& output_file = {}) {
    // The parent makes the same setpgid call after its fork in spawn_raw and in the x_server
    // constructor. Whichever side runs first, the group exists early, and kill_group needs it to
    // signal -pid.
    setpgid(0, 0);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    if (stdin_fd >= 0) {
        dup2(stdin_fd, 0);
        close(stdin_fd);
    } else {
        // With no text to feed, stdin reads as end of file at once, so the child cannot wait on
        // the terminal of the test run.
        int null_fd = open("/dev/null", O_RDONLY);
        if (null_fd >= 0) dup2(null_fd, 0);
    }
    if (quiet) {
        int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd >= 0) {
            dup2(null_fd, 1);
            dup2(null_fd, 2);
        }
    }
    // This comes after the quiet redirection, so a given output file wins over /dev/null. Failures
    // leave through _exit, which skips the exit handlers and the buffered stdio output copied from
    // the test process.
    if (!output_file.empty()) {
        int out_fd = open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out_fd < 0) _exit(126);
        dup2(out_fd, 1);
        dup2(out_fd, 2);
        close(out_fd);
    }
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    // execvp wants a null-terminated array of pointers. They point into argv's own strings, which
    // stay alive until the exec replaces the process.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails. 127 is what a shell reports for a command it cannot find, so
    // a missing tool shows up as that exit status.
    _exit(127);
}

process spawn_raw(const std::vector<std::string>& argv, const env_list& env,
                  const std::optional<std::string>& stdin_text, bool quiet,
                  const std::string& cwd = {}, const std::string& output_file = {}) {
    int in_pipe[2] = {-1, -1};
    if (stdin_text && pipe(in_pipe) != 0) fail("pipe");
    pid_t pid = fork();
    if (pid < 0) fail("fork");
    if (pid == 0) {
        // If the child kept its copy of the write end, its stdin would never reach end of file.
        if (stdin_text) close(in_pipe[1]);
        exec_child(argv, env, stdin_text ? in_pipe[0] : -1, quiet, cwd, output_file);
    }
    setpgid(pid, pid);
    if (stdin_text) {
        close(in_pipe[0]);
        const char* p = stdin_text->data();
        size_t left = stdin_text->size();
        // A write may take only part of the text, so the loop goes on from where it stopped. Text
        // larger than the pipe's buffer blocks here until the child reads.
        while (left > 0) {
            ssize_t n = write(in_pipe[1], p, left);
            if (n <= 0) break;
            p += n;
            left -= static_cast<size_t>(n);
        }
        // Closing the last write end is what tells the child that its input is complete.
        close(in_pipe[1]);
    }
    return process(pid);
}

// One X connection for the length of a call.
class connection {
   public:
    explicit connection(const x_server& x) : dpy_(XOpenDisplay(x.display().c_str())) {
        // Throwing from the constructor means the destructor does not run, so XCloseDisplay never
        // gets a null display.
        if (!dpy_) fail("cannot open display " + x.display());
    }
    ~connection() { XCloseDisplay(dpy_); }
    connection(const connection&) = delete;
    connection& operator=(const connection&) = delete;
    Display* get() const { return dpy_; }
    Window root() const { return DefaultRootWindow(dpy_); }

   private:
    Display* dpy_;
};

// Reads a property of 32-bit items, such as window ids or a pid. A missing property, or one of
// another format, gives an empty list, so callers need no separate error path.
std::vector<unsigned long> window_list_property(Display* d, Window w, const char* name) {
    std::vector<unsigned long> out;
    // True means "only if it exists": a name that nobody has interned on this server cannot be set
    // on a window.
    Atom prop = XInternAtom(d, name, True);
    if (prop == None) return out;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, prop, 0, 65536, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) == Success &&
        data && format == 32) {
        // Xlib hands out format 32 data as an array of long, even where long has 64 bits, so the
        // cast must be to unsigned long and not to uint32_t.
        auto* values = reinterpret_cast<unsigned long*>(data);
        out.assign(values, values + count);
    }
    if (data) XFree(data);
    return out;
}

// Prefers the UTF-8 _NET_WM_NAME and falls back to the older WM_NAME, which XFetchName reads. The
// result is empty if neither is set.
std::string window_title(Display* d, Window w) {
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom net_name = XInternAtom(d, "_NET_WM_NAME", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(d, w, net_name, 0, 65536, False, utf8, &type, &format, &count, &after,
                           &data) == Success &&
        data && count > 0) {
        title.assign(reinterpret_cast<char*>(data), count);
    }
    if (data) XFree(data);
    if (!title.empty()) return title;
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        title = name;
        XFree(name);
    }
    return title;
}

std::optional<window_info> read_window(Display* d, Window w) {
    XWindowAttributes attrs;
    // A window can vanish between being listed and being read. The call then returns 0, and
    // silent_x_errors keeps the X error from ending the test.
    if (!XGetWindowAttributes(d, w, &attrs)) return std::nullopt;
    window_info info;
    info.id = w;
    info.width = attrs.width;
    info.height = attrs.height;
    Window child;
    // attrs.x and attrs.y are relative to the parent, which may be the window manager's frame.
    // Translating the window's own corner (0, 0) gives root coordinates, which screenshot needs.
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &info.x, &info.y, &child);
    info.title = window_title(d, w);
    return info;
}

// Xlib's default handler prints the error and exits the process, which would take the whole test
// run down for one closed window.
int silent_x_errors(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

process::process(process&& other) noexcept
    : pid_(other.pid_), status_(other.status_), peak_rss_kib_(other.peak_rss_kib_) {
    // Only one object may own the pid. With -1 the moved-from object's destructor kills nothing.
    other.pid_ = -1;
}

process& process::operator=(process&& other) noexcept {
    // Without this check a self-move would kill the very process it is meant to keep.
    if (this != &other) {
        kill_group();
        pid_ = other.pid_;
        status_ = other.status_;
        peak_rss_kib_ = other.peak_rss_kib_;
        other.pid_ = -1;
    }
    return *this;
}

process::~process() {
    kill_group();
}

// Asking also reaps: the call that finds the child ended stores its status and peak memory. Later
// calls stop at the first line, since a reaped pid can't be waited for again.
bool process::running() {
    if (pid_ <= 0 || status_ >= 0) return false;
    int st = 0;
    rusage usage{};
    pid_t r = wait4(pid_, &st, WNOHANG, &usage);
    if (r == pid_) {
        // A death by signal is mapped as shells do it: SIGKILL (9) gives 128 + 9 = 137. The stored
        // status is thus never negative once the child has ended.
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        // Linux gives ru_maxrss in KiB.
        peak_rss_kib_ = usage.ru_maxrss;
        return false;
    }
    return r == 0;
}

// Returns the exit status, or -1 on timeout, and then leaves the child running. The state is
// looked at before the clock, so a child that has already ended gives its status even with a
// timeout of 0.
int process::wait(int timeout_ms) {
    auto end = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    while (running()) {
        if (clock_type::now() >= end) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status_;
}

void process::kill_group() {
    if (pid_ <= 0) return;
    // Not reaped yet. The pid is signalled as well as the group, because a child that has not
    // reached its setpgid is not in the group. The waitpid then leaves no zombie, and it can block
    // because SIGKILL cannot be ignored.
    if (status_ < 0) {
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        int st = 0;
        waitpid(pid_, &st, 0);
    } else {
        ::kill(-pid_, SIGKILL);  // helpers the program left behind in its group
    }
    // Makes a second call do nothing, as when x_server's destructor has killed its children and
    // the members' own destructors follow.
    pid_ = -1;
}

x_server::x_server(int width, int height, bool with_window_manager)
    : width_(width), height_(height) {
    XSetErrorHandler(silent_x_errors);
    int fds[2];
    if (pipe(fds) != 0) fail("pipe");
    pid_t pid = fork();
    if (pid < 0) fail("fork");
    if (pid == 0) {
        close(fds[0]);
        std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        // Xvfb picks a free display itself and writes its number to the pipe, so servers running
        // side by side do not collide. Without -noreset the server would reset whenever its last
        // client left, and the helpers here open and close a connection per call.
        exec_child({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                    "-nolisten", "tcp", "-noreset"},
                   {}, -1, true, {});
    }
    setpgid(pid, pid);
    // Owned from here on: if a later step throws, the member's destructor still kills the server.
    xvfb_ = process(pid);
    // With the parent's write end closed, an Xvfb that dies early gives end of file on the pipe,
    // and the loop stops instead of waiting out its 20 seconds.
    close(fds[1]);
    std::string number;
    auto end = clock_type::now() + std::chrono::seconds(20);
    while (clock_type::now() < end) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char c;
        if (read(fds[0], &c, 1) != 1) break;
        // The newline ends the number: the bytes "7\n" give the display ":7".
        if (c == '\n') break;
        number += c;
    }
    close(fds[0]);
    if (number.empty()) fail("Xvfb did not report a display");
    display_ = ":" + number;
    if (!with_window_manager) return;
    wm_ = spawn_raw({"openbox", "--sm-disable"}, {{"DISPLAY", display_}}, std::nullopt, true);
    // The window manager sets this root property once it has taken charge. Windows opened before
    // that could miss being managed and listed in _NET_CLIENT_LIST.
    bool ready = wait_until(
        [&] {
            connection c(*this);
            return !window_list_property(c.get(), c.root(), "_NET_SUPPORTING_WM_CHECK").empty();
        },
        15000);
    if (!ready) fail("window manager did not start");
}

x_server::~x_server() {
    // The window manager is a client of the server, so it goes first.
    wm_.kill_group();
    xvfb_.kill_group();
}

process x_server::spawn(const std::vector<std::string>& argv, const env_list& env,
                        const std::optional<std::string>& stdin_text, const std::string& cwd,
                        const std::string& output_file) const {
    // exec_child sets the variables in order and overwrites, so an entry in env with the same name
    // replaces one of these defaults.
    env_list full = {{"DISPLAY", display_}, {"LIBGL_ALWAYS_SOFTWARE", "1"}};
    full.insert(full.end(), env.begin(), env.end());
    return spawn_raw(argv, full, stdin_text, false, cwd, output_file);
}

int x_server::run(const std::vector<std::string>& argv, int timeout_ms, std::string* output,
                  bool with_stderr) const {
    int out_pipe[2] = {-1, -1};
    if (output && pipe(out_pipe) != 0) fail("pipe");
    pid_t pid = fork();
    if (pid < 0) fail("fork");
    if (pid == 0) {
        if (output) {
            close(out_pipe[0]);
            dup2(out_pipe[1], 1);
            if (with_stderr) dup2(out_pipe[1], 2);
            close(out_pipe[1]);
        }
        exec_child(argv, {{"DISPLAY", display_}}, -1, false, {});
    }
    process child(pid);
    if (output) {
        // As long as the parent held a write end, the read below would never see end of file.
        close(out_pipe[1]);
        output->clear();
        auto end = clock_type::now() + std::chrono::milliseconds(timeout_ms);
        char buf[4096];
        // The output is drained before waiting for the exit, since a child that fills the pipe
        // would block and never end. The short poll lets the loop notice the deadline while the
        // child is silent.
        while (clock_type::now() < end) {
            pollfd p{out_pipe[0], POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            ssize_t n = read(out_pipe[0], buf, sizeof buf);
            if (n <= 0) break;
            output->append(buf, static_cast<size_t>(n));
        }
        close(out_pipe[0]);
    }
    // The timeout starts anew here, so with output captured a call can last about twice
    // timeout_ms. On -1 the destructor of child kills what is still running.
    return child.wait(timeout_ms);
}

// The condition is tested at least once, even with a timeout of 0. The time it takes itself is not
// cut short, so a slow condition can overrun the limit.
bool wait_until(const std::function<bool()>& cond, int timeout_ms) {
    auto end = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (cond()) return true;
        if (clock_type::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// A pid of 0 selects every managed window. A window without _NET_WM_PID is kept for any pid, as it
// can't be told whose it is.
std::vector<window_info> client_windows(const x_server& x, pid_t pid) {
    connection c(x);
    std::vector<window_info> out;
    for (unsigned long w : window_list_property(c.get(), c.root(), "_NET_CLIENT_LIST")) {
        if (pid != 0) {
            auto pids = window_list_property(c.get(), w, "_NET_WM_PID");
            if (!pids.empty() && static_cast<pid_t>(pids[0]) != pid) continue;
        }
        if (auto info = read_window(c.get(), w)) out.push_back(*info);
    }
    return out;
}

std::optional<window_info> find_window(const x_server& x, pid_t pid) {
    auto list = client_windows(x, pid);
    if (list.empty()) return std::nullopt;
    // Window managers keep _NET_CLIENT_LIST in the order of first mapping, so this is the
    // program's oldest window.
    return list.front();
}

std::optional<window_info> wait_for_window(const x_server& x, pid_t pid, int timeout_ms) {
    std::optional<window_info> found;
    wait_until([&] { return (found = find_window(x, pid)).has_value(); }, timeout_ms);
    return found;
}

std::optional<window_info> window_state(const x_server& x, unsigned long id) {
    connection c(x);
    return read_window(c.get(), id);
}

// window is refreshed on each look and keeps the last state seen, so after a timeout the caller
// can report the actual size. The id comparison stops a window passed in with another id from
// matching before it was ever refreshed.
bool wait_for_window_size(const x_server& x, unsigned long id, int w, int h, window_info& window,
                          int timeout_ms) {
    return wait_until(
        [&] {
            if (std::optional<window_info> now = window_state(x, id)) window = *now;
            return window.id == id && window.width == w && window.height == h;
        },
        timeout_ms);
}

rgb_image screenshot(const x_server& x, int left, int top, int width, int height) {
    connection c(x);
    rgb_image img;
    // The picture is taken from the root, so it shows whatever lies over the window too. A
    // rectangle reaching outside the screen is an X error and comes back as null.
    XImage* xi = XGetImage(c.get(), c.root(), left, top, static_cast<unsigned>(width),
                           static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!xi) fail("XGetImage failed");
    img.width = width;
    img.height = height;
    img.pixels.resize(static_cast<size_t>(width) * height);
    // Pixels are stored row by row as 0xRRGGBB: in an image 100 wide, the point (3, 2) is at index
    // 203.
    for (int y = 0; y < height; ++y)
        for (int xx = 0; xx < width; ++xx)
            img.pixels[static_cast<size_t>(y) * width + xx] =
                static_cast<uint32_t>(XGetPixel(xi, xx, y)) & 0xFFFFFFu;
    XDestroyImage(xi);
    return img;
}

rgb_image screenshot(const x_server& x, const window_info& w) {
    return screenshot(x, w.x, w.y, w.width, w.height);
}

void save_ppm(const rgb_image& img, const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fprintf(f, "P6\n%d %d\n255\n", img.width, img.height);
    for (uint32_t p : img.pixels) {
        // 0x336699 is written as the bytes 33 66 99, since PPM wants red first.
        unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16),
                                static_cast<unsigned char>(p >> 8), static_cast<unsigned char>(p)};
        std::fwrite(rgb, 1, 3, f);
    }
    std::fclose(f);
}

// The key goes to whatever window has the focus, so focus_window usually comes first.
void key(const x_server& x, const std::string& keysym) {
    x.run({"xdotool", "key", keysym});
}
// The key stays pressed on the server until key_up is called with the same keysym.
void key_down(const x_server& x, const std::string& keysym) {
    x.run({"xdotool", "keydown", keysym});
}
void key_up(const x_server& x, const std::string& keysym) {
    x.run({"xdotool", "keyup", keysym});
}
void type_text(const x_server& x, const std::string& text) {
    x.run({"xdotool", "type", "--delay", "30", text});
}
void move_pointer(const x_server& x, int root_x, int root_y) {
    x.run({"xdotool", "mousemove", std::to_string(root_x), std::to_string(root_y)});
}
void click(const x_server& x, int button) {
    x.run({"xdotool", "click", std::to_string(button)});
}
void focus_window(const x_server& x, unsigned long id) {
    // --sync makes xdotool wait until the window is active, so input sent next reaches it.
    x.run({"xdotool", "windowactivate", "--sync", std::to_string(id)});
}
// Asks through the window manager, whereas send_close_message writes to the window directly and
// needs no window manager.
void close_window(const x_server& x, unsigned long id) {
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%lx", id);
    x.run({"wmctrl", "-i", "-c", hex});
}

void set_clipboard(const x_server& x, const std::string& text, const std::string& target) {
    // xclip takes the selection, forks a child that serves it, and the parent exits.
    std::vector<std::string> argv = {"xclip", "-selection", "clipboard", "-i"};
    if (!target.empty()) argv.insert(argv.end(), {"-t", target});
    process p = spawn_raw(argv, {{"DISPLAY", x.display()}}, text, true);
    p.wait(10000);
    p.release();  // the serving child stays in the group: it must outlive this call
    std::string got;
    // Reading the text back makes sure the new owner is serving it before the caller goes on. A
    // timeout is not reported.
    wait_for_clipboard(x, text, got, 5000, target);
}

// got keeps the last reading, also on failure, so a test can show what was there instead. An owner
// that never answers costs up to the run timeout per attempt.
bool wait_for_clipboard(const x_server& x, const std::string& text, std::string& got,
                        int timeout_ms, const std::string& target) {
    std::vector<std::string> argv = {"xclip", "-selection", "clipboard", "-o"};
    if (!target.empty()) argv.insert(argv.end(), {"-t", target});
    return wait_until(
        [&] {
            x.run(argv, 5000, &got);
            return got == text;
        },
        timeout_ms);
}

void send_close_message(const x_server& x, unsigned long id) {
    connection c(x);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = id;
    e.xclient.message_type = XInternAtom(c.get(), "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(c.get(), "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(c.get(), id, False, NoEventMask, &e);
    // Makes sure the server has handled the message before the connection closes.
    XSync(c.get(), False);
}

// Takes the clipboard but never reads its events, so a program asking for the contents gets no
// answer. The connection must stay open for the object's lifetime, because the server drops the
// ownership with it.
silent_clipboard_owner::silent_clipboard_owner(const x_server& x) {
    Display* d = XOpenDisplay(x.display().c_str());
    if (!d) fail("cannot open display " + x.display());
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d, XInternAtom(d, "CLIPBOARD", False), w, CurrentTime);
    XSync(d, False);
    display_ = d;
}

silent_clipboard_owner::~silent_clipboard_owner() {
    XCloseDisplay(static_cast<Display*>(display_));
}

std::pair<int, int> pointer_position(const x_server& x) {
    connection c(x);
    Window root_ret, child;
    int rx = 0, ry = 0, wx, wy;
    unsigned mask;
    XQueryPointer(c.get(), c.root(), &root_ret, &child, &rx, &ry, &wx, &wy, &mask);
    return {rx, ry};
}

temp_dir::temp_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orv-e2e-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself, so pattern holds the real path afterwards.
    if (!mkdtemp(pattern.data())) fail("mkdtemp");
    path_ = pattern;
}

temp_dir::~temp_dir() {
    std::error_code ec;
    // The error_code overload reports failure without throwing, which a destructor must not do.
    std::filesystem::remove_all(path_, ec);
}

// Writes an uncompressed 24-bit BMP. rgb must hold width * height values of the form 0xRRGGBB, top
// row first.
void write_bmp(const std::string& path, int width, int height, const std::vector<uint32_t>& rgb) {
    // BMP rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes, and (15 + 3) & ~3
    // gives 16.
    const uint32_t row = static_cast<uint32_t>((width * 3 + 3) & ~3);
    const uint32_t data_size = row * static_cast<uint32_t>(height);
    // 54 is the 14-byte file header plus the 40-byte info header. The zero fill also supplies the
    // row padding and the header fields not set below.
    std::vector<unsigned char> out(54 + data_size, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, 54 + data_size);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    out[26] = 1;
    out[28] = 24;
    put32(34, data_size);
    for (int y = 0; y < height; ++y) {
        // A positive height means the rows are stored bottom up, so the top row y = 0 goes last in
        // the file.
        unsigned char* dst = out.data() + 54 + static_cast<size_t>(height - 1 - y) * row;
        for (int x = 0; x < width; ++x) {
            uint32_t p = rgb[static_cast<size_t>(y) * width + x];
            dst[x * 3 + 0] = static_cast<unsigned char>(p);
            dst[x * 3 + 1] = static_cast<unsigned char>(p >> 8);
            dst[x * 3 + 2] = static_cast<unsigned char>(p >> 16);
        }
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) fail("cannot write " + path);
    std::fwrite(out.data(), 1, out.size(), f);
    std::fclose(f);
}

}  // namespace orv::e2e
