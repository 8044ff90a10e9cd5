// Our graphics beside the memory-copy limit and a peer library (pixman) in the same run: the
// viewer's unscaled picture copy, the magnifier's nearest enlargement and blended stamp, the
// screen clear, the blend-table build and PNG loading. Prints the medians as ratios at the end.
// Single-threaded: the benchmark thread stands in for the program thread.
#include <benchmark/benchmark.h>
#include <pixman.h>
#include <stb_image.h>
#include <stb_image_write.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench_summary.h"
#include "graphics/blend.h"
#include "graphics/blit.h"
#include "graphics/drawing.h"
#include "graphics/image_store.h"
#include "imageio/image_loading.h"
#include "strings/number_text.h"
#include "strings/rt_string.h"

namespace orv {
namespace {

constexpr int32_t screen_w = 1568, screen_h = 980;
constexpr int32_t picture_w = 4000, picture_h = 3000;
constexpr int32_t window_x = 300, window_y = 200;  // top-left of the picture window shown
constexpr int32_t scope = 600;                     // magnifier size
constexpr int32_t region = 151;                    // picture square under a 4x magnifier
constexpr int32_t region_x = 1000, region_y = 800;
constexpr int32_t stamp_x = 400, stamp_y = 200;  // where the finished magnifier lands
constexpr int64_t screen_bytes = int64_t(screen_w) * screen_h * 4;

uint32_t* pixels_of(int32_t handle) {
    return reinterpret_cast<uint32_t*>(resolve_image(handle)->pixels);
}

// pixman over 32-bit pixels that someone else owns (a8r8g8b8 is our 0xAARRGGBB word).
pixman_image_t* wrap(uint32_t* bits, int32_t w, int32_t h, int32_t stride_pixels) {
    return pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, bits, stride_pixels * 4);
}

// Every image of the run, ours and pixman's views. pixman writes into its own buffers so that
// both sides start each iteration from the same kind of destination.
struct scene {
    int32_t picture, screen, enlarged, stamp;
    std::vector<uint32_t> copy_to, peer_screen, peer_enlarged, peer_stamp;
    pixman_image_t *peer_picture_image, *peer_region_image, *peer_screen_image,
        *peer_enlarged_image, *peer_stamp_image;

    scene() {
        picture = new_image(picture_w, picture_h, image_mode_32bit, image_mode_given);
        screen = new_image(screen_w, screen_h, image_mode_32bit, image_mode_given);
        enlarged = new_image(scope, scope, image_mode_32bit, image_mode_given);
        stamp = new_image(scope, scope, image_mode_32bit, image_mode_given);
        fill_noise();
        make_stamp();
        copy_to.assign(size_t(screen_w) * screen_h, 0);
        peer_screen.assign(size_t(screen_w) * screen_h, 0xFF000000u);
        peer_enlarged.assign(size_t(scope) * scope, 0);
        make_peer_images();
    }

    // Opaque noise: every pixel differs, so nothing is accidentally uniform.
    void fill_noise() {
        std::mt19937 rng(1);
        uint32_t* px = pixels_of(picture);
        for (size_t i = 0; i < size_t(picture_w) * picture_h; ++i)
            px[i] = 0xFF000000u | (rng() >> 8);
    }

    // The finished magnifier: picture pixels inside the disc, magenta of alpha 0 outside (what
    // the colour key leaves). pixman's copy is premultiplied: outside is all zero.
    void make_stamp() {
        const uint32_t* from = pixels_of(picture);
        uint32_t* to = pixels_of(stamp);
        peer_stamp.assign(size_t(scope) * scope, 0);
        const int32_t r = scope / 2 - 1;
        for (int32_t y = 0; y < scope; ++y)
            for (int32_t x = 0; x < scope; ++x) {
                const bool inside = (x - r) * (x - r) + (y - r) * (y - r) <= r * r;
                const uint32_t p = from[size_t(y + region_y) * picture_w + x + region_x];
                to[y * scope + x] = inside ? p : 0x00FF00FFu;
                peer_stamp[size_t(y) * scope + x] = inside ? p : 0;
            }
    }

