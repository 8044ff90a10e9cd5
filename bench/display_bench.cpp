// Frame production for the viewer's 1568 x 980 32-bit screen: display_now with a changed page (the
// change at the first or the last pixel), the same page produced twice (unchanged-page detection),
// and memcpy / memcmp of the same bytes. No window: the benchmark thread is the program thread and
// hands each frame to a stand-in renderer (3 -> 4, older frames -> 1) after every production.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "display/display_frames.h"
#include "display/frame_production.h"
#include "graphics/image_store.h"

namespace orv {
namespace {

constexpr int32_t screen_w = 1568, screen_h = 980;
constexpr size_t page_bytes = size_t(screen_w) * screen_h * 4;

// The visible page: a 32-bit image of opaque noise made the screen, automatic display off, and one
// frame produced and shown so that every measured attempt has a previous frame to compare with.
struct page_scene {
    uint32_t* pixels = nullptr;
    page_scene() {
        image_store_init();
        reset_display_frames_for_test();
        auto_display.store(auto_display_mode::off);
        int32_t image = new_image(screen_w, screen_h, image_mode_32bit, image_mode_given);
        set_screen(image, 0, 0, screen_mode_given);
        pixels = reinterpret_cast<uint32_t*>(resolve_image(image)->pixels);
        std::mt19937 rng(1);
        for (size_t i = 0; i < size_t(screen_w) * screen_h; ++i)
            pixels[i] = 0xFF000000u | (rng() >> 8);
        display_now();
        present_newest();
    }
    // What the renderer does with a new frame: takes it (3 -> 4) and frees the older ones.
    static void present_newest() {
        display_frame* shown = shown_display_frame();
        take_newest_display_frame(shown ? shown->order.load() : 0);
    }
};

page_scene& the_scene() {
    static page_scene s;
    return s;
}

// A changed page: one pixel changes before every display_now. At the first pixel the comparison
// stops at once; at the last one it reads the whole previous frame before the copy.
void bm_display_now_changed(benchmark::State& state) {
    page_scene& s = the_scene();
    size_t at = state.range(0) == 0 ? 0 : size_t(screen_w) * screen_h - 1;
    int64_t published = 0;
    for (auto _ : state) {
        s.pixels[at] ^= 0x00010101u;
        display_now();
        display_frame* shown = shown_display_frame();
        int64_t before = shown ? shown->order.load() : 0;
        page_scene::present_newest();
        shown = shown_display_frame();
        if (shown && shown->order.load() != before) ++published;
    }
    if (published != int64_t(state.iterations())) state.SkipWithError("a changed page was lost");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page_bytes));
    state.counters["bytes_copied_per_frame"] = double(page_bytes);
    state.counters["bytes_compared_per_frame"] = state.range(0) == 0 ? 4.0 : double(page_bytes);
    state.SetLabel(state.range(0) == 0 ? "change at first pixel" : "change at last pixel");
}
BENCHMARK(bm_display_now_changed)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The same page produced again: the attempt compares the whole page with the frame on screen and
// discards its frame; nothing is copied.
void bm_display_now_unchanged(benchmark::State& state) {
    page_scene& s = the_scene();
    s.pixels[0] ^= 0x00010101u;  // one real frame first, so the comparison has a fresh target
    display_now();
    page_scene::present_newest();
    display_frame* shown = shown_display_frame();
    int64_t shown_order = shown ? shown->order.load() : 0;
    int64_t latest_before = latest_frame_order.load();
    for (auto _ : state) {
        display_now();
        page_scene::present_newest();
    }
    shown = shown_display_frame();
    if (!shown || shown->order.load() != shown_order)
        state.SkipWithError("an unchanged page was published");
    if (latest_frame_order.load() - latest_before != int64_t(state.iterations()))
        state.SkipWithError("an attempt did not advance latest_frame_order");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page_bytes));
    state.counters["bytes_copied_per_frame"] = 0;
    state.counters["bytes_compared_per_frame"] = double(page_bytes);
}
BENCHMARK(bm_display_now_unchanged)->Unit(benchmark::kMicrosecond);

// Producer-side work alone (produce_frame, no stand-in renderer): the three frames fill up and the
// oldest ready one is reused, as happens when the renderer falls behind.
void bm_produce_frame_no_renderer(benchmark::State& state) {
    page_scene& s = the_scene();
    for (auto _ : state) {
        s.pixels[0] ^= 0x00010101u;
        produce_frame();
    }
    page_scene::present_newest();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page_bytes));
    state.counters["bytes_copied_per_frame"] = double(page_bytes);
}
BENCHMARK(bm_produce_frame_no_renderer)->Unit(benchmark::kMicrosecond);

// The floor: one copy of the page's bytes into another buffer.
void bm_memcpy_page(benchmark::State& state) {
    std::vector<uint8_t> from(page_bytes, 1), to(page_bytes, 2);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), page_bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page_bytes));
}
BENCHMARK(bm_memcpy_page)->Unit(benchmark::kMicrosecond);

// What unchanged-page detection cannot go below: one comparison of two equal pages.
void bm_memcmp_page(benchmark::State& state) {
    std::vector<uint8_t> a(page_bytes, 1), b(page_bytes, 1);
    for (auto _ : state) benchmark::DoNotOptimize(std::memcmp(a.data(), b.data(), page_bytes));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page_bytes));
}
BENCHMARK(bm_memcmp_page)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orv

BENCHMARK_MAIN();
