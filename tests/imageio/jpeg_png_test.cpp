// Tests of JPEG (libjpeg-turbo) and PNG (libpng) loading. The files are written here with the
// libraries' own encoders, in every layout the decoders must read, and compared with PIL's
// decode of the same bytes (the reference): exactly, because both sides run the same
// libjpeg-turbo and PNG is lossless. Orientation, colour profiles, CMYK, partial files and
// motion-JPEG frames without Huffman tables are checked against pictures whose result is known.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/control_words.h"
#include "graphics/image_store.h"
#include "imageio/decoders.h"
#include "imageio/image_files.h"
#include "imageio/image_loading.h"
#include "imageio/jpeg_png_files.h"

// Each test builds a picture in memory, encodes it and passes the bytes to the fixture's load,
// which copies the pixels out as 0xAARRGGBB words and frees the image again. The layout tests and
// the shortened progressive file send the same bytes through a temporary directory to a Python
// process and want every word equal. The others compare with colours worked out by hand, with some
// tolerance where JPEG loss or colour conversion comes in, or with a second load. The image store
// and pending_error are shared state, which the fixture prepares before each test.
extern char** environ;

namespace orv {
namespace {

using test::bytes;
using test::channel_turning_profile;
using test::jpeg_options;
using test::png_layout;
using test::write_jpeg;
using test::write_png;

// ---- The reference and the loader --------------------------------------------------------------

int run_tool(const std::vector<std::string>& args) {
    // The pointers refer to the strings in `args`, which outlive the child's start. The list must
    // not be empty, since argv[0] is the program.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so the program is given by its full path.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    // An exit code is 0 to 255, so -1 stays distinct for a child ended by a signal or one that
    // never started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that cannot be opened gives an empty vector, not an error.
bytes read_file_bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// PIL's picture of a file as 0xAARRGGBB words, with 16-bit grey taken by its high byte (PIL
// itself clips 16-bit grey to 255 when converting it, which is no picture's colours). `partial`
// lets PIL show a file that ends early.
const char* pil_script = R"(import sys
from PIL import Image, ImageFile
ImageFile.LOAD_TRUNCATED_IMAGES = sys.argv[1] == '1'
for source, target in zip(sys.argv[2::2], sys.argv[3::2]):
    im = Image.open(source)
    if im.mode in ('I', 'I;16', 'I;16B'):
        im = im.point(lambda v: v / 256, 'L') if im.mode == 'I' else im.convert('I').point(lambda v: v / 256, 'L')
    im = im.convert('RGBA')
    open(target, 'wb').write(im.tobytes('raw', 'BGRA'))
)";

// A picture copied out of the image store. A handle below -1 means the load succeeded; otherwise
// the size is 0 and `pixels` is empty, so at() may be called only after the handle was checked.
// at() does no range check.
struct loaded {
    int32_t handle = -1;
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(uint32_t x, uint32_t y) const { return pixels[size_t{y} * width + x]; }
};

class jpeg_png : public ::testing::Test {
   protected:
    void SetUp() override {
        image_store_init();
        // Cleared before and after each test so that an error left by one cannot show up in
        // another.
        pending_error.store(0);
    }
    void TearDown() override { pending_error.store(0); }

    loaded load(const bytes& file) {
        loaded l;
        l.handle = load_image_from_memory(file.data(), file.size(), 32, {}, load_mode_given);
        // Images have handles below -1, and the negated handle is the index into the store: -5 is
        // record 5. Anything from -1 upwards returns the empty picture.
        if (l.handle >= -1) return l;
        const image_record& r = *image_at(uint32_t(-l.handle));
        l.width = r.width;
        l.height = r.height;
        l.pixels.resize(size_t{r.width} * r.height);
        // Reads the record's pixels as width x height words with no gap between rows. The copy has
        // to come before free_image.
        std::memcpy(l.pixels.data(), r.pixels, l.pixels.size() * 4);
        // Freed at once, so the loops over many files do not fill the store; the handle left in
        // `l` then serves only as a sign of success.
        free_image(l.handle, image_handle_given);
        return l;
    }

