// Declared picture sizes against the bytes that back them: forged headers are refused before
// anything is allocated, data that is exactly complete still loads, truncated uncompressed data
// is refused, files no decoder takes are refused from their first bytes, and SVG stays within
// its pixel and memory budget.
#include "imageio/picture_bounds.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/control_words.h"
#include "graphics/image_store.h"
#include "imageio/decoded_picture.h"
#include "imageio/forged_pictures.h"
#include "imageio/image_files.h"
#include "imageio/image_loading.h"

namespace orv {
namespace {

using test::bytes;

class picture_bounds : public ::testing::Test {
   protected:
    void SetUp() override {
        image_store_init();
        pending_error.store(0);
        event_pending.store(0);
    }
    void TearDown() override { decode_memory_limit = 0; }

    int32_t load_bytes(const bytes& data, std::string_view options = {}) {
        const int32_t h = load_image_from_memory(data.data(), data.size(), 32, options,
                                                 load_mode_given | load_options_given);
        EXPECT_EQ(pending_error.load(), 0u);
        return h;
    }
    // Loads and frees; true when the bytes gave a picture of the expected size.
    bool loads(const bytes& data, uint32_t width, uint32_t height) {
        const int32_t h = load_bytes(data);
        if (h == -1) return false;
        const image_record* r = image_at(uint32_t(-h));
        const bool right = r->width == int32_t(width) && r->height == int32_t(height);
        free_image(h, image_handle_given);
        return right;
    }