    void make_peer_images() {
        uint32_t* px = pixels_of(picture);
        peer_picture_image = wrap(px, picture_w, picture_h, picture_w);
        peer_region_image =
            wrap(px + size_t(region_y) * picture_w + region_x, region, region, picture_w);
        pixman_transform_t t;
        pixman_transform_init_scale(&t, pixman_double_to_fixed(double(region) / scope),
                                    pixman_double_to_fixed(double(region) / scope));
        pixman_image_set_transform(peer_region_image, &t);
        pixman_image_set_filter(peer_region_image, PIXMAN_FILTER_NEAREST, nullptr, 0);
        peer_screen_image = wrap(peer_screen.data(), screen_w, screen_h, screen_w);
        peer_enlarged_image = wrap(peer_enlarged.data(), scope, scope, scope);
        peer_stamp_image = wrap(peer_stamp.data(), scope, scope, scope);
    }
};

scene& the_scene() {
    static scene s;
    return s;
}

// ---- Blend tables ------------------------------------------------------------------------------
// The tables are built once per process and there is no way to rebuild them, so each iteration
// forks a child that has not built them yet (its table pages are still untouched, as in a fresh
// process) and reports how long the first build took.
// The alpha table's last entry (both alphas opaque) is 255 once built and zero before.
bool tables_look_built() {
    return get_blend_tables().alpha[(255 << 8) | 255] != 0;
}

// Wall and processor time of the build, in seconds; negative when it could not be measured.
struct build_time {
    double wall = -1;
    double cpu = -1;
};

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

build_time time_first_build_in_child() {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        build_time t;
        if (!tables_look_built()) {
            const double cpu0 = cpu_seconds();
            const auto t0 = std::chrono::steady_clock::now();
            ensure_blend_tables();
            t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            t.cpu = cpu_seconds() - cpu0;
        }
        const ssize_t written = write(fds[1], &t, sizeof t);
        _exit(written == sizeof t ? 0 : 1);
    }
    close(fds[1]);
    build_time t;
    if (pid < 0 || read(fds[0], &t, sizeof t) != sizeof t) t = build_time{};
    close(fds[0]);
    if (pid > 0) waitpid(pid, nullptr, 0);
    return t;
}

void bm_blend_tables_first_build(benchmark::State& state) {
    double cpu = 0;
    for (auto _ : state) {
        const build_time t = time_first_build_in_child();
        if (t.wall < 0) {
            state.SkipWithError("tables already built in this process: run this benchmark first");
            break;
        }
        state.SetIterationTime(t.wall);
        cpu += t.cpu;
    }
    // The child's processor time: the build's own cost, whatever else the machine is doing.
    state.counters["child_cpu_ms"] =
        benchmark::Counter(cpu * 1e3, benchmark::Counter::kAvgIterations);
}
// Registered first: every other benchmark makes 32-bit images, which builds the tables here.
BENCHMARK(bm_blend_tables_first_build)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// ---- Unscaled screen copy ----------------------------------------------------------------------

void bytes_per_screen(benchmark::State& state) {
    state.SetBytesProcessed(int64_t(state.iterations()) * screen_bytes);
}

void copy_window(const scene& s) {
    put_image(s.picture, s.screen, blit_both_handles | blit_dest_rect | blit_source_rect, 0, 0,
              screen_w - 1, screen_h - 1, window_x, window_y, window_x + screen_w - 1,
              window_y + screen_h - 1);
}

// As the viewer does it: the loaded picture blends (all its pixels are opaque).
void bm_copy_put_image(benchmark::State& state) {
    scene& s = the_scene();
    for (auto _ : state) copy_window(s);
    bytes_per_screen(state);
}
BENCHMARK(bm_copy_put_image);

void bm_copy_put_image_dont_blend(benchmark::State& state) {
    scene& s = the_scene();
    set_dont_blend(s.picture, image_handle_given);
    for (auto _ : state) copy_window(s);
    set_blend(s.picture, image_handle_given);
    bytes_per_screen(state);
}
BENCHMARK(bm_copy_put_image_dont_blend);

void bm_copy_memcpy_rows(benchmark::State& state) {
    scene& s = the_scene();
    const uint32_t* from = pixels_of(s.picture);
    for (auto _ : state) {
        for (int32_t y = 0; y < screen_h; ++y)
            std::memcpy(&s.copy_to[size_t(y) * screen_w],
                        from + size_t(y + window_y) * picture_w + window_x, screen_w * 4);
        benchmark::ClobberMemory();
    }
    bytes_per_screen(state);
}
BENCHMARK(bm_copy_memcpy_rows);

void peer_copy(benchmark::State& state, pixman_op_t op) {
    scene& s = the_scene();
    for (auto _ : state)
        pixman_image_composite32(op, s.peer_picture_image, nullptr, s.peer_screen_image, window_x,
                                 window_y, 0, 0, 0, 0, screen_w, screen_h);
    bytes_per_screen(state);
}
void bm_copy_pixman_src(benchmark::State& state) {
    peer_copy(state, PIXMAN_OP_SRC);
}
void bm_copy_pixman_over(benchmark::State& state) {
    peer_copy(state, PIXMAN_OP_OVER);
}
BENCHMARK(bm_copy_pixman_src);
BENCHMARK(bm_copy_pixman_over);