    // PIL's pixels of each file, all decoded by one run of the interpreter.
    std::vector<std::vector<uint32_t>> pil_pixels(const std::vector<bytes>& files, bool partial) {
        const std::string script = dir.write_text("pil.py", pil_script);
        std::vector<std::string> args = {"/usr/bin/python3", script, partial ? "1" : "0"};
        for (size_t i = 0; i < files.size(); ++i) {
            args.push_back(dir.write("in" + std::to_string(i), files[i]));
            args.push_back(dir.path() + "/out" + std::to_string(i));
            std::remove(args.back().c_str());
        }
        EXPECT_EQ(run_tool(args), 0);
        std::vector<std::vector<uint32_t>> all;
        for (size_t i = 0; i < files.size(); ++i) {
            const bytes raw = read_file_bytes(args[4 + 2 * i]);
            std::vector<uint32_t> words(raw.size() / 4);
            std::memcpy(words.data(), raw.data(), words.size() * 4);
            all.push_back(std::move(words));
        }
        return all;
    }

    // `grey_key`: PIL keeps the transparent grey of a 1, 2 or 4-bit file unscaled and so never
    // finds it among the scaled samples; the PNG rules make it transparent, so the reference's
    // pixels of that (scaled) grey get alpha 0 here.
    struct reference_case {
        bytes file;
        std::string what;
        int grey_key = -1;
    };

    void expect_as_pil(const std::vector<reference_case>& cases, bool partial = false) {
        std::vector<bytes> files;
        for (const reference_case& c : cases) files.push_back(c.file);
        const std::vector<std::vector<uint32_t>> references = pil_pixels(files, partial);
        ASSERT_EQ(references.size(), cases.size());
        for (size_t k = 0; k < cases.size(); ++k) {
            const reference_case& c = cases[k];
            const loaded l = load(c.file);
            ASSERT_LT(l.handle, -1) << c.what;
            std::vector<uint32_t> want = references[k];
            if (c.grey_key >= 0) {
                const uint32_t opaque = 0xFF000000u | uint32_t(c.grey_key) * 0x010101u;
                for (uint32_t& w : want) {
                    if (w == opaque) w &= 0x00FFFFFFu;
                }
            }
            ASSERT_EQ(l.pixels.size(), want.size()) << c.what;
            size_t differing = 0;
            for (size_t i = 0; i < want.size(); ++i) differing += l.pixels[i] != want[i];
            EXPECT_EQ(differing, 0u)
                << c.what << ": first at "
                << (std::mismatch(l.pixels.begin(), l.pixels.end(), want.begin()).first -
                    l.pixels.begin());
        }
    }

    test::temp_dir dir;
};

// Smooth colours with some detail, `components` bytes a pixel.
bytes photo_samples(uint32_t width, uint32_t height, int components) {
    bytes s(size_t{width} * height * unsigned(components));
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            for (int c = 0; c < components; ++c) {
                // Sums wrap at 256, which adds sharp edges to the slopes. The last term is a
                // checkerboard of 8 x 8 cells, absent from component 0. For x = 10, y = 3, c = 1
                // the value is 40 + 12 + 8 = 60.
                s[(size_t{y} * width + x) * unsigned(components) + unsigned(c)] =
                    uint8_t(x * (3 + c) + y * (5 - c) + ((x ^ y) & 8) * c);
            }
        }
    }
    return s;
}

// The largest difference in any one of the four bytes, alpha included: 0xFF00FF00 against
// 0xFF05F800 gives 7.
int channel_distance(uint32_t a, uint32_t b) {
    int worst = 0;
    for (int shift : {0, 8, 16, 24}) {
        worst = std::max(worst, std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)));
    }
    return worst;
}

// ---- JPEG ---------------------------------------------------------------------------------------

TEST_F(jpeg_png, jpeg_layouts_decode_as_pil_decodes_them) {
    struct jpeg_case {
        const char* what;
        uint32_t width, height;
        jpeg_options options;
    };
    const jpeg_case cases[] = {
        {"baseline colour, odd size", 37, 21, {90, false, 3, 0, {}}},
        {"progressive", 40, 33, {90, true, 3, 0, {}}},
        {"greyscale", 19, 26, {90, false, 1, 0, {}}},
        {"progressive greyscale", 17, 9, {90, true, 1, 0, {}}},
        {"CMYK, Adobe inverted", 23, 14, {90, false, 4, 0, {}}},
    };
    std::vector<reference_case> files;
    for (const jpeg_case& c : cases) {
        const bytes samples = photo_samples(c.width, c.height, c.options.components);
        files.push_back({write_jpeg(c.width, c.height, samples, c.options), c.what});
    }
    expect_as_pil(files);
}

