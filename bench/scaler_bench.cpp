// The pixel-art scalers of load_image on a 512 x 512 picture, beside plain replication by the
// same factor in the same run. Two pictures: pixel art (flat areas, outlines, diagonals and a
// dithered patch, the kind of picture the scalers are for) and noise (no two neighbours alike,
// the worst case). Output megapixels per second are reported as "items_per_second".
// Single-threaded.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "imageio/pixel_scalers.h"

namespace orv {
namespace {

constexpr uint32_t side = 512;

// A tiled 32 x 32 sprite-like pattern: sky, a ground band, a dark-outlined disc, diagonal lines
// and a checkerboard patch; every 128 x 128 tile shifts its palette a little.
std::vector<uint32_t> pixel_art() {
    std::vector<uint32_t> px(size_t{side} * side);
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) {
            const uint32_t tx = x % 32, ty = y % 32, tint = (x / 128 + 4 * (y / 128)) * 9;
            const int dx = int(tx) - 16, dy = int(ty) - 14, r2 = dx * dx + dy * dy;
            uint32_t c = 0xFFE0B060u + tint;  // sky
            if (ty >= 26) c = 0xFF208040u + (tint << 8);
            if (r2 < 64) c = 0xFF3050E0u;
            if (r2 >= 64 && r2 < 90) c = 0xFF101010u;
            if (tx == ty || tx + ty == 31) c = 0xFFFFFFFFu;
            if (tx < 6 && ty < 6 && (tx + ty) % 2) c = 0xFF0000FFu;
            px[size_t{y} * side + x] = c;
        }
    return px;
}

std::vector<uint32_t> noise() {
    std::mt19937 random(7);
    std::vector<uint32_t> px(size_t{side} * side);
    for (uint32_t& p : px) p = random() | 0xFF000000u;
    return px;
}

void run(benchmark::State& state, pixel_scaler scale, uint32_t factor,
         const std::vector<uint32_t>& src) {
    std::vector<uint32_t> out(size_t{side} * side * factor * factor);
    for (auto _ : state) {
        scale(src.data(), side, side, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}

struct scaler_entry {
    const char* name;
    pixel_scaler scale;
    uint32_t factor;
};
const scaler_entry entries[] = {
    {"replicate2", scale_replicate2, 2}, {"SXBR2", scale_sxbr2, 2},
    {"MMPX2", scale_mmpx2, 2},           {"HQ2XA", scale_hq2xa, 2},
    {"HQ2XB", scale_hq2xb, 2},           {"replicate3", scale_replicate3, 3},
    {"HQ3XA", scale_hq3xa, 3},           {"HQ3XB", scale_hq3xb, 3},
};

const bool registered = [] {
    static const std::vector<uint32_t> art = pixel_art(), random_pixels = noise();
    for (const scaler_entry& e : entries) {
        benchmark::RegisterBenchmark((std::string(e.name) + "/pixel_art").c_str(),
                                     [e](benchmark::State& s) { run(s, e.scale, e.factor, art); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(
            (std::string(e.name) + "/noise").c_str(),
            [e](benchmark::State& s) { run(s, e.scale, e.factor, random_pixels); })
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
}  // namespace orv

BENCHMARK_MAIN();
