// Tests of load_image and file_exists over files the tests write themselves: pixels of every
// decoder, the decoder order, the modes and option words, the 256-colour reduction through a
// real load, and the failures that must return -1 without a pending error.
#include "imageio/image_loading.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/control_words.h"
#include "graphics/image_store.h"
#include "imageio/decoded_picture.h"
#include "imageio/image_files.h"
#include "imageio/pixel_scalers.h"

namespace orv {
namespace {

using test::bytes;
using test::rgba_picture;

// Row by row from the top left, the same order as pixels_32, so the two vectors can be compared
// directly.
std::vector<uint32_t> argb_of(const rgba_picture& p) {
    std::vector<uint32_t> out;
    for (uint32_t y = 0; y < p.height; ++y) {
        for (uint32_t x = 0; x < p.width; ++x) out.push_back(p.argb(x, y));
    }
    return out;
}

class image_loading : public ::testing::Test {
   protected:
    void SetUp() override {
        image_store_init();
        clear_error();
    }
    void TearDown() override {
        // A hook registered by one test must not outlive it: the test without a renderer expects
        // none to be present.
        register_hardware_image_hooks({});
        clear_error();
    }
    static void clear_error() {
        pending_error.store(0);
        event_pending.store(0);
    }

    // Loads a file of the temporary folder in mode 32 with the given options.
    int32_t load(const std::string& path, std::string_view options = {}, int32_t mode = 32) {
        // Both flags are passed even for empty options. Tests of an omitted mode therefore call
        // load_image_text themselves.
        return load_image_text(path, mode, options, load_mode_given | load_options_given);
    }

    // Image handles are negative and their absolute value is the number given to image_at, so
    // handle -3 looks up 3. The result is dereferenced unchecked, which is why tests assert that
    // the handle is below -1, the failure value, before using it.
    static const image_record& record(int32_t handle) { return *image_at(uint32_t(-handle)); }

    static std::vector<uint32_t> pixels_32(int32_t handle) {
        const image_record& r = record(handle);
        std::vector<uint32_t> out(size_t{r.width} * r.height);
        // Only for 32-bit images: four bytes are copied per pixel, with rows taken as lying
        // directly one after another. The copy stays valid after the image is freed.
        std::memcpy(out.data(), r.pixels, out.size() * 4);
        return out;
    }

    // An invalid mode also returns -1 but leaves error 5 pending, so both the result and the error
    // word are needed to tell the two kinds of failure apart.
    void expect_failure_without_error(int32_t result, const std::string& what) {
        EXPECT_EQ(result, -1) << what;
        EXPECT_EQ(pending_error.load(), 0u) << what;
    }