// Stored picture 32 x 16 of four flat cells: red, green / blue, white. Each orientation puts the
// cells where the upright picture has them.
TEST_F(jpeg_png, exif_orientation_turns_the_picture_upright) {
    const uint32_t red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF, white = 0xFFFFFFFF;
    bytes samples(32 * 16 * 3);
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 32; ++x) {
            const uint32_t c = y < 8 ? (x < 16 ? red : green) : (x < 16 ? blue : white);
            uint8_t* p = &samples[(y * 32 + x) * 3];
            p[0] = uint8_t(c >> 16), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c);
        }
    }
    struct upright {
        int orientation;
        uint32_t top_left, top_right, bottom_left, bottom_right;
    };
    // Clockwise from the top left, the stored cells are red, green, white, blue. Orientation 6
    // turns them a quarter to the right, so the stored bottom left, blue, comes to the top left
    // and red to the top right.
    const upright cases[] = {
        {1, red, green, blue, white}, {2, green, red, white, blue}, {3, white, blue, green, red},
        {4, blue, white, red, green}, {5, red, blue, green, white}, {6, blue, red, white, green},
        {7, white, green, blue, red}, {8, green, white, red, blue},
    };
    for (const upright& u : cases) {
        const bytes file = write_jpeg(32, 16, samples, {95, false, 3, u.orientation, {}});
        const loaded l = load(file);
        ASSERT_LT(l.handle, -1) << u.orientation;
        // Orientations 5 to 8 exchange the axes, so 32 x 16 becomes 16 x 32.
        const bool swapped = u.orientation >= 5;
        ASSERT_EQ(l.width, swapped ? 16u : 32u) << u.orientation;
        ASSERT_EQ(l.height, swapped ? 32u : 16u) << u.orientation;
        const uint32_t w = l.width, h = l.height;
        // The four points are the middles of the cells, away from the edges where JPEG's loss and
        // the halved chroma mix colours. The limit of 12 allows for what loss remains.
        EXPECT_LE(channel_distance(l.at(w / 4, h / 4), u.top_left), 12) << u.orientation;
        EXPECT_LE(channel_distance(l.at(w * 3 / 4, h / 4), u.top_right), 12) << u.orientation;
        EXPECT_LE(channel_distance(l.at(w / 4, h * 3 / 4), u.bottom_left), 12) << u.orientation;
        EXPECT_LE(channel_distance(l.at(w * 3 / 4, h * 3 / 4), u.bottom_right), 12)
            << u.orientation;
    }
}

TEST_F(jpeg_png, embedded_profiles_are_converted_to_srgb) {
    // Three flat cells: the file's red, green and blue.
    bytes rgb(24 * 8 * 3);
    // Sets one channel per pixel according to its cell: pixel 10 is in column 10, cell 1, so its
    // green byte, index 31, becomes 255.
    for (uint32_t i = 0; i < 24 * 8; ++i) rgb[i * 3 + (i % 24) / 8] = 255;
    // The second size makes a profile that has to be split over several APP2 markers, so the
    // loader must join the pieces before it can use them.
    for (size_t padding : {size_t{0}, size_t{150000}}) {
        const bytes icc = channel_turning_profile(padding);
        SCOPED_TRACE(icc.size());
        const loaded l = load(write_jpeg(24, 8, rgb, {95, false, 3, 0, icc}));
        ASSERT_LT(l.handle, -1);
        EXPECT_LE(channel_distance(l.at(4, 4), 0xFF00FF00), 8);  // red shows as green
        EXPECT_LE(channel_distance(l.at(12, 4), 0xFF0000FF), 8);
        EXPECT_LE(channel_distance(l.at(20, 4), 0xFFFF0000), 8);
    }
    // The same profile in a PNG's iCCP, on exact pixels.
    const bytes icc = channel_turning_profile(0);
    const loaded p = load(write_png(24, 8, rgb, {PNG_COLOR_TYPE_RGB, 8, false, {}, {}, {}, icc}));
    ASSERT_LT(p.handle, -1);
    // PNG adds no loss, so the only allowance is for rounding in the colour conversion.
    EXPECT_LE(channel_distance(p.at(4, 4), 0xFF00FF00), 1);
    EXPECT_LE(channel_distance(p.at(12, 4), 0xFF0000FF), 1);
    EXPECT_LE(channel_distance(p.at(20, 4), 0xFFFF0000), 1);
}

TEST_F(jpeg_png, a_progressive_file_cut_short_shows_what_it_holds) {
    const bytes samples = photo_samples(64, 48, 3);
    const bytes whole = write_jpeg(64, 48, samples, {90, true, 3, 0, {}});
    const bytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() * 6 / 10));
    const loaded l = load(cut);
    ASSERT_LT(l.handle, -1);
    EXPECT_EQ(l.width, 64u);
    EXPECT_EQ(l.height, 48u);
    expect_as_pil({{cut, "partial progressive"}}, true);
}