    test::temp_dir dir;
};

TEST_F(picture_bounds, forged_headers_are_refused_before_allocating) {
    // 23170 x 23170 pixels is about 2 GiB of RGBA; none of it may be asked for.
    for (const test::forged_picture& f : test::forged_pictures(23170, 23170, 65535)) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(load_bytes(f.data), -1) << f.name;
        EXPECT_EQ(load_image_text(dir.write(f.name, f.data), 32, {}, load_mode_given), -1)
            << f.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << f.name;
    }
}

TEST_F(picture_bounds, the_same_headers_over_complete_data_still_load) {
    // Uncompressed layouts with every pixel byte present, and the smallest sizes the forged
    // compressed headers can back, decode to pictures of the declared size.
    test::forged_picture ppm = test::forged_ppm(40, 30);
    ppm.data.resize(ppm.data.size() - 12 + 40 * 30 * 3, 0x80);
    EXPECT_TRUE(loads(ppm.data, 40, 30));
    ppm.data.pop_back();
    EXPECT_FALSE(loads(ppm.data, 40, 30)) << "one byte short";

    test::forged_picture tga = test::forged_tga(40, 30);
    tga.data.resize(18 + 40 * 30 * 3, 0x40);
    EXPECT_TRUE(loads(tga.data, 40, 30));
    tga.data.pop_back();
    EXPECT_FALSE(loads(tga.data, 40, 30)) << "one byte short";

    test::forged_picture psd = test::forged_psd(40, 30);
    psd.data.resize(psd.data.size() - 12 + 40 * 30 * 3, 0x20);
    EXPECT_TRUE(loads(psd.data, 40, 30));
    psd.data.pop_back();
    EXPECT_FALSE(loads(psd.data, 40, 30)) << "one byte short";

    EXPECT_TRUE(loads(test::forged_gif(60, 60).data, 60, 60)) << "35 bytes back 60 x 60 LZW";
    EXPECT_TRUE(loads(test::forged_jpeg(64, 64).data, 64, 64)) << "64 one-bit blocks";
}

TEST_F(picture_bounds, bmp_needs_its_rows_but_not_the_last_rows_padding) {
    // 5 pixels of 24 bits: rows of 15 bytes padded to 16.
    const bytes bmp = test::encode_bmp(test::gradient_picture(5, 3));
    ASSERT_EQ(bmp.size(), 54u + 3 * 16);
    EXPECT_TRUE(loads(bmp, 5, 3));
    EXPECT_TRUE(loads(bytes(bmp.begin(), bmp.end() - 1), 5, 3)) << "last row's padding missing";
    EXPECT_FALSE(loads(bytes(bmp.begin(), bmp.end() - 2), 5, 3)) << "a pixel byte missing";
    EXPECT_FALSE(loads(bytes(bmp.begin(), bmp.begin() + 54 + 16), 5, 3)) << "only one row";
}

TEST_F(picture_bounds, truncated_gif_keeps_the_pixels_its_codes_gave) {
    std::array<uint8_t, 768> palette{};
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = uint8_t(i * 7);
    bytes indexes(16 * 16);
    for (size_t i = 0; i < indexes.size(); ++i) indexes[i] = uint8_t(i % 251);
    const bytes gif = test::encode_gif(16, 16, indexes, palette);
    const size_t image_data = 13 + 768 + 10;  // header, palette, descriptor; then the code size
    ASSERT_GT(gif.size(), image_data + 40);
    EXPECT_TRUE(loads(gif, 16, 16));
    EXPECT_TRUE(loads(bytes(gif.begin(), gif.begin() + long(image_data) + 40), 16, 16))
        << "cut inside the image data";
    EXPECT_FALSE(loads(bytes(gif.begin(), gif.begin() + long(image_data) - 1), 16, 16))
        << "cut before the image's LZW code size";
    EXPECT_FALSE(loads(bytes(gif.begin(), gif.begin() + 13 + 300), 16, 16))
        << "cut inside the palette";
}

TEST_F(picture_bounds, highly_compressed_real_pictures_still_load) {
    // One colour everywhere: the encoders' best ratios stay far inside the bounds.
    test::rgba_picture flat{1500, 1000, bytes(size_t{1500} * 1000 * 4, 0)};
    for (size_t i = 3; i < flat.rgba.size(); i += 4) flat.rgba[i] = 255;
    EXPECT_TRUE(loads(test::encode_png(flat), 1500, 1000));
    EXPECT_TRUE(loads(test::encode_jpeg(flat, 1), 1500, 1000));
    EXPECT_TRUE(loads(test::encode_qoi(flat), 1500, 1000));
}

TEST_F(picture_bounds, the_first_bytes_tell_whether_any_decoder_may_take_a_file) {
    const test::rgba_picture pic = test::gradient_picture(4, 4);
    test::pcx_layout pcx;
    pcx.width = pcx.height = 4;
    const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>";
    const std::string bom_svg = "\xEF\xBB\xBF\n \n" + svg;
    const std::pair<std::string, bytes> pictures[] = {
        {"PNG", test::encode_png(pic)},
        {"BMP", test::encode_bmp(pic)},
        {"JPEG", test::encode_jpeg(pic, 90)},
        {"QOI", test::encode_qoi(pic)},
        {"PCX", test::encode_pcx(pcx, bytes(16, 1))},
        {"TGA", test::encode_pcx_lookalike_tga(4, 4, bytes(16, 1), {1, 2, 3, 4, 5, 6})},
        {"SVG", bytes(svg.begin(), svg.end())},
        {"SVG after a byte-order mark and blank lines", bytes(bom_svg.begin(), bom_svg.end())},
    };
    for (const auto& [what, data] : pictures) {
        EXPECT_TRUE(may_hold_picture(data.data(), data.size())) << what;
    }
    const std::string text = "just some notes, no picture";
    EXPECT_FALSE(may_hold_picture(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    const bytes zeros(picture_sniff_size, 0);
    EXPECT_FALSE(may_hold_picture(zeros.data(), zeros.size()));
}

TEST_F(picture_bounds, a_file_no_decoder_takes_is_not_read_to_its_end) {
    // A pipe whose writer keeps it open after 256 KiB of zeros: reading to the end would wait
    // for the writer; refusing from the first bytes returns at once.
    const std::string fifo = dir.path() + "/endless";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const sighandler_t old_pipe = signal(SIGPIPE, SIG_IGN);  // the reader may leave first
    std::atomic<bool> loaded{false};
    std::atomic<bool> closed_early{false};
    std::thread writer([&] {
        const int fd = open(fifo.c_str(), O_WRONLY);
        if (fd < 0) return;
        const bytes chunk(4096, 0);
        for (int i = 0; i < 64; ++i) {
            if (write(fd, chunk.data(), chunk.size()) < 0) break;  // EPIPE once the reader left
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!loaded.load() && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        closed_early.store(!loaded.load());
        close(fd);
    });
    EXPECT_EQ(load_image_text(fifo, 32, {}, load_mode_given), -1);
    loaded.store(true);
    writer.join();
    signal(SIGPIPE, old_pipe);
    EXPECT_FALSE(closed_early.load()) << "the loader waited for the end of the data";
}

// The address space the process has ever had mapped (VmPeak), in bytes; 0 when unknown.
uint64_t peak_address_space() {
    std::ifstream status("/proc/self/status");
    std::string key;
    uint64_t kib = 0;
    while (status >> key) {
        if (key == "VmPeak:" && status >> kib) return kib << 10;
        status.ignore(1 << 10, '\n');
    }
    return 0;
}

// A PNG-like stream that libpng refuses and stb_image took: a 5 x 6 grey and alpha picture
// whose second IDAT chunk declares 1.2 GB over the last 8 bytes of the file. stb_image reserved
// the chunk's length (2 GiB once doubled) before reading it.
const bytes cut_idat_png = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44,
    0x52, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x06, 0x08, 0x04, 0x00, 0x00, 0x01, 0x46,
    0x33, 0xF5, 0x40, 0x00, 0x00, 0x00, 0x1E, 0x49, 0x44, 0x41, 0x54, 0x78, 0x5E, 0x63, 0x64,
    0x60, 0x67, 0xFE, 0xAF, 0xCA, 0xFF, 0xDD, 0x49, 0x49, 0x49, 0x67, 0xFE, 0xAF, 0xCA, 0xFF,
    0xDD, 0x49, 0x49, 0x49, 0x49, 0x49, 0x49, 0x49, 0x49, 0x49, 0x49, 0x49, 0x49, 0x49, 0x49,
    0x49, 0x49, 0x00, 0x1E, 0x49, 0x44, 0x41, 0x54, 0x78, 0x5E, 0x49, 0x49, 0x44, 0x82};

TEST_F(picture_bounds, a_png_stream_is_backed_by_the_idat_bytes_present) {
    ASSERT_EQ(cut_idat_png.size(), 89u);
    const bytes png = test::encode_png(test::gradient_picture(5, 3));
    test::rgba_picture flat{1500, 1000, bytes(size_t{1500} * 1000 * 4, 0)};
    const bytes flat_png = test::encode_png(flat);
    // The first IDAT's length field, raised past the end of the data.
    bytes long_idat = png;
    const size_t idat = 8 + 25;
    ASSERT_EQ(std::string(long_idat.begin() + idat + 4, long_idat.begin() + idat + 8), "IDAT");
    long_idat[idat] = 0x40;
    // The same IDAT under an IHDR declaring 4000 x 3000 pixels.
    bytes large = png;
    large[18] = 4000 >> 8, large[19] = 4000 & 255, large[22] = 3000 >> 8, large[23] = 3000 & 255;
    const struct {
        const char* what;
        const bytes& data;
        bool backed;
    } cases[] = {
        {"a written PNG", png, true},
        {"one colour over 1500 x 1000, deflate near its best ratio", flat_png, true},
        {"the 89-byte file", cut_idat_png, false},
        {"an IDAT longer than the data", long_idat, false},
        {"rows the IDAT bytes cannot fill", large, false},
        {"the signature and IHDR alone", bytes(png.begin(), png.begin() + idat), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(png_stream_backed(c.data.data(), c.data.size()), c.backed) << c.what;
    }
}

TEST_F(picture_bounds, the_89_byte_png_is_refused_without_reserving_its_chunk) {
    // In a child, whose peak address space starts at its parent's present size.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const uint64_t before = peak_address_space();
        const int32_t h = load_image_from_memory(cut_idat_png.data(), cut_idat_png.size(), 32, {},
                                                 load_mode_given | load_options_given);
        const uint64_t grown = peak_address_space() - before;
        _exit(h != -1                     ? 1
              : pending_error.load() != 0 ? 2
              : before == 0               ? 3
              : grown >> 20 > 256         ? 4
                                          : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: loaded, 2: an error signalled, 3: no VmPeak, 4: over 256 MiB of address space";
}

TEST_F(picture_bounds, svg_canvas_stays_within_the_pixel_and_memory_budget) {
    const auto svg = [](uint32_t w, uint32_t h) { return test::forged_svg(w, h).data; };
    EXPECT_FALSE(loads(svg(65535, 65535), 65535, 65535));
    EXPECT_FALSE(loads(svg(16385, 16384), 16385, 16384)) << "just over 2^28 pixels";
    EXPECT_TRUE(loads(svg(300, 200), 300, 200));

    decode_memory_limit = 1 << 20;  // 1 MiB: a 300 x 200 picture and its image need 480 KB
    EXPECT_TRUE(loads(svg(300, 200), 300, 200));
    EXPECT_FALSE(loads(svg(600, 400), 600, 400));
    EXPECT_FALSE(loads(test::encode_qoi(test::gradient_picture(800, 400)), 800, 400));
}

}  // namespace
}  // namespace orv
