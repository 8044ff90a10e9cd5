// Loading a 4000 x 3000 WebP and AVIF photo-like picture through load_image beside the bare
// library decode of the same file in the same run (file read, decode to RGBA, free); the medians
// are printed as ratios at the end. The pictures are encoded once, outside the timed loops. On a
// busy machine run it with --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
// so that a change of load does not fall on one side of a comparison only.
#include <avif/avif.h>
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench_summary.h"
#include "graphics/image_store.h"
#include "imageio/image_loading.h"
#include "strings/number_text.h"
#include "strings/rt_string.h"

namespace orv {
namespace {

// A synthetic picture is built in memory, encoded once per format and written to temporary files,
// and those paths are all the benchmarks share. Every timed iteration starts from a path and ends
// by releasing the pixels, so both sides of a comparison pay for the file read, the decode and the
// free. A failure while making a picture travels on as an empty path, which the benchmarks report
// as an error instead of timing nothing. At the end the kept medians go to print_summary, which
// pairs the benchmarks by name.
constexpr int picture_w = 4000, picture_h = 3000;

// Smooth gradients with a little texture, as in a photograph: lossy encoders keep it small and
// the decoders do the work they do on real pictures.
std::vector<uint8_t> photo_like_rgba() {
    std::vector<uint8_t> rgba(size_t{picture_w} * picture_h * 4);
    for (int y = 0; y < picture_h; ++y) {
        for (int x = 0; x < picture_w; ++x) {
            uint8_t* p = &rgba[(size_t(y) * picture_w + x) * 4];
            // wave stays within -1 to 1, so red runs from 28 to 228 and the cast cannot wrap.
            const double wave = std::sin(x * 0.01) * std::cos(y * 0.013);
            p[0] = uint8_t(128 + 100 * wave);
            p[1] = uint8_t((x + y) * 255 / (picture_w + picture_h));
            // The slope falls from 200 to 51 down the picture and the masked term adds 0 to 7, so
            // blue stays between 51 and 207.
            p[2] = uint8_t(200 - y * 150 / picture_h + ((x * 7 + y * 3) & 7));
            p[3] = 255;
        }
    }
    return rgba;
}

std::vector<uint8_t> encode_webp(const std::vector<uint8_t>& rgba) {
    uint8_t* out = nullptr;
    // A failed encode returns size 0, which gives an empty vector and, through write_temp, an
    // empty path.
    const size_t size = WebPEncodeRGBA(rgba.data(), picture_w, picture_h, picture_w * 4, 80, &out);
    std::vector<uint8_t> bytes(out, out + size);
    WebPFree(out);
    return bytes;
}

std::vector<uint8_t> encode_avif(const std::vector<uint8_t>& rgba) {
    std::vector<uint8_t> bytes;
    avifImage* image = avifImageCreate(picture_w, picture_h, 8, AVIF_PIXEL_FORMAT_YUV420);
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, image);
    rgb.format = AVIF_RGB_FORMAT_RGBA;
    // The cast is needed because the pixels field is not const; the conversion to YUV only reads
    // from it.
    rgb.pixels = const_cast<uint8_t*>(rgba.data());
    rgb.rowBytes = picture_w * 4;
    avifEncoder* encoder = avifEncoderCreate();
    encoder->speed = AVIF_SPEED_FASTEST;
    encoder->minQuantizer = encoder->maxQuantizer = 24;
    avifRWData out = AVIF_DATA_EMPTY;
    // The encoder runs only if the conversion succeeded. On either failure bytes stays empty, and
    // the three releases below still run.
    if (avifImageRGBToYUV(image, &rgb) == AVIF_RESULT_OK &&
        avifEncoderWrite(encoder, image, &out) == AVIF_RESULT_OK) {
        bytes.assign(out.data, out.data + out.size);
    }
    avifRWDataFree(&out);
    avifEncoderDestroy(encoder);
    avifImageDestroy(image);
    return bytes;
}

std::string write_temp(const std::vector<uint8_t>& bytes, const char* suffix) {
    std::string path = (std::filesystem::temp_directory_path() / "orv_bench_XXXXXX").string();
    path += suffix;
    // mkstemps overwrites the six X's in place, so path holds the real file name afterwards. The
    // suffix length tells it where the X's end.
    const int fd = mkstemps(path.data(), int(std::strlen(suffix)));
    if (fd < 0) return {};
    const bool ok = write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    close(fd);
    return ok && !bytes.empty() ? path : std::string();
}

struct test_files {
    std::string webp, avif;
    test_files() {
        // The raw picture takes 48,000,000 bytes and is released when the constructor returns,
        // before any timed loop.
        const std::vector<uint8_t> rgba = photo_like_rgba();
        webp = write_temp(encode_webp(rgba), ".webp");
        avif = write_temp(encode_avif(rgba), ".avif");
    }
    ~test_files() {
        if (!webp.empty()) std::remove(webp.c_str());
        if (!avif.empty()) std::remove(avif.c_str());
    }
};

const test_files& files() {
    // Built on the first call, which each benchmark makes before its timed loop, so encoding is
    // never measured. The destructor removes the files at normal exit.
    static const test_files f;
    return f;
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    std::fseek(f, 0, SEEK_END);
    bytes.resize(size_t(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    // A short read yields an empty vector, never a partly filled one.
    if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
    std::fclose(f);
    return bytes;
}

void bytes_per_picture(benchmark::State& state) {
    // Counts decoded bytes, not file size, so the rates of both formats compare. The cast comes
    // first because 45 iterations of 48,000,000 bytes already exceed 32 bits.
    state.SetBytesProcessed(int64_t(state.iterations()) * picture_w * picture_h * 4);
}

void load_through_load_image(benchmark::State& state, const std::string& path) {
    if (path.empty()) {
        state.SkipWithError("could not make the test picture");
        return;
    }
    for (auto _ : state) {
        const int32_t handle = load_image_text(path, 32, "", load_mode_given);
        if (handle == -1) {
            state.SkipWithError("load_image failed");
            // SkipWithError does not leave the loop by itself, so the break is required; it also
            // keeps the failed handle from free_image.
            break;
        }
        free_image(handle, image_handle_given);
    }
    bytes_per_picture(state);
}

void bm_webp_load_image(benchmark::State& state) {
    load_through_load_image(state, files().webp);
}
BENCHMARK(bm_webp_load_image)->Unit(benchmark::kMillisecond);

void bm_webp_bare_decode(benchmark::State& state) {
    if (files().webp.empty()) return state.SkipWithError("could not make the test picture");
    for (auto _ : state) {
        const std::vector<uint8_t> file = read_file(files().webp);
        int w = 0, h = 0;
        uint8_t* px = WebPDecodeRGBA(file.data(), file.size(), &w, &h);
        // Keeps the compiler from treating the decoded pixels as unused.
        benchmark::DoNotOptimize(px);
        WebPFree(px);
    }
    bytes_per_picture(state);
}
BENCHMARK(bm_webp_bare_decode)->Unit(benchmark::kMillisecond);

void bm_avif_load_image(benchmark::State& state) {
    load_through_load_image(state, files().avif);
}
BENCHMARK(bm_avif_load_image)->Unit(benchmark::kMillisecond);

// The library's own one-call decode with the same settings as ours (one thread), then the
// conversion to 8-bit RGBA into a malloc'ed buffer.
void bm_avif_bare_decode(benchmark::State& state) {
    if (files().avif.empty()) return state.SkipWithError("could not make the test picture");
    for (auto _ : state) {
        const std::vector<uint8_t> file = read_file(files().avif);
        avifDecoder* decoder = avifDecoderCreate();
        decoder->maxThreads = 1;
        avifImage* image = avifImageCreateEmpty();
        if (avifDecoderReadMemory(decoder, image, file.data(), file.size()) == AVIF_RESULT_OK) {
            avifRGBImage rgb;
            avifRGBImageSetDefaults(&rgb, image);
            rgb.format = AVIF_RGB_FORMAT_RGBA;
            rgb.depth = 8;
            rgb.rowBytes = image->width * 4;
            // Widened before multiplying: 16,000 bytes a row times 3000 rows.
            rgb.pixels = static_cast<uint8_t*>(std::malloc(size_t{rgb.rowBytes} * image->height));
            avifImageYUVToRGB(image, &rgb);
            benchmark::DoNotOptimize(rgb.pixels);
            std::free(rgb.pixels);
        }
        avifImageDestroy(image);
        avifDecoderDestroy(decoder);
    }
    bytes_per_picture(state);
}
BENCHMARK(bm_avif_bare_decode)->Unit(benchmark::kMillisecond);

// ---- Summary -----------------------------------------------------------------------------------

void print_summary(const std::map<std::string, timing>& times) {
    // The strings must match the benchmark function names, since a pair with a name not found is
    // skipped silently. With target 1.05, 20.8 ms against 20 ms of processor time (1.04) is ok and
    // 21.2 ms (1.06) is MISSED.
    print_comparisons("load_image / bare",
                      {
                          {"WebP 4000 x 3000", "bm_webp_load_image", "bm_webp_bare_decode", 1.05},
                          {"AVIF 4000 x 3000", "bm_avif_load_image", "bm_avif_bare_decode", 1.05},
                      },
                      times);
}

}  // namespace
}  // namespace orv

int main(int argc, char** argv) {
    orv::fpu_set_default_mode();
    orv::strings_init();
    orv::image_store_init();
    return orv::run_benchmarks_with_summary(argc, argv, orv::print_summary);
}