    test::temp_dir dir;
};

// ---- Pixels of every decoder ------------------------------------------------------------------

TEST_F(image_loading, lossless_formats_give_exact_pixels) {
    // The odd width makes row handling visible: a BMP row of 7 * 3 = 21 bytes is padded to 24 in
    // the file, and a decoder that missed this would shift the later rows.
    const rgba_picture pic = test::gradient_picture(7, 5);
    rgba_picture opaque = pic;
    // BMP loses the alpha, so its pixels are expected back with alpha 255 and unchanged colours.
    for (size_t i = 3; i < opaque.rgba.size(); i += 4) opaque.rgba[i] = 255;
    struct file_case {
        const char* name;
        bytes data;
        // A reference to one of the two pictures above, which outlive the table.
        const rgba_picture& expected;
    };
    const file_case cases[] = {
        {"alpha.png", test::encode_png(pic), pic},
        {"plain.bmp", test::encode_bmp(pic), opaque},
        {"alpha.qoi", test::encode_qoi(pic), pic},
    };
    for (const file_case& c : cases) {
        const int32_t h = load(dir.write(c.name, c.data));
        ASSERT_LT(h, -1) << c.name;
        EXPECT_EQ(record(h).width, 7) << c.name;
        EXPECT_EQ(record(h).height, 5) << c.name;
        EXPECT_EQ(record(h).bits_per_pixel, 32) << c.name;
        EXPECT_EQ(pixels_32(h), argb_of(c.expected)) << c.name;
    }
}

TEST_F(image_loading, gif_and_pcx_palette_pictures) {
    std::array<uint8_t, 768> palette{};
    // Neighbouring bytes differ by 7, so swapped channels show: index 11 uses bytes 33 to 35,
    // which are 232, 239 and 246, and is expected as 0xFFE8EFF6.
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = uint8_t(i * 7 + 1);
    bytes indexes;
    // The indexes run from 0 to 253 without repeats. Those from 198 up are at least 0xC0, so the
    // PCX file also contains single bytes that need a count in front.
    for (int i = 0; i < 6 * 4; ++i) indexes.push_back(uint8_t(i * 11));
    std::vector<uint32_t> expected;
    for (uint8_t i : indexes) {
        expected.push_back(0xFF000000u | uint32_t{palette[i * 3]} << 16 |
                           uint32_t{palette[i * 3 + 1]} << 8 | palette[i * 3 + 2]);
    }
    // The defaults of 8 bits and one plane make this a 256-colour picture, whose palette is read
    // from the trailer.
    test::pcx_layout pcx;
    pcx.width = 6;
    pcx.height = 4;
    pcx.trailer_palette = palette;
    pcx.with_trailer = true;
    for (const auto& [name, data] :
         {std::pair{"tiny.gif", test::encode_gif(6, 4, indexes, palette)},
          std::pair{"tiny.pcx", test::encode_pcx(pcx, indexes)}}) {
        const int32_t h = load(dir.write(name, data));
        ASSERT_LT(h, -1) << name;
        EXPECT_EQ(pixels_32(h), expected) << name;
    }
}

TEST_F(image_loading, jpeg_is_opaque_and_close_to_its_colour) {
    rgba_picture pic{16, 8, bytes(16 * 8 * 4)};
    for (size_t i = 0; i < pic.rgba.size(); i += 4) {
        // The low alpha value is there to be lost: the loaded picture must be opaque all the same.
        pic.rgba[i] = 0x33, pic.rgba[i + 1] = 0x66, pic.rgba[i + 2] = 0xCC, pic.rgba[i + 3] = 0x10;
    }
    const int32_t h = load(dir.write("flat.jpg", test::encode_jpeg(pic, 100)));
    ASSERT_LT(h, -1);
    for (uint32_t c : pixels_32(h)) {
        ASSERT_EQ(c >> 24, 255u);
        // One flat colour leaves no edges to blur, so the tolerance of 3 only has to cover
        // rounding in the colour conversion and the transform.
        EXPECT_NEAR(int((c >> 16) & 255), 0x33, 3);
        EXPECT_NEAR(int((c >> 8) & 255), 0x66, 3);
        EXPECT_NEAR(int(c & 255), 0xCC, 3);
    }
}

constexpr const char* two_halves_svg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="6" height="4">)"
    R"(<rect x="0" y="0" width="3" height="4" fill="#ff0000"/>)"
    R"(<rect x="3" y="0" width="3" height="4" fill="#0000ff" fill-opacity="0.5"/></svg>)";

// Left half opaque red, right half blue at half alpha (straight, not premultiplied).
void expect_two_halves(const std::vector<uint32_t>& px, uint32_t width, uint32_t height) {
    // In a helper, a failed ASSERT leaves only the helper, and the calling test goes on. The size
    // check comes first because the loops index px without further checks.
    ASSERT_EQ(px.size(), size_t{width} * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t c = px[size_t{y} * width + x];
            if (x < width / 2) {
                ASSERT_EQ(c, 0xFFFF0000u) << x << "," << y;
            } else {
                // The colour must be full blue at half alpha. Premultiplied pixels would hold
                // about 0x80 in blue and fail here.
                ASSERT_EQ(c & 0x00FFFFFF, 0x0000FFu) << x << "," << y;
                // Half of 255 is 127.5, so the rounding may go either way.
                ASSERT_NEAR(int(c >> 24), 128, 1) << x << "," << y;
            }
        }
    }
}

TEST_F(image_loading, svg_loads_at_its_own_size_and_rasterises_at_the_scale_factor) {
    const std::string path = dir.write_text("halves.svg", two_halves_svg);
    const int32_t h = load(path);
    ASSERT_LT(h, -1);
    ASSERT_EQ(record(h).width, 6);
    ASSERT_EQ(record(h).height, 4);
    expect_two_halves(pixels_32(h), 6, 4);

    // At factor 3 the border between the halves moves from x = 3 to x = 9, still on a whole pixel,
    // so no blended column appears and the same exact check holds.
    const int32_t big = load(path, "hq3xa");
    ASSERT_LT(big, -1);
    ASSERT_EQ(record(big).width, 18);
    ASSERT_EQ(record(big).height, 12);
    expect_two_halves(pixels_32(big), 18, 12);
}

