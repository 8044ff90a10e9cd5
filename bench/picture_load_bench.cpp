// The load of one JPEG or PNG picture as the viewer makes it: `picture_load_bench load FILE`
// runs load_image once in this fresh process and prints the time (file read included), the
// minor page faults and the peak resident memory it cost. `picture_load_bench make DIR` writes
// the photo-like test pictures (JPEG quality 90 and PNG, 2, 12 and 96 megapixels) that
// tools/bench_picture_load.py measures beside PIL's decode of the same files.
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
// jpeglib.h after the standard headers it uses without including.
// clang-format off
#include <jpeglib.h>
#include <png.h>
// clang-format on

#include "core/control_words.h"
#include "graphics/image_store.h"
#include "imageio/image_loading.h"

namespace {

struct picture_size {
    const char* name;
    int width, height;
};

constexpr picture_size sizes[] = {{"2mp", 1920, 1080}, {"12mp", 4000, 3000}, {"96mp", 12000, 8000}};

// Smooth waves with a little noise in every channel, as a photograph has: lossy and lossless
// encoders then do the work they do on real pictures.
std::vector<uint8_t> photo_like_rgb(int width, int height) {
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    uint32_t noise = 12345;
    for (int y = 0; y < height; ++y) {
        const double cy = std::cos(y * 0.0031);
        for (int x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const int n = int(noise >> 29);  // 0..7
            uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
            const double wave = std::sin(x * 0.0023) * cy;
            p[0] = uint8_t(120 + 100 * wave + n);
            p[1] = uint8_t((x + y) * 240 / (width + height) + n);
            p[2] = uint8_t(200 - y * 150 / height + ((x * 7 + y * 3) & 7));
        }
    }
    return rgb;
}

bool write_jpeg(const std::string& path, const std::vector<uint8_t>& rgb, int w, int h) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(&rgb[size_t(c.next_scanline) * w * 3]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return std::fclose(f) == 0;
}

bool write_png(const std::string& path, const std::vector<uint8_t>& rgb, int w, int h) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) png_write_row(png, &rgb[size_t(y) * w * 3]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

int make(const std::string& dir) {
    for (const picture_size& s : sizes) {
        const std::vector<uint8_t> rgb = photo_like_rgb(s.width, s.height);
        const std::string base = dir + "/" + s.name;
        if (!write_jpeg(base + ".jpg", rgb, s.width, s.height)) return 1;
        if (!write_png(base + ".png", rgb, s.width, s.height)) return 1;
        std::printf("%s.jpg %s.png\n", base.c_str(), base.c_str());
    }
    return 0;
}

int load(const char* path) {
    orv::image_store_init();
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    const int32_t handle = orv::load_image_text(path, 32, {}, orv::load_mode_given);
    const auto end = std::chrono::steady_clock::now();
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    if (handle >= -1) {
        std::fprintf(stderr, "%s: not loaded\n", path);
        return 1;
    }
    const orv::image_record& r = *orv::image_at(uint32_t(-handle));
    std::printf("ms %.2f faults %ld peak_mb %.1f width %d height %d\n",
                std::chrono::duration<double, std::milli>(end - start).count(),
                after.ru_minflt - before.ru_minflt, double(after.ru_maxrss) / 1024.0, r.width,
                r.height);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "make") == 0) return make(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "load") == 0) return load(argv[2]);
    std::fprintf(stderr, "usage: picture_load_bench make DIR | load FILE\n");
    return 2;
}
