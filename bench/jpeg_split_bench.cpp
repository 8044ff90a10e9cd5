// The JPEG decode of a 4000 x 3000 and a 12000 x 8000 quality-90 4:2:0 picture on one thread and
// divided between two, beside libjpeg's skip over all of the picture's rows (entropy decoding
// only), which is what the second thread pays for the rows above its part. The pictures are
// encoded once, in memory, outside the timed loops; the summary prints the wall-time ratio of
// the two decodes, the skip's share of a one-thread decode and the upper part's share that
// would make both threads end together. On a busy machine run it with
// --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "bench_summary.h"
#include "imageio/decoded_picture.h"
#include "imageio/jpeg_decoder.h"

// jpeglib.h after the standard headers it uses without including.
// clang-format off
#include <jpeglib.h>
// clang-format on

namespace orv {
namespace {

struct picture_size {
    const char* name;
    uint32_t width, height;
};
const picture_size sizes[] = {{"4000x3000", 4000, 3000}, {"12000x8000", 12000, 8000}};

// Gradients with fine grain, 0.13 compressed bytes a pixel (a photograph at quality 90 has 0.05
// to 0.1, so the second thread's skip costs a little more here than on a photograph), encoded at
// quality 90 with 2 x 2 chroma subsampling (libjpeg's default).
constexpr uint32_t grain_mask = 7;

std::vector<uint8_t> photo_like_jpeg(uint32_t width, uint32_t height) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long out_size = 0;
    jpeg_mem_dest(&c, &out, &out_size);
    c.image_width = width;
    c.image_height = height;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(size_t{width} * 3);
    while (c.next_scanline < height) {
        const uint32_t y = c.next_scanline;
        for (uint32_t x = 0; x < width; ++x) {
            const double wave = std::sin(x * 0.01) * std::cos(y * 0.013);
            const uint32_t grain = ((x * 73856093u) ^ (y * 19349663u)) >> 13 & grain_mask;
            row[x * 3 + 0] = uint8_t(100 + 90 * wave + grain);
            row[x * 3 + 1] = uint8_t(uint64_t{x + y} * 230 / (width + height) + grain);
            row[x * 3 + 2] = uint8_t(180 - y * 150 / height + ((x * 7 + y * 3) & 7) + grain);
        }
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&c, &p, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<uint8_t> bytes(out, out + out_size);
    std::free(out);
    return bytes;
}

const std::vector<uint8_t>& file_of(size_t index) {
    static std::map<size_t, std::vector<uint8_t>> files;
    auto it = files.find(index);
    if (it == files.end())
        it = files.emplace(index, photo_like_jpeg(sizes[index].width, sizes[index].height)).first;
    return it->second;
}

void decode_with(benchmark::State& state, size_t index, jpeg_split split) {
    const std::vector<uint8_t>& file = file_of(index);
    for (auto _ : state) {
        decoded_picture pic;
        if (!decode_jpeg_split(file.data(), file.size(), pic, split)) {
            state.SkipWithError("the decode failed");
            break;
        }
        benchmark::DoNotOptimize(pic.rgba);
    }
    const picture_size& s = sizes[index];
    state.SetBytesProcessed(int64_t(state.iterations()) * s.width * s.height * 4);
}

void bm_jpeg_one_thread(benchmark::State& state, size_t index) {
    decode_with(state, index, jpeg_one_thread);
}
void bm_jpeg_two_threads(benchmark::State& state, size_t index) {
    decode_with(state, index, jpeg_split_by_size);
}

// Header, start and a skip over every row but the last, which is decoded.
void bm_jpeg_skip_all(benchmark::State& state, size_t index) {
    const std::vector<uint8_t>& file = file_of(index);
    std::vector<uint8_t> row(size_t{sizes[index].width} * 4);
    for (auto _ : state) {
        jpeg_decompress_struct d{};
        jpeg_error_mgr err{};
        d.err = jpeg_std_error(&err);
        jpeg_create_decompress(&d);
        jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
        jpeg_read_header(&d, TRUE);
        d.out_color_space = JCS_EXT_BGRA;
        jpeg_start_decompress(&d);
        jpeg_skip_scanlines(&d, d.output_height - 1);
        JSAMPROW p = row.data();
        jpeg_read_scanlines(&d, &p, 1);
        jpeg_abort_decompress(&d);
        jpeg_destroy_decompress(&d);
    }
}

// Wall time: the two-thread decode's processor time is that of both threads.
#define ORV_JPEG_BENCH(function)                                                             \
    BENCHMARK_CAPTURE(function, 4000x3000, 0)->Unit(benchmark::kMillisecond)->UseRealTime(); \
    BENCHMARK_CAPTURE(function, 12000x8000, 1)->Unit(benchmark::kMillisecond)->UseRealTime()
ORV_JPEG_BENCH(bm_jpeg_one_thread);
ORV_JPEG_BENCH(bm_jpeg_two_threads);
ORV_JPEG_BENCH(bm_jpeg_skip_all);

void print_summary(const std::map<std::string, timing>& times) {
    std::printf("\n%-12s %8s %12s %12s %7s | %12s %6s %12s\n", "picture", "bytes/px", "one thread",
                "two threads", "ratio", "skip all", "share", "best split");
    for (size_t i = 0; i < std::size(sizes); ++i) {
        const std::string arg = std::string("/") + sizes[i].name;
        const auto one = times.find("bm_jpeg_one_thread" + arg);
        const auto two = times.find("bm_jpeg_two_threads" + arg);
        const auto skip = times.find("bm_jpeg_skip_all" + arg);
        if (one == times.end() || two == times.end() || skip == times.end()) continue;
        const double share = skip->second.wall / one->second.wall;
        std::printf("%-12s %8.3f %9.2f ms %9.2f ms %7.3f | %9.2f ms %6.3f %12.3f\n", sizes[i].name,
                    double(file_of(i).size()) / (double(sizes[i].width) * sizes[i].height),
                    one->second.wall * 1e3, two->second.wall * 1e3,
                    one->second.wall / two->second.wall, skip->second.wall * 1e3, share,
                    1.0 / (2.0 - share));
    }
}

}  // namespace
}  // namespace orv

int main(int argc, char** argv) {
    return orv::run_benchmarks_with_summary(argc, argv, orv::print_summary);
}