TEST_F(image_loading, svg_without_size_attributes_takes_its_view_box) {
    // Nothing is drawn in this SVG, so the test also shows that an empty drawing still loads as a
    // picture of the right size.
    const int32_t h = load(dir.write_text(
        "box.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 5"></svg>)"));
    ASSERT_LT(h, -1);
    EXPECT_EQ(record(h).width, 10);
    EXPECT_EQ(record(h).height, 5);
}

// ---- Decoder order and failures ---------------------------------------------------------------

TEST_F(image_loading, file_that_reads_as_pcx_but_is_not_goes_on_to_the_next_decoder) {
    // A colour-mapped TGA whose first bytes are 10, 1, 1, 8: the PCX decoder refuses it and the
    // general decoder reads it.
    bytes indexes(12 * 10);
    // Every third pixel takes the second colour. As 12 is a multiple of 3, this gives vertical
    // stripes.
    for (size_t i = 0; i < indexes.size(); ++i) indexes[i] = uint8_t(i % 3 == 0);
    const bytes tga = test::encode_pcx_lookalike_tga(12, 10, indexes, {10, 20, 30, 200, 150, 100});
    // The file must be at least as long as a PCX header, so that it is not turned away merely for
    // being short. Here it has 34 + 120 = 154 bytes.
    ASSERT_GE(tga.size(), 128u);
    const int32_t h = load(dir.write("lookalike.tga", tga));
    ASSERT_LT(h, -1);
    const std::vector<uint32_t> px = pixels_32(h);
    for (size_t i = 0; i < px.size(); ++i) {
        // 200, 150, 100 is 0xC89664 and 10, 20, 30 is 0x0A141E. The unequal channels would reveal
        // a colour map read in R, G, B order.
        ASSERT_EQ(px[i], indexes[i] ? 0xFFC89664u : 0xFF0A141Eu) << i;
    }
}

TEST_F(image_loading, unreadable_inputs_return_minus_one_without_an_error) {
    const bytes png = test::encode_png(test::gradient_picture(9, 9));
    bytes pcx_headed_png = png;  // the PNG signature overwritten by a PCX header
    // The length is raised to at least 200 bytes, beyond the 128-byte PCX header, so the refusal
    // must come from more than a short file.
    pcx_headed_png.resize(std::max<size_t>(png.size(), 200), 0);
    pcx_headed_png[0] = 10, pcx_headed_png[1] = 5, pcx_headed_png[2] = 1, pcx_headed_png[3] = 8;
    // QOI ends with an 8-byte marker, so cutting 20 bytes below removes 12 bytes of pixel data as
    // well.
    const bytes qoi = test::encode_qoi(test::gradient_picture(9, 9));
    test::pcx_layout pcx;
    pcx.width = pcx.height = 9;
    // Each row holds nine 3s and a padding zero, packed as 0xC9, 3, 0, which makes 128 + 27 = 155
    // bytes. The cut at 130 below keeps the header and the first run.
    const bytes pcx_file = test::encode_pcx(pcx, bytes(81, 3));
    std::filesystem::create_directory(dir.path() + "/folder");
    const std::pair<std::string, std::string> cases[] = {
        {"PCX header on a PNG", dir.write("pcx_headed.png", pcx_headed_png)},
        {"truncated PNG",
         dir.write("cut.png", bytes(png.begin(), png.begin() + long(png.size() / 2)))},
        {"truncated QOI", dir.write("cut.qoi", bytes(qoi.begin(), qoi.end() - 20))},
        {"truncated PCX", dir.write("cut.pcx", bytes(pcx_file.begin(), pcx_file.begin() + 130))},
        {"empty file", dir.write("empty.png", {})},
        {"text", dir.write_text("note.txt", "this is not a picture")},
        {"directory", dir.path() + "/folder"},
        {"missing file", dir.path() + "/nothing_here.png"},
        {"empty name", ""},
    };
    for (const auto& [what, path] : cases) {
        expect_failure_without_error(load(path), what);
        // Repeated in palette mode, so that a failed decode is also seen to end before the colour
        // reduction.
        expect_failure_without_error(load(path, {}, 256), what + " (mode 256)");
    }
}

// The sanitizers reserve address space of their own and stop the process when an allocation
// fails, so an address-space limit cannot show the plain behaviour under them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool address_limit_usable = false;
#else
constexpr bool address_limit_usable = true;
#endif

// Bytes of address space the process uses now.
uint64_t address_space_in_use() {
    // The first number in statm is the total mapped size in pages. If it cannot be read the result
    // is 0.
    unsigned long pages = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f) {
        if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    return uint64_t{pages} * uint64_t(sysconf(_SC_PAGESIZE));
}

TEST_F(image_loading, file_larger_than_the_memory_left_returns_minus_one) {
    if (!address_limit_usable) GTEST_SKIP() << "address-space limits do not apply under sanitizers";
    // A sparse 256 MiB file: the loader asks for its whole size at once, which the limit below
    // refuses; the child exits 0 only when that refusal came back as -1 without a pending error.
    const std::string path = dir.write("huge.png", test::encode_png(test::gradient_picture(4, 4)));
    // The file still begins with a complete 4 x 4 PNG, so a loader that read just the start would
    // find a picture and the child would exit with 1.
    std::filesystem::resize_file(path, uint64_t{256} << 20);
    // In this style the child process runs the test binary afresh, and the limit set there does
    // not touch the parent or the tests after it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto load_with_little_memory = [&] {
        // The limit is taken from what is mapped at this moment, leaving 32 MiB of new space
        // against the 256 MiB the file needs.
        const rlim_t limit = rlim_t(address_space_in_use() + (uint64_t{32} << 20));
        const rlimit cap{limit, limit};
        if (setrlimit(RLIMIT_AS, &cap) != 0) std::_Exit(2);
        const int32_t result = load(path);
        // _Exit skips destructors and exit handlers, so nothing else runs under the tight limit.
        // Code 2 means the limit could not be set, 1 a wrong result.
        std::_Exit(result == -1 && pending_error.load() == 0 ? 0 : 1);
    };
    EXPECT_EXIT(load_with_little_memory(), ::testing::ExitedWithCode(0), "");
}