// A motion-JPEG frame leaves out the Huffman tables (DHT) and relies on the standard ones, which
// the encoder uses by default: without its DHT segments the file decodes exactly as with them.
TEST_F(jpeg_png, a_frame_without_huffman_tables_uses_the_standard_ones) {
    const bytes samples = photo_samples(40, 24, 3);
    const bytes with_tables = write_jpeg(40, 24, samples, {});
    bytes without;
    size_t p = 2;
    without.insert(without.end(), with_tables.begin(), with_tables.begin() + 2);
    // Walks the segments after the two-byte start marker and stops at SOS (0xDA), because the
    // coded data behind it is not made of segments with lengths.
    while (p + 4 <= with_tables.size() && with_tables[p] == 0xFF && with_tables[p + 1] != 0xDA) {
        // The length is big-endian and counts its own two bytes but not the marker's two: 00 1F is
        // 31, so the next segment starts 33 bytes on.
        const size_t length = size_t(with_tables[p + 2]) << 8 | with_tables[p + 3];
        if (with_tables[p + 1] != 0xC4) {
            without.insert(without.end(), with_tables.begin() + std::ptrdiff_t(p),
                           with_tables.begin() + std::ptrdiff_t(p + 2 + length));
        }
        p += 2 + length;
    }
    ASSERT_LT(without.size(), with_tables.size());
    // SOS and everything after it are copied unchanged.
    without.insert(without.end(), with_tables.begin() + std::ptrdiff_t(p), with_tables.end());
    const loaded a = load(with_tables);
    const loaded b = load(without);
    ASSERT_LT(b.handle, -1);
    // A failed load of the complete file would leave `a.pixels` empty and show up here as a
    // difference.
    EXPECT_EQ(a.pixels, b.pixels);
}

// A JPEG whose frame no scan fills holds no picture: the file up to its first start of scan,
// then the end marker, is refused (libjpeg gives no picture of it; a decoder that finished the
// frame anyway would show memory that nothing wrote).
TEST_F(jpeg_png, a_jpeg_without_a_scan_is_refused) {
    struct scanless_case {
        const char* what;
        jpeg_options options;
    };
    const scanless_case cases[] = {
        {"baseline colour", {90, false, 3, 0, {}}},
        {"progressive colour", {90, true, 3, 0, {}}},
        {"progressive greyscale", {90, true, 1, 0, {}}},
    };
    for (const scanless_case& c : cases) {
        const bytes whole =
            write_jpeg(16, 16, photo_samples(16, 16, c.options.components), c.options);
        const bytes start_of_scan = {0xFF, 0xDA};
        const auto scan =
            std::search(whole.begin(), whole.end(), start_of_scan.begin(), start_of_scan.end());
        ASSERT_NE(scan, whole.end()) << c.what;
        bytes scanless(whole.begin(), scan);
        scanless.insert(scanless.end(), {0xFF, 0xD9});
        EXPECT_EQ(load(scanless).handle, -1) << c.what;
    }
    EXPECT_EQ(pending_error.load(), 0u);
}

// ---- PNG ----------------------------------------------------------------------------------------

