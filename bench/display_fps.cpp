// Windowed display measurement: a 1568 x 980 32-bit screen presented through the real window.
// Mode "busy" changes a few pixels and calls display_now in a loop (paced by ORV_BENCH_RATE when it
// is above 0) and reports how many frames the window thread presented per second; mode
// "busy_whole" does the same but changes every pixel of the page each time; mode "unchanged"
// calls display_now the same way on a page that never changes; mode "idle" produces nothing. Every
// mode reports the renders and the CPU time of every thread. Program thread; the other threads are
// only observed through /proc/self/task and the renderer's read-only counters.
#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/process.h"
#include "core/timing.h"
#include "display/display_frames.h"
#include "display/gl/renderer.h"
#include "display/picture_rect.h"
#include "graphics/image_store.h"
#include "startup/startup.h"
#include "startup/statement.h"

namespace orv {

namespace {

constexpr int32_t screen_w = 1568, screen_h = 980;

double env_number(const char* name, double fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atof(v) : fallback;
}

std::string read_line(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// One thread's accounting at one moment.
struct thread_sample {
    long tid = 0;
    std::string name;
    int64_t cpu_ns = 0;     // run time from schedstat, or utime + stime from stat
    int64_t voluntary = 0;  // voluntary context switches (each sleep is one)
};

int64_t cpu_ns_of(const std::string& dir) {
    std::istringstream sched(read_line(dir + "/schedstat"));
    int64_t ns = -1;
    if (sched >> ns && ns >= 0) return ns;
    std::string stat = read_line(dir + "/stat");
    size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(stat.substr(close + 2));
    std::vector<std::string> fields;
    for (std::string f; rest >> f;) fields.push_back(f);
    if (fields.size() < 13) return 0;
    int64_t ticks = std::atoll(fields[11].c_str()) + std::atoll(fields[12].c_str());
    return ticks * (1000000000 / sysconf(_SC_CLK_TCK));
}

int64_t voluntary_switches_of(const std::string& dir) {
    std::ifstream in(dir + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            return std::atoll(line.c_str() + std::strlen("voluntary_ctxt_switches:"));
    return 0;
}

std::vector<thread_sample> sample_threads() {
    std::vector<thread_sample> out;
    DIR* d = opendir("/proc/self/task");
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        std::string dir = std::string("/proc/self/task/") + e->d_name;
        thread_sample s;
        s.tid = std::atol(e->d_name);
        s.name = read_line(dir + "/comm");
        s.cpu_ns = cpu_ns_of(dir);
        s.voluntary = voluntary_switches_of(dir);
        out.push_back(s);
    }
    closedir(d);
    std::sort(out.begin(), out.end(),
              [](const thread_sample& a, const thread_sample& b) { return a.tid < b.tid; });
    return out;
}

// The runtime's own threads: the window thread is the process, the program thread is this one,
// and the timer and frame threads carry their names (builds without them: started after the
// program thread, in that order). Threads the OpenGL driver starts carry their own names.
std::string role_of(const thread_sample& s, long program_tid, int& runtime_after_program) {
    if (s.tid == getpid()) return "window";
    if (s.tid == program_tid) return "program";
    if (s.name == "orv-timer") return "timer";
    if (s.name == "orv-frame") return "frame";
    if (s.name.rfind("llvmpipe", 0) == 0) return "gl-driver";
    if (s.tid > program_tid && runtime_after_program < 2)
        return runtime_after_program++ == 0 ? "timer" : "frame";
    return "other";
}

struct snapshot {
    int64_t ms = 0;
    int64_t callbacks = 0, renders = 0, new_frames = 0, render_us = 0, latest_order = 0;
    std::vector<thread_sample> threads;
};

snapshot take_snapshot() {
    snapshot s;
    s.ms = monotonic_ms();
    s.callbacks = renderer_stats.callbacks.load(std::memory_order_relaxed);
    s.renders = renderer_stats.renders.load(std::memory_order_relaxed);
    s.new_frames = renderer_stats.new_frames.load(std::memory_order_relaxed);
    s.render_us = renderer_stats.render_us.load(std::memory_order_relaxed);
    s.latest_order = latest_frame_order.load(std::memory_order_acquire);
    s.threads = sample_threads();
    return s;
}

void report(const char* mode, const snapshot& a, const snapshot& b, int64_t display_calls,
            long program_tid) {
    double seconds = double(b.ms - a.ms) / 1000.0;
    std::printf("mode=%s seconds=%.2f display_now_calls=%lld attempts=%lld\n", mode, seconds,
                (long long)display_calls, (long long)(b.latest_order - a.latest_order));
    std::printf(
        "presented_frames=%lld presented_fps=%.1f renders=%lld display_callbacks=%lld "
        "callbacks_per_s=%.1f\n",
        (long long)(b.new_frames - a.new_frames), double(b.new_frames - a.new_frames) / seconds,
        (long long)(b.renders - a.renders), (long long)(b.callbacks - a.callbacks),
        double(b.callbacks - a.callbacks) / seconds);
    int64_t renders = b.renders - a.renders;
    std::printf("mean_render_ms=%.2f (wall time inside the display callback per render)\n",
                renders ? double(b.render_us - a.render_us) / 1000.0 / double(renders) : 0.0);
    int64_t total_ns = 0;
    int runtime_after_program = 0;
    for (const thread_sample& t : b.threads) {
        auto before = std::find_if(a.threads.begin(), a.threads.end(),
                                   [&](const thread_sample& x) { return x.tid == t.tid; });
        int64_t ns0 = before != a.threads.end() ? before->cpu_ns : 0;
        int64_t v0 = before != a.threads.end() ? before->voluntary : 0;
        total_ns += t.cpu_ns - ns0;
        std::printf("thread tid=%ld role=%s name=%s cpu_pct=%.3f wakeups_per_s=%.1f\n", t.tid,
                    role_of(t, program_tid, runtime_after_program).c_str(), t.name.c_str(),
                    100.0 * double(t.cpu_ns - ns0) / (seconds * 1e9),
                    double(t.voluntary - v0) / seconds);
    }
    std::printf("process cpu_pct=%.3f (of one core)\n", 100.0 * double(total_ns) / (seconds * 1e9));
    std::fflush(stdout);
}

// Waits (up to 15 s) until the window has presented the first frame at the page's size.
bool wait_for_window_at_page_size() {
    int64_t deadline = monotonic_ms() + 15000;
    while (monotonic_ms() < deadline) {
        if (renderer_stats.new_frames.load(std::memory_order_relaxed) > 0 &&
            window_width.load(std::memory_order_acquire) == screen_w &&
            window_height.load(std::memory_order_acquire) == screen_h)
            return true;
        sleep_ms(10);
    }
    return false;
}

// A few pixels in a moving row, so that every frame differs from the one before.
void change_a_few_pixels(uint32_t* px, int64_t step) {
    size_t row = size_t(step % screen_h) * screen_w;
    for (size_t x = 0; x < 16; ++x) px[row + x * 97] ^= 0x00FFFFFFu;
}

// Every pixel, as a bare presenter's frame changes when its picture follows the pointer.
void change_every_pixel(uint32_t* px, int64_t step) {
    const uint32_t flip = 0x00010101u * uint32_t(1 + (step & 0x7F));
    for (size_t i = 0; i < size_t(screen_w) * screen_h; ++i) px[i] ^= flip;
}

}  // namespace

void program_body() {
    statement_scope scope;
    const char* mode_text = std::getenv("ORV_BENCH_MODE");
    std::string mode = mode_text && *mode_text ? mode_text : "busy";
    bool idle = mode == "idle";
    bool unchanged = mode == "unchanged";
    bool whole = mode == "busy_whole";
    double seconds = env_number("ORV_BENCH_SECONDS", idle ? 10.0 : 5.0);
    double rate = env_number("ORV_BENCH_RATE", 0.0);
    long program_tid = static_cast<long>(syscall(SYS_gettid));

    int32_t image = new_image(screen_w, screen_h, image_mode_32bit, image_mode_given);
    ORV_STMT(1);
    set_screen(image, 0, 0, screen_mode_given);
    ORV_STMT(2);
    auto* px = reinterpret_cast<uint32_t*>(resolve_image(image)->pixels);
    for (size_t i = 0; i < size_t(screen_w) * screen_h; ++i)
        px[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    display_now();
    ORV_STMT(3);
    if (!wait_for_window_at_page_size()) {
        std::printf("error: the window never showed a %dx%d frame\n", screen_w, screen_h);
        std::fflush(stdout);
        system_exit();
    }
    delay_seconds(0.5);  // let the first reshape and render settle
    ORV_STMT(4);

    snapshot before = take_snapshot();
    int64_t end = before.ms + int64_t(seconds * 1000.0);
    int64_t calls = 0;
    while (monotonic_ms() < end) {
        if (idle) {
            delay_seconds(0.1);
        } else {
            if (whole)
                change_every_pixel(px, calls);
            else if (!unchanged)
                change_a_few_pixels(px, calls);
            display_now();
            ++calls;
            if (rate > 0) limit_rate(rate);
        }
        ORV_STMT(5);
    }
    snapshot after = take_snapshot();
    report(mode.c_str(), before, after, calls, program_tid);
    system_exit();
}

}  // namespace orv