// Under an address-space limit a decode may take only what the limit leaves beside what is
// mapped and the room the window, its OpenGL driver and their threads still need (256 MiB): a
// picture of 900 MB is refused under a limit 1 GiB above what is mapped, though it would fit
// alone, and the window would then find no room.
TEST_F(image_loading, memory_budget_leaves_the_window_its_room_under_an_address_space_limit) {
    if (!address_limit_usable) GTEST_SKIP() << "address-space limits do not apply under sanitizers";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto budget_under_limit = [] {
        constexpr uint64_t gib = uint64_t{1} << 30, window_room = uint64_t{256} << 20;
        const rlim_t limit = rlim_t(address_space_in_use() + gib);
        const rlimit cap{limit, limit};
        if (setrlimit(RLIMIT_AS, &cap) != 0) std::_Exit(2);
        const uint64_t budget = decode_memory_budget();
        // The budget must lie between 704 and 768 MiB: 1024 less 256 for the window, with up to 64
        // MiB allowed for memory mapped since the limit was computed.
        if (budget > gib - window_room || budget < gib - window_room - (uint64_t{64} << 20)) {
            std::_Exit(3);
        }
        // 900,000,000 bytes are about 858 MiB, below the 1 GiB left but above the 768 MiB ceiling.
        // The distinct exit codes tell which step failed.
        std::_Exit(decode_memory_fits(900'000'000) ? 4 : 0);
    };
    EXPECT_EXIT(budget_under_limit(), ::testing::ExitedWithCode(0), "");
}

TEST_F(image_loading, pictures_beyond_16_bit_sides_are_refused) {
    // One more than 65535, the largest side that fits in 16 bits. A single row keeps the file
    // small.
    rgba_picture wide{65536, 1, bytes(65536 * 4, 0x80)};
    expect_failure_without_error(load(dir.write("wide.png", test::encode_png(wide))), "65536 wide");

    rgba_picture ok{30000, 1, bytes(30000 * 4, 0x80)};
    const std::string ok_path = dir.write("ok.png", test::encode_png(ok));
    const int32_t h = load(ok_path);
    ASSERT_LT(h, -1);
    EXPECT_EQ(record(h).width, 30000);
    // The same file loads at its own size, so this refusal comes from the enlarged width of 90000.
    // The upper-case word shows that letter case is ignored.
    expect_failure_without_error(load(ok_path, "HQ3XB"), "30000 wide, enlarged 3 times");

    const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="70000" height="2"/>)";
    expect_failure_without_error(load(dir.write_text("wide.svg", svg)), "SVG 70000 wide");
    const std::string svg2 =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="30000" height="2"/>)";
    // An SVG has no pixels before it is rasterised, so the limit has to be applied to the scaled
    // size, again 90000.
    expect_failure_without_error(load(dir.write_text("wide2.svg", svg2), "hq3xa"),
                                 "SVG 30000 wide, rasterised 3 times");
}