TEST_F(jpeg_png, png_layouts_decode_as_pil_decodes_them) {
    struct png_case {
        const char* what;
        png_layout layout;
    };
    std::vector<png_color> palette;
    for (int i = 0; i < 256; ++i) palette.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
    bytes alphas;
    for (int i = 0; i < 200; ++i) alphas.push_back(uint8_t(i * 3 + 1));
    std::vector<png_case> cases;
    for (bool interlaced : {false, true}) {
        for (int depth : {1, 2, 4, 8, 16}) {
            cases.push_back({"grey", {PNG_COLOR_TYPE_GRAY, depth, interlaced, {}, {}, {}, {}}});
            cases.push_back(
                {"grey with tRNS", {PNG_COLOR_TYPE_GRAY, depth, interlaced, {}, {0, 1}, {}, {}}});
        }
        for (int depth : {1, 2, 4, 8}) {
            const std::vector<png_color> used(palette.begin(), palette.begin() + (1 << depth));
            cases.push_back(
                {"palette", {PNG_COLOR_TYPE_PALETTE, depth, interlaced, used, {}, {}, {}}});
            const bytes a(alphas.begin(), alphas.begin() + std::min(200, 1 << depth) - (depth > 1));
            cases.push_back({"palette with tRNS",
                             {PNG_COLOR_TYPE_PALETTE, depth, interlaced, used, a, {}, {}}});
        }
        for (int depth : {8, 16}) {
            cases.push_back({"RGB", {PNG_COLOR_TYPE_RGB, depth, interlaced, {}, {}, {}, {}}});
            cases.push_back(
                {"RGB with tRNS",
                 {PNG_COLOR_TYPE_RGB, depth, interlaced, {}, {0, 3, 0, 8, 0, 13}, {}, {}}});
            cases.push_back(
                {"grey + alpha", {PNG_COLOR_TYPE_GRAY_ALPHA, depth, interlaced, {}, {}, {}, {}}});
            cases.push_back(
                {"RGBA", {PNG_COLOR_TYPE_RGB_ALPHA, depth, interlaced, {}, {}, {}, {}}});
        }
    }
    const uint32_t width = 13, height = 11;
    std::vector<reference_case> files;
    for (const png_case& c : cases) {
        const png_layout& l = c.layout;
        const int channels = l.colour_type == PNG_COLOR_TYPE_RGB          ? 3
                             : l.colour_type == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                             : l.colour_type == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                          : 1;
        const size_t rowbytes = (size_t{width} * unsigned(channels) * unsigned(l.depth) + 7) / 8;
        bytes rows(rowbytes * height);
        for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i * 37 + i / 5);
        if (l.colour_type == PNG_COLOR_TYPE_PALETTE && l.depth == 8) {
            for (uint8_t& v : rows) v = uint8_t(v % 256);
        }
        const std::string what = std::string(c.what) + " depth " + std::to_string(l.depth) +
                                 (l.interlaced ? " interlaced" : "");
        const bool low_grey_key =
            l.colour_type == PNG_COLOR_TYPE_GRAY && !l.trns.empty() && l.depth < 8;
        const int key = low_grey_key ? l.trns[1] * 255 / ((1 << l.depth) - 1) : -1;
        files.push_back({write_png(width, height, rows, l), what, key});
    }
    expect_as_pil(files);
}

TEST_F(jpeg_png, png_exif_orientation_turns_the_picture) {
    // 3 x 2 grey values 0, 1, 2 / 10, 11, 12; turned right the first row is 10, 0.
    const bytes rows = {0, 1, 2, 10, 11, 12};
    // Big-endian here, where write_jpeg's block is little-endian, and without the "Exif" prefix,
    // because eXIf holds the bare TIFF structure. The one entry is tag 0x0112 with value 6.
    const bytes exif = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0,
                        3,   0,   0, 0,  1, 0, 6, 0, 0, 0, 0,    0,    0};
    const loaded l = load(write_png(3, 2, rows, {PNG_COLOR_TYPE_GRAY, 8, false, {}, {}, exif, {}}));
    ASSERT_LT(l.handle, -1);
    ASSERT_EQ(l.width, 2u);
    ASSERT_EQ(l.height, 3u);
    // The stored columns become rows, read from the bottom up: 10, 0 / 11, 1 / 12, 2. The
    // comparison is exact because nothing here is lossy.
    const std::vector<uint32_t> want = {0xFF0A0A0A, 0xFF000000, 0xFF0B0B0B,
                                        0xFF010101, 0xFF0C0C0C, 0xFF020202};
    EXPECT_EQ(l.pixels, want);
}

TEST_F(jpeg_png, broken_files_give_minus_one_or_what_they_hold) {
    const bytes png = write_png(13, 11, bytes(13 * 3 * 11, 90), {});
    const bytes jpeg = write_jpeg(13, 11, photo_samples(13, 11, 3), {});
    // A PNG without all its picture data is refused; one that only lacks its 12-byte end chunk
    // has every row and is shown.
    const size_t picture_end = png.size() - 12;
    // Starts with an empty file. A step of 3 still lands four times in the last 12 bytes, so both
    // branches run.
    for (size_t n = 0; n < png.size(); n += 3) {
        const loaded l = load(bytes(png.begin(), png.begin() + std::ptrdiff_t(n)));
        if (n < picture_end) {
            EXPECT_EQ(l.handle, -1) << n;
        } else {
            EXPECT_EQ(l.width, 13u) << n;
        }
    }
    for (size_t n = 0; n < jpeg.size(); n += 7) {
        const loaded l = load(bytes(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(n)));
        // A shortened JPEG may be refused or shown; if it is shown, it must have the full width
        // from its header.
        if (l.handle != -1) {
            EXPECT_EQ(l.width, 13u) << n;
        }
    }
    // Files that end early must be reported by the handle alone, without raising an error.
    EXPECT_EQ(pending_error.load(), 0u);
}

}  // namespace
}  // namespace orv
