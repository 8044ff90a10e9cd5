// The viewer's hover redraw (clear, picture copy, magnifier, display_now) at the 1568 x 980 and
// 2800 x 1750 screens for every magnifier size, the pass that follows a moving pointer, the parts
// on their own, memcpy of the bytes one pass must move, and the peak memory with a 4000 x 3000
// picture. Single-threaded: the benchmark
// thread stands in for the program thread, and frames are produced synchronously.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "display/display_frames.h"
#include "display/picture_rect.h"
#include "graphics/blit.h"
#include "graphics/blit_masked.h"
#include "graphics/drawing.h"
#include "graphics/image_store.h"
#include "input/mouse.h"
#include "strings/number_text.h"
#include "strings/rt_string.h"
#include "viewer/viewer.h"

namespace orv {
namespace {

constexpr int picture_w = 4000, picture_h = 3000;

// One runtime with a 4000 x 3000 picture, the mask, and a screen of the requested size.
struct bench_runtime {
    int32_t picture = 0;
    int32_t screen = 0;
    int screen_w = 0, screen_h = 0;

    bench_runtime() {
        fpu_set_default_mode();
        strings_init();
        image_store_init();
        set_screen(0, 0, 0, screen_mode_given);
        mouse_init();
        // Frames are made on this thread by display_now; no frame thread runs.
        auto_display.store(auto_display_mode::off);
        picture = new_image(picture_w, picture_h, image_mode_32bit, image_mode_given);
        auto* px = reinterpret_cast<uint32_t*>(resolve_image(picture)->pixels);
        for (int y = 0; y < picture_h; ++y)
            for (int x = 0; x < picture_w; ++x)
                px[static_cast<size_t>(y) * picture_w + x] =
                    0xFF000000u | uint32_t(x * 2654435761u ^ y * 40503u) >> 8;
        viewer.scope_size = 600;
        viewer.picture_scale = 1;
        build_scope_mask();
    }

    void use_screen(int w, int h) {
        if (w == screen_w && h == screen_h) return;
        int32_t old = screen;
        screen = new_image(w, h, image_mode_32bit, image_mode_given);
        set_screen(screen, 0, 0, screen_mode_given);
        if (old) free_image(old, image_handle_given);
        screen_w = w;
        screen_h = h;
        viewer.screen_max_x = static_cast<float>(w - 1);
        viewer.screen_max_y = static_cast<float>(h - 1);
        picture_rect.frame_width.store(w);
        picture_rect.frame_height.store(h);
        mouse_motion_event(w / 2, h / 2);
        while (mouse_input() != 0) {
        }
    }