TEST_F(image_loading, memory_option_decodes_the_bytes_of_the_name) {
    const rgba_picture pic = test::gradient_picture(3, 2);
    const bytes png = test::encode_png(pic);
    // The view carries its length, because PNG data contains zero bytes and would be cut short as
    // a C string.
    const std::string_view data(reinterpret_cast<const char*>(png.data()), png.size());
    // The option is recognised inside a longer word and regardless of case.
    const int32_t h = load_image_text(data, 32, "fromMemoryPlease", 3);
    ASSERT_LT(h, -1);
    EXPECT_EQ(pixels_32(h), argb_of(pic));
    // The second entry point takes pointer and length directly and needs no option word to treat
    // them as file contents.
    const int32_t h2 = load_image_from_memory(png.data(), png.size(), 32, {}, 1);
    ASSERT_LT(h2, -1);
    EXPECT_EQ(pixels_32(h2), argb_of(pic));
}

// ---- Modes and option words -------------------------------------------------------------------

// The scaler's own output, R, G, B, A words turned into 0xAARRGGBB.
std::vector<uint32_t> scaled_argb(const rgba_picture& pic, pixel_scaler scale, uint32_t factor) {
    std::vector<uint32_t> in(size_t{pic.width} * pic.height);
    std::memcpy(in.data(), pic.rgba.data(), in.size() * 4);
    std::vector<uint32_t> out(in.size() * factor * factor);
    // EXPECT is used because ASSERT cannot appear in a function that returns a value.
    EXPECT_TRUE(scale(in.data(), pic.width, pic.height, out.data()));
    // Alpha and green stay in place while red and blue change places: R 0x11, G 0x22, B 0x33, A
    // 0x44 reads as 0x44332211 on a little-endian machine and becomes 0x44112233.
    for (uint32_t& v : out) v = (v & 0xFF00FF00u) | (v >> 16 & 0xFFu) | (v & 0xFFu) << 16;
    return out;
}

TEST_F(image_loading, raster_scaler_words_enlarge_by_their_factor) {
    const rgba_picture pic = test::gradient_picture(3, 2);
    const std::string path = dir.write("six.png", test::encode_png(pic));
    // Other text around the word does not hide it. Factor 2 turns 3 x 2 into 6 x 4.
    const int32_t h = load(path, "x-sxbr2-x");
    ASSERT_LT(h, -1);
    ASSERT_EQ(record(h).width, 6);
    ASSERT_EQ(record(h).height, 4);
    EXPECT_EQ(pixels_32(h), scaled_argb(pic, scale_sxbr2, 2));
    const int32_t three = load(path, "hq3xb");
    ASSERT_LT(three, -1);
    ASSERT_EQ(record(three).width, 9);
    ASSERT_EQ(record(three).height, 6);
    EXPECT_EQ(pixels_32(three), scaled_argb(pic, scale_hq3xb, 3));
}

TEST_F(image_loading, a_mode_other_than_32_33_256_257_is_error_5) {
    const std::string path = dir.write("p.png", test::encode_png(test::gradient_picture(2, 2)));
    // The list includes the direct neighbours of the valid modes. Mode 0 is an error here because
    // the mode counts as given; with the flag left out, 0 is accepted.
    for (int32_t mode : {0, 13, 31, 34, 255, 258}) {
        EXPECT_EQ(load(path, {}, mode), -1) << mode;
        EXPECT_EQ(pending_error.load(), 5u) << mode;
        // A pending error makes the next load return -1 at once, so without this the later modes
        // would pass on the error left by the first.
        clear_error();
    }
}

TEST_F(image_loading, nothing_happens_while_an_error_is_pending) {
    const std::string path = dir.write("p.png", test::encode_png(test::gradient_picture(2, 2)));
    // A number other than the loader's own 5, so an overwritten error would be noticed.
    pending_error.store(6);
    EXPECT_EQ(load(path), -1);
    EXPECT_EQ(pending_error.load(), 6u);
    // The file does exist: the 0 comes from the pending error alone.
    EXPECT_EQ(file_exists_text(path), 0);
}