// ---- Magnifier: nearest enlargement and blended stamp ------------------------------------------

void bytes_per_scope(benchmark::State& state) {
    state.SetBytesProcessed(int64_t(state.iterations()) * scope * scope * 4);
}

// Option word 616: the picture square stretched over the whole fresh magnifier image.
void bm_stretch_put_image(benchmark::State& state) {
    scene& s = the_scene();
    for (auto _ : state)
        put_image(s.picture, s.enlarged, blit_both_handles | blit_source_rect, 0, 0, 0, 0, region_x,
                  region_y, region_x + region - 1, region_y + region - 1);
    bytes_per_scope(state);
}
BENCHMARK(bm_stretch_put_image);

void peer_stretch(benchmark::State& state, pixman_op_t op) {
    scene& s = the_scene();
    for (auto _ : state)
        pixman_image_composite32(op, s.peer_region_image, nullptr, s.peer_enlarged_image, 0, 0, 0,
                                 0, 0, 0, scope, scope);
    bytes_per_scope(state);
}
void bm_stretch_pixman_src(benchmark::State& state) {
    peer_stretch(state, PIXMAN_OP_SRC);
}
void bm_stretch_pixman_over(benchmark::State& state) {
    peer_stretch(state, PIXMAN_OP_OVER);
}
BENCHMARK(bm_stretch_pixman_src);
BENCHMARK(bm_stretch_pixman_over);

// Option word 41: the round magnifier blended onto the screen (transparent outside the disc).
void bm_stamp_put_image(benchmark::State& state) {
    scene& s = the_scene();
    for (auto _ : state)
        put_image(s.stamp, s.screen, blit_both_handles | blit_dest_first, stamp_x, stamp_y, 0, 0, 0,
                  0, 0, 0);
    bytes_per_scope(state);
}
BENCHMARK(bm_stamp_put_image);

void bm_stamp_pixman_over(benchmark::State& state) {
    scene& s = the_scene();
    for (auto _ : state)
        pixman_image_composite32(PIXMAN_OP_OVER, s.peer_stamp_image, nullptr, s.peer_screen_image,
                                 0, 0, 0, 0, stamp_x, stamp_y, scope, scope);
    bytes_per_scope(state);
}
BENCHMARK(bm_stamp_pixman_over);

// ---- Screen clear ------------------------------------------------------------------------------

void bm_clear_clear_screen(benchmark::State& state) {
    scene& s = the_scene();
    set_dest(s.screen);
    for (auto _ : state) clear_screen(0, 0, 0);  // the background colour, opaque black
    bytes_per_screen(state);
}
BENCHMARK(bm_clear_clear_screen);

void bm_clear_memset(benchmark::State& state) {
    scene& s = the_scene();
    for (auto _ : state) {
        std::memset(s.copy_to.data(), 0, size_t(screen_bytes));
        benchmark::ClobberMemory();
    }
    bytes_per_screen(state);
}
BENCHMARK(bm_clear_memset);

void bm_clear_pixman_fill(benchmark::State& state) {
    scene& s = the_scene();
    for (auto _ : state)
        pixman_fill(s.peer_screen.data(), screen_w, 32, 0, 0, screen_w, screen_h, 0xFF000000u);
    bytes_per_screen(state);
}
BENCHMARK(bm_clear_pixman_fill);

// ---- Loading a 4000 x 3000 PNG -----------------------------------------------------------------

std::string png_path;
std::vector<uint8_t> png_bytes;

// Photo-like content: smooth gradients with a little noise, so that the filters and the inflate
// do the work a real picture asks of them. RGB, as photographs are usually stored.
bool write_test_png() {
    std::vector<uint8_t> rgb(size_t(picture_w) * picture_h * 3);
    std::mt19937 rng(7);
    for (int32_t y = 0; y < picture_h; ++y)
        for (int32_t x = 0; x < picture_w; ++x) {
            uint8_t* p = &rgb[(size_t(y) * picture_w + x) * 3];
            const uint32_t n = rng();
            p[0] = uint8_t(x * 200 / picture_w + (n & 15));
            p[1] = uint8_t(y * 200 / picture_h + (n >> 4 & 15));
            p[2] = uint8_t((x + y) * 100 / (picture_w + picture_h) + (n >> 8 & 31));
        }
    png_path = "/tmp/orv_graphics_peer_bench_" + std::to_string(getpid()) + ".png";
    if (!stbi_write_png(png_path.c_str(), picture_w, picture_h, 3, rgb.data(), picture_w * 3))
        return false;
    FILE* f = std::fopen(png_path.c_str(), "rb");
    if (!f) return false;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        png_bytes.insert(png_bytes.end(), chunk, chunk + got);
    std::fclose(f);
    return !png_bytes.empty();
}