    void redraw() {
        clear_screen(0, 0, 0);
        put_image(picture, screen, blit_both_handles | blit_dest_rect | blit_source_rect, 0, 0,
                  viewer.screen_max_x, viewer.screen_max_y, viewer.scroll_x, viewer.scroll_y,
                  viewer.scroll_x + viewer.screen_max_x, viewer.scroll_y + viewer.screen_max_y);
    }
};

bench_runtime& runtime() {
    static bench_runtime r;
    return r;
}

// Screen size from the first argument: 14 gives 1568 x 980, 25 gives 2800 x 1750.
void select_screen(benchmark::State& state) {
    runtime().use_screen(int(state.range(0)) * 112, int(state.range(0)) * 70);
}

void report_peak_memory(benchmark::State& state) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The whole hover pass with the magnifier at factor 2 and the given size.
void hover_pass(benchmark::State& state) {
    select_screen(state);
    bench_runtime& r = runtime();
    auto size = static_cast<int16_t>(state.range(1));
    for (auto _ : state) {
        r.redraw();
        show_scope(2, r.picture, size, 1.0f, viewer.scope_mask);
        display_now();
    }
    report_peak_memory(state);
}
BENCHMARK(hover_pass)
    ->ArgsProduct({{14, 25}, benchmark::CreateDenseRange(100, 1100, 100)})
    ->Unit(benchmark::kMillisecond);

// The hover pass as the viewer runs it while the pointer moves and the view stays: the picture is
// put back under the old magnifier square only, the magnifier is drawn at the pointer 20 pixels
// on, and the frame is made from the changed rows. The pointer swings right and left across the
// middle of the screen.
void hover_move_pass(benchmark::State& state) {
    select_screen(state);
    bench_runtime& r = runtime();
    auto size = static_cast<int16_t>(state.range(1));
    r.redraw();
    int32_t x = r.screen_w / 2, y = r.screen_h / 2, step = 20;
    float shown_x = mouse_x(), shown_y = mouse_y();
    show_scope(2, r.picture, size, 1.0f, viewer.scope_mask);
    display_now();
    for (auto _ : state) {
        if (x + step > r.screen_w / 2 + 200 || x + step < r.screen_w / 2 - 200) step = -step;
        x += step;
        mouse_motion_event(x, y);
        while (mouse_input() != 0) {
        }
        // The square the last magnifier was stamped on, with a pixel to spare on every side.
        int32_t half = size >> 1;
        auto left = static_cast<int32_t>(std::floor(static_cast<float>(-1 - half) + shown_x)) - 1;
        auto top = static_cast<int32_t>(std::floor(static_cast<float>(-1 - half) + shown_y)) - 1;
        picture_window square{r.picture, r.screen, viewer.scroll_x, viewer.scroll_y,
                              left,      top,      left + size + 1, top + size + 1};
        if (!restore_picture_window(square)) r.redraw();
        show_scope(2, r.picture, size, 1.0f, viewer.scope_mask);
        shown_x = mouse_x();
        shown_y = mouse_y();
        display_now();
    }
}
BENCHMARK(hover_move_pass)->ArgsProduct({{14, 25}, {600, 1100}})->Unit(benchmark::kMillisecond);

// The hover pass without the magnifier (the pointer style is all that differs then).
void hover_pass_plain(benchmark::State& state) {
    select_screen(state);
    bench_runtime& r = runtime();
    for (auto _ : state) {
        r.redraw();
        display_now();
    }
}
BENCHMARK(hover_pass_plain)->Arg(14)->Arg(25)->Unit(benchmark::kMillisecond);

// The parts: clear and picture copy; the magnifier; the frame.
void redraw_only(benchmark::State& state) {
    select_screen(state);
    for (auto _ : state) runtime().redraw();
}
BENCHMARK(redraw_only)->Arg(14)->Arg(25)->Unit(benchmark::kMillisecond);

void magnifier_only(benchmark::State& state) {
    runtime().use_screen(1568, 980);
    auto size = static_cast<int16_t>(state.range(0));
    for (auto _ : state) show_scope(2, runtime().picture, size, 1.0f, viewer.scope_mask);
}
BENCHMARK(magnifier_only)->Arg(100)->Arg(600)->Arg(1100)->Unit(benchmark::kMillisecond);

void display_now_only(benchmark::State& state) {
    select_screen(state);
    bench_runtime& r = runtime();
    uint32_t* px = reinterpret_cast<uint32_t*>(resolve_image(r.screen)->pixels);
    uint32_t tick = 0;
    for (auto _ : state) {
        px[0] = ++tick;  // a changed page, as after every redraw
        display_now();
    }
}
BENCHMARK(display_now_only)->Arg(14)->Arg(25)->Unit(benchmark::kMillisecond);

// The strict memory limit of one pass: memcpy of two screens (the picture window onto the screen,
// the screen into its frame) and one magnifier square. hover_pass over this is the pass's cost
// in units of the bytes it must move.
void memcpy_equivalent(benchmark::State& state) {
    size_t screen_bytes = size_t(state.range(0)) * 112 * size_t(state.range(0)) * 70 * 4;
    size_t scope_bytes = size_t(state.range(1)) * size_t(state.range(1)) * 4;
    size_t total = 2 * screen_bytes + scope_bytes;
    static std::vector<uint8_t> from, to;
    from.resize(total, 1);
    to.resize(total);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), total);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(total));
}
BENCHMARK(memcpy_equivalent)
    ->Args({14, 600})
    ->Args({14, 1100})
    ->Args({25, 600})
    ->Args({25, 1100})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv

BENCHMARK_MAIN();