TEST_F(image_loading, mode_not_given_follows_the_dest_page) {
    const std::string path = dir.write("p.png", test::encode_png(test::gradient_picture(2, 2)));
    for (int32_t dest_mode : {32, 256, 13}) {
        set_dest(new_image(8, 8, dest_mode, image_mode_given));
        // With no flags set the 0 is not taken as a mode. A 32-bit destination gives a 32-bit
        // image, and modes 256 and 13 both give 8 bits per pixel.
        const int32_t h = load_image_text(path, 0, {}, 0);
        ASSERT_LT(h, -1) << dest_mode;
        EXPECT_EQ(record(h).bits_per_pixel, dest_mode == 32 ? 32 : 8) << dest_mode;
    }
}

TEST_F(image_loading, mode_256_maps_onto_the_default_palette) {
    const uint32_t* vga = vga_palette_256();
    rgba_picture pic{2, 1, bytes(8)};
    for (int i = 0; i < 2; ++i) {  // default entries 1 and 12
        // The colours are taken from the palette itself, so an exact match exists and the
        // resulting indexes can be predicted.
        const uint32_t c = vga[i == 0 ? 1 : 12];
        pic.rgba[i * 4] = uint8_t(c >> 16), pic.rgba[i * 4 + 1] = uint8_t(c >> 8);
        pic.rgba[i * 4 + 2] = uint8_t(c), pic.rgba[i * 4 + 3] = 255;
    }
    // "HARDWARE" counts only with mode 32: this is an ordinary palette image.
    const int32_t h = load(dir.write("two.png", test::encode_png(pic)), "Hardware", 256);
    ASSERT_LT(h, -1);
    const image_record& r = record(h);
    ASSERT_EQ(r.bits_per_pixel, 8);
    EXPECT_EQ(r.pixels[0], 1);
    EXPECT_EQ(r.pixels[1], 12);
    // 1024 bytes are 256 entries of four bytes: the image must carry the default palette
    // unchanged.
    EXPECT_EQ(std::memcmp(r.palette, vga, 1024), 0);
}

TEST_F(image_loading, adaptive_keeps_256_colours_exactly_and_dithers_257) {
    rgba_picture pic{16, 17, bytes(16 * 17 * 4)};
    // There are 272 pixels, but the channels wrap after 256, so row 16 repeats row 0. Red alone
    // tells the first 256 apart.
    for (uint32_t i = 0; i < 16 * 17; ++i) {
        pic.rgba[i * 4] = uint8_t(i), pic.rgba[i * 4 + 1] = uint8_t(255 - i);
        pic.rgba[i * 4 + 2] = uint8_t(i * 3), pic.rgba[i * 4 + 3] = 255;
    }
    rgba_picture exact = pic;
    exact.height = 16;
    // Dropping the last row leaves 256 pixels of 256 different colours, just what a palette can
    // hold.
    exact.rgba.resize(16 * 16 * 4);
    for (const auto& [mode, options] : {std::pair{257, ""}, std::pair{256, "adaptive"}}) {
        const int32_t h = load(dir.write("exact.png", test::encode_png(exact)), options, mode);
        ASSERT_LT(h, -1);
        const image_record& r = record(h);
        // The order of the palette entries is left open, so the colour is compared through the
        // palette and not by index.
        for (uint32_t i = 0; i < 256; ++i)
            ASSERT_EQ(r.palette[r.pixels[i]], exact.argb(i % 16, i / 16));
    }
    // Row 16 repeats row 0 except for its first pixel: 257 distinct colours.
    pic.rgba[16 * 16 * 4] = 0x10, pic.rgba[16 * 16 * 4 + 1] = 0x20,
                       pic.rgba[16 * 16 * 4 + 2] = 0x30;
    // Red 0x10 occurs elsewhere only with green 0xEF, so the changed pixel is a new colour. In the
    // 3-3-2 index green 0x20 gives 1 << 2 = 4, while red 0x10 and blue 0x30 are too small to add
    // anything.
    const int32_t h = load(dir.write("many.png", test::encode_png(pic)), {}, 257);
    ASSERT_LT(h, -1);
    // Pixel (0, 16) has threshold 0: R 0x10, G 0x20, B 0x30 gives the 3-3-2 index 4.
    EXPECT_EQ(record(h).pixels[16 * 16], 4);
}