// The picture file, written once by the first loading benchmark (outside its timed loop).
bool test_png_ready() {
    static const bool ready = write_test_png();
    return ready;
}

void bytes_per_picture(benchmark::State& state) {
    state.SetBytesProcessed(int64_t(state.iterations()) * picture_w * picture_h * 4);
}

void bm_load_load_image(benchmark::State& state) {
    if (!test_png_ready()) {
        state.SkipWithError("could not write the test picture");
        return;
    }
    for (auto _ : state) {
        const int32_t handle = load_image_text(png_path, image_mode_32bit, "", load_mode_given);
        if (handle == -1) {
            state.SkipWithError("load_image failed");
            break;
        }
        free_image(handle, image_handle_given);
    }
    bytes_per_picture(state);
}
BENCHMARK(bm_load_load_image)->Unit(benchmark::kMillisecond);

void bm_load_stbi_from_memory(benchmark::State& state) {
    if (!test_png_ready()) {
        state.SkipWithError("could not write the test picture");
        return;
    }
    for (auto _ : state) {
        int w = 0, h = 0, n = 0;
        stbi_uc* px = stbi_load_from_memory(png_bytes.data(), int(png_bytes.size()), &w, &h, &n, 4);
        benchmark::DoNotOptimize(px);
        stbi_image_free(px);
    }
    bytes_per_picture(state);
}
BENCHMARK(bm_load_stbi_from_memory)->Unit(benchmark::kMillisecond);

void bm_load_stbi_file(benchmark::State& state) {
    if (!test_png_ready()) {
        state.SkipWithError("could not write the test picture");
        return;
    }
    for (auto _ : state) {
        int w = 0, h = 0, n = 0;
        stbi_uc* px = stbi_load(png_path.c_str(), &w, &h, &n, 4);
        benchmark::DoNotOptimize(px);
        stbi_image_free(px);
    }
    bytes_per_picture(state);
}
BENCHMARK(bm_load_stbi_file)->Unit(benchmark::kMillisecond);

// ---- Summary -----------------------------------------------------------------------------------

void print_summary(const std::map<std::string, timing>& times) {
    print_comparisons(
        "medians: ours / reference",
        {
            {"unscaled copy (blending on)", "bm_copy_put_image", "bm_copy_memcpy_rows", 1.3},
            {"unscaled copy (blending off)", "bm_copy_put_image_dont_blend", "bm_copy_memcpy_rows",
             1.3},
            {"  pixman SRC copy", "bm_copy_pixman_src", "bm_copy_memcpy_rows", 0},
            {"unscaled copy vs pixman OVER", "bm_copy_put_image", "bm_copy_pixman_over", 0},
            {"unscaled copy vs pixman SRC", "bm_copy_put_image_dont_blend", "bm_copy_pixman_src",
             0},
            {"151 -> 600 nearest stretch", "bm_stretch_put_image", "bm_stretch_pixman_src", 1.0},
            {"151 -> 600 stretch vs OVER", "bm_stretch_put_image", "bm_stretch_pixman_over", 1.0},
            {"600 x 600 round blended stamp", "bm_stamp_put_image", "bm_stamp_pixman_over", 1.0},
            {"clear_screen vs memset", "bm_clear_clear_screen", "bm_clear_memset", 0},
            {"clear_screen vs pixman_fill", "bm_clear_clear_screen", "bm_clear_pixman_fill", 0},
            {"load_image vs stbi_load_from_memory", "bm_load_load_image",
             "bm_load_stbi_from_memory", 1.1},
            {"load_image vs stbi_load (file)", "bm_load_load_image", "bm_load_stbi_file", 1.1},
        },
        times);
    const auto build = times.find("bm_blend_tables_first_build");
    if (build != times.end())
        std::printf("%-36s %10s %10s %6s | %10s %10s %6s | < 30 ms %s\n",
                    "blend tables, first build", time_text(build->second.wall).c_str(), "-", "-",
                    time_text(build->second.cpu).c_str(), "-", "-",
                    build->second.cpu < 0.030 ? "ok" : "MISSED");
}

}  // namespace
}  // namespace orv

int main(int argc, char** argv) {
    orv::fpu_set_default_mode();
    orv::strings_init();
    orv::image_store_init();
    const int status = orv::run_benchmarks_with_summary(argc, argv, orv::print_summary);
    if (!orv::png_path.empty()) std::remove(orv::png_path.c_str());
    return status;
}
