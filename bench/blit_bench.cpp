// The blit on the viewer's hot path: the screen-sized window of an opaque picture copied
// unscaled onto a 1568 x 980 screen, small regions enlarged 2x..8x, and the whole magnifier
// pass; each beside memcpy of the same number of bytes. Single-threaded.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "graphics/blit.h"
#include "graphics/drawing.h"
#include "graphics/image_store.h"

namespace orv {
namespace {

constexpr int32_t screen_w = 1568, screen_h = 980;
constexpr int32_t picture_w = 2600, picture_h = 1900;

// Opaque noise: every pixel differs, so nothing is accidentally uniform.
void fill_opaque(int32_t handle) {
    image_record* r = resolve_image(handle);
    std::mt19937 rng(1);
    uint32_t* px = reinterpret_cast<uint32_t*>(r->pixels);
    for (size_t i = 0; i < size_t(r->width) * r->height; ++i) px[i] = 0xFF000000u | (rng() >> 8);
}

struct scene {
    int32_t picture, screen, mask;
    scene() {
        image_store_init();
        picture = new_image(picture_w, picture_h, image_mode_32bit, image_mode_given);
        screen = new_image(screen_w, screen_h, image_mode_32bit, image_mode_given);
        fill_opaque(picture);
        // The magnifier mask: opaque magenta with a transparent disc.
        mask = new_image(600, 600, image_mode_32bit, image_mode_given);
        uint32_t* m = reinterpret_cast<uint32_t*>(resolve_image(mask)->pixels);
        for (int32_t y = 0; y < 600; ++y)
            for (int32_t x = 0; x < 600; ++x)
                m[y * 600 + x] =
                    (x - 299) * (x - 299) + (y - 299) * (y - 299) <= 299 * 299 ? 0 : 0xFFFF00FFu;
    }
};

scene& the_scene() {
    static scene s;
    return s;
}

void copy_screen_window(const scene& s) {
    put_image(s.picture, s.screen, blit_both_handles | blit_dest_rect | blit_source_rect, 0, 0,
              screen_w - 1, screen_h - 1, 300, 200, 300 + screen_w - 1, 200 + screen_h - 1);
}

void bm_unscaled_screen_copy(benchmark::State& state) {
    scene& s = the_scene();
    for (auto _ : state) copy_screen_window(s);
    state.SetBytesProcessed(int64_t(state.iterations()) * screen_w * screen_h * 4);
}
BENCHMARK(bm_unscaled_screen_copy);

// The same with blending off on the picture: whole rows are block copies without alpha tests.
void bm_unscaled_screen_copy_dont_blend(benchmark::State& state) {
    scene& s = the_scene();
    set_dont_blend(s.picture, image_handle_given);
    for (auto _ : state) copy_screen_window(s);
    set_blend(s.picture, image_handle_given);
    state.SetBytesProcessed(int64_t(state.iterations()) * screen_w * screen_h * 4);
}
BENCHMARK(bm_unscaled_screen_copy_dont_blend);

void bm_memcpy_screen(benchmark::State& state) {
    std::vector<uint32_t> from(size_t(picture_w) * picture_h, 0xFF123456u),
        to(size_t(screen_w) * screen_h);
    for (auto _ : state) {
        for (int32_t y = 0; y < screen_h; ++y)
            std::memcpy(&to[size_t(y) * screen_w], &from[size_t(y + 200) * picture_w + 300],
                        screen_w * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * screen_w * screen_h * 4);
}
BENCHMARK(bm_memcpy_screen);

// A 300 x 300 region enlarged by the factor (destination 300 * factor square).
void bm_enlarge_region(benchmark::State& state) {
    scene& s = the_scene();
    const int32_t factor = int32_t(state.range(0));
    const int32_t size = 300 * factor;
    const int32_t dest = new_image(size, size, image_mode_32bit, image_mode_given);
    for (auto _ : state)
        put_image(s.picture, dest, blit_both_handles | blit_source_rect, 0, 0, 0, 0, 500, 400, 799,
                  699);
    state.SetBytesProcessed(int64_t(state.iterations()) * size * size * 4);
    free_image(dest, image_handle_given);
}
BENCHMARK(bm_enlarge_region)->DenseRange(2, 8);

void bm_memcpy_enlarged_bytes(benchmark::State& state) {
    const size_t bytes = size_t(300 * state.range(0)) * size_t(300 * state.range(0)) * 4;
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(bm_memcpy_enlarged_bytes)->DenseRange(2, 8);

// One hover redraw of the viewer with a 600-pixel magnifier: clear the screen, copy the picture
// window, enlarge the region under the pointer into a fresh square, stamp the mask, key out the
// corners and blend the square onto the screen.
void bm_viewer_pass(benchmark::State& state) {
    scene& s = the_scene();
    const int32_t factor = int32_t(state.range(0));
    const int32_t size = 600, half = size / 2;
    const int32_t reach = int32_t(std::nearbyint(float(half) / float(factor)));
    const double cx = 700, cy = 500;
    for (auto _ : state) {
        set_dest(s.screen);
        clear_screen(0, 0, 0);
        copy_screen_window(s);
        const int32_t scope = new_image(size, size, image_mode_32bit, image_mode_given);
        put_image(s.picture, scope, blit_both_handles | blit_source_rect, 0, 0, 0, 0,
                  cx - reach + 300, cy - reach + 200, cx + reach + 300, cy + reach + 200);
        set_dest(scope);
        set_clear_colour(0xFF000000u, s.mask, clear_colour_value_given | clear_colour_handle_given);
        put_image(s.mask, scope, blit_both_handles, 0, 0, 0, 0, 0, 0, 0, 0);
        set_clear_colour(0xFFFF00FFu, scope, clear_colour_value_given | clear_colour_handle_given);
        put_image(scope, s.screen, blit_both_handles | blit_dest_first, -1 - half + cx,
                  -1 - half + cy, 0, 0, 0, 0, 0, 0);
        free_image(scope, image_handle_given);
    }
}
BENCHMARK(bm_viewer_pass)->DenseRange(2, 8, 3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orv

BENCHMARK_MAIN();