TEST_F(image_loading, hardware_copies_the_pixels_to_the_renderer_and_frees_the_32_bit_image) {
    // Static storage lets the hook reach the vector without a capture.
    static std::vector<uint32_t> received;
    hardware_image_hooks hooks;
    hooks.create_from_pixels = [](int32_t w, int32_t h, const uint32_t* px) {
        // The pixels are copied during the call, because the image they belong to is freed once
        // the load is done.
        received.assign(px, px + size_t(w) * size_t(h));
        return int32_t{7};
    };
    register_hardware_image_hooks(hooks);
    const rgba_picture pic = test::gradient_picture(3, 3);
    const std::string path = dir.write("p.png", test::encode_png(pic));
    // Allocating and freeing an image reveals the handle that comes next. If a later allocation
    // gets the same one, the load in between left no slot occupied.
    const int32_t probe = new_image(1, 1, 32, image_mode_given);
    free_image(probe, image_handle_given);
    for (const auto& [mode, options] : {std::pair{33, ""}, std::pair{32, "hArDwArE"}}) {
        // Without clearing, the second round could pass on the pixels received in the first.
        received.clear();
        EXPECT_EQ(load(path, options, mode), hardware_handle(7));
        EXPECT_EQ(received, argb_of(pic));
        // The intermediate 32-bit image was freed: its slot is the next one handed out.
        const int32_t next = new_image(1, 1, 32, image_mode_given);
        EXPECT_EQ(next, probe);
        // Returning the slot makes the second round start from the same state as the first.
        free_image(next, image_handle_given);
    }
}

TEST_F(image_loading, hardware_without_a_renderer_is_error_5_and_leaks_nothing) {
    const std::string path = dir.write("p.png", test::encode_png(test::gradient_picture(3, 3)));
    const int32_t probe = new_image(1, 1, 32, image_mode_given);
    free_image(probe, image_handle_given);
    EXPECT_EQ(load(path, {}, 33), -1);
    EXPECT_EQ(pending_error.load(), 5u);
    clear_error();
    // Getting the probed handle again shows that the intermediate image was released on the
    // failure path too.
    EXPECT_EQ(new_image(1, 1, 32, image_mode_given), probe);
}

// ---- Runtime strings and file_exists ------------------------------------------------------------

TEST_F(image_loading, runtime_string_forms) {
    strings_init();
    const std::string path = dir.write("p.png", test::encode_png(test::gradient_picture(2, 3)));
    // Here the options are given but the mode is not. The word doubles the 2 x 3 picture, hence
    // the height of 6 below.
    const int32_t h = load_image(str_new_cstring(path.c_str()), 0, str_new_cstring("hq2xa"), 2);
    ASSERT_LT(h, -1);
    EXPECT_EQ(record(h).height, 6);
    EXPECT_EQ(file_exists(str_new_cstring(path.c_str())), -1);
    EXPECT_EQ(load_image(str_new_cstring(""), 32, nullptr, 1), -1);
}

TEST_F(image_loading, file_exists_is_true_only_for_regular_files) {
    // Three bytes that form no picture are enough, since the check does not depend on the
    // contents. True is returned as -1 and false as 0.
    const std::string file = dir.write("there.png", {1, 2, 3});
    std::filesystem::create_directory(dir.path() + "/sub");
    std::string backslashed = dir.path() + "\\there.png";
    EXPECT_EQ(file_exists_text(file), -1);
    // A backslash is accepted as a separator in front of the file name.
    EXPECT_EQ(file_exists_text(backslashed), -1);
    EXPECT_EQ(file_exists_text(dir.path() + "/sub"), 0);
    EXPECT_EQ(file_exists_text(dir.path() + "/missing"), 0);
    EXPECT_EQ(file_exists_text(""), 0);
    // The path exists but names a device, which does not count as a regular file.
    EXPECT_EQ(file_exists_text("/dev/null"), 0);
    // Cut at the zero byte, this would be the name of an existing file. The expected 0 shows that
    // the whole string is considered.
    EXPECT_EQ(file_exists_text(file + std::string(1, '\0') + "x"), 0);
    // Checked once at the end: none of the calls above, including those with bad names, may have
    // left an error.
    EXPECT_EQ(pending_error.load(), 0u);
}

}  // namespace
}  // namespace orv
