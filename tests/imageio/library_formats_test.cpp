// Tests of the formats read through the platform's libraries (WebP, AVIF, HEIF, JPEG XL, TIFF).
// Every fixture is made at test time by the format's own encoder from Debian (cwebp, img2webp,
// avifenc, heif-enc, cjxl, tiffcp, PIL) out of a PNG we write, then loaded through load_image
// and compared with the source: pixel for pixel for lossless modes, within a stated tolerance
// for lossy ones. Truncated and forged-size files must come back as -1, and files of the older
// formats must load exactly as their own decoders deliver them.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/control_words.h"
#include "graphics/image_store.h"
#include "imageio/decoded_picture.h"
#include "imageio/decoders.h"
#include "imageio/image_files.h"
#include "imageio/image_loading.h"
#include "imageio/library_decoders.h"
#include "imageio/tool_runner.h"

namespace orv {
namespace {

using test::bytes;
using test::rgba_picture;

using test::debian_python;
using test::read_bytes;
using test::run_tool;

// A smooth opaque picture: what lossy encoders are made for, so that their error stays small.
rgba_picture smooth_picture(uint32_t width, uint32_t height) {
    rgba_picture p{width, height, bytes(size_t{width} * height * 4)};
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* px = &p.rgba[(size_t{y} * width + x) * 4];
            px[0] = uint8_t(40 + x * 5);
            px[1] = uint8_t(30 + y * 6);
            px[2] = uint8_t(120 + x * 2 - y * 2);
            px[3] = 255;
        }
    }
    return p;
}

// Grey samples v x 257 in a 16-bit TIFF: reduced to 8 bits they are v again.
rgba_picture grey_picture(uint32_t width, uint32_t height) {
    rgba_picture p{width, height, bytes(size_t{width} * height * 4)};
    for (uint32_t i = 0; i < width * height; ++i) {
        const uint8_t v = uint8_t(i * 29 + 3);
        p.rgba[i * 4] = p.rgba[i * 4 + 1] = p.rgba[i * 4 + 2] = v;
        p.rgba[i * 4 + 3] = 255;
    }
    return p;
}

// How a loaded picture may differ from its source.
enum class match {
    exact,            // every byte
    unpremultiplied,  // exact where opaque; translucent colours within the rounding of a
                      // premultiplied store (ceil(128 / alpha)); alpha exact
    lossy,            // alpha exact, colours within `lossy_max` and on average within `lossy_mean`
};

// Lossy encoders at their usual quality settings on the smooth picture: the worst channel measured
// was 6 levels off (WebP at quality 90, JPEG XL at distance 1), the mean below 2 for all of them
// (HEIC at quality 90 the highest, 1.97). Twice the worst leaves room for other library builds.
constexpr int lossy_max = 12;
constexpr double lossy_mean = 3.0;

struct fixture_case {
    const char* name;
    const rgba_picture* source;
    std::vector<std::string> command;  // {in} and {out} stand for the source PNG and the result
    match expected;
};

class library_formats : public ::testing::Test {
   protected:
    void SetUp() override {
        image_store_init();
        pending_error.store(0);
        event_pending.store(0);
    }
    void TearDown() override {
        pending_error.store(0);
        event_pending.store(0);
    }

    // Encodes `source` with the case's command into the temporary folder; the file's bytes.
    bytes make_fixture(const fixture_case& c) {
        const std::string in = dir.write(std::string(c.name) + ".png", test::encode_png(*c.source));
        const std::string out = dir.path() + "/" + c.name;
        EXPECT_EQ(run_tool(test::fill_in(c.command, in, out)), 0)
            << c.name << ": " << c.command[0] << " failed";
        return read_bytes(out);
    }

    int32_t load(const std::string& path, int32_t mode = 32, std::string_view options = {}) {
        return load_image_text(path, mode, options, load_mode_given | load_options_given);
    }

    static std::vector<uint32_t> pixels_32(int32_t handle) {
        const image_record& r = *image_at(uint32_t(-handle));
        std::vector<uint32_t> out(size_t{r.width} * r.height);
        std::memcpy(out.data(), r.pixels, out.size() * 4);
        return out;
    }

    void expect_minus_one(const std::string& name, const bytes& data, const std::string& what) {
        EXPECT_EQ(load(dir.write(name, data)), -1) << what;
        EXPECT_EQ(pending_error.load(), 0u) << what;
    }

    test::temp_dir dir;
};

void compare(const fixture_case& c, const std::vector<uint32_t>& got) {
    const rgba_picture& src = *c.source;
    ASSERT_EQ(got.size(), size_t{src.width} * src.height) << c.name;
    int worst = 0;
    double total = 0;
    for (uint32_t y = 0; y < src.height; ++y) {
        for (uint32_t x = 0; x < src.width; ++x) {
            const uint32_t want = src.argb(x, y), have = got[size_t{y} * src.width + x];
            ASSERT_EQ(have >> 24, want >> 24) << c.name << " alpha at " << x << ", " << y;
            const unsigned alpha = want >> 24;
            for (int shift = 0; shift < 24; shift += 8) {
                const int d = std::abs(int(have >> shift & 0xFF) - int(want >> shift & 0xFF));
                worst = std::max(worst, d);
                total += d;
                if (c.expected == match::exact) {
                    ASSERT_EQ(have, want) << c.name << " at " << x << ", " << y;
                } else if (c.expected == match::unpremultiplied && alpha > 0) {
                    const int allowed = alpha == 255 ? 0 : int((128 + alpha - 1) / alpha);
                    ASSERT_LE(d, allowed)
                        << c.name << " at " << x << ", " << y << " alpha " << alpha;
                }
            }
        }
    }
    if (c.expected == match::lossy) {
        EXPECT_LE(worst, lossy_max) << c.name;
        EXPECT_LE(total / (got.size() * 3.0), lossy_mean) << c.name;
    }
}

// The fixtures: every new format, lossless with alpha where the format has it, lossy on the
// smooth picture, and the first frame or page of a multi-picture file.
class fixture_table {
   public:
    fixture_table()
        : alpha(test::gradient_picture(23, 17)),
          smooth(smooth_picture(32, 24)),
          grey(grey_picture(19, 11)) {}

    std::vector<fixture_case> cases() const {
        const std::string tiff_rgba =
            "import sys; from PIL import Image; Image.open(sys.argv[1]).save(sys.argv[2], "
            "compression='tiff_lzw')";
        const std::string tiff_grey16 =
            "import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('L'); "
            "Image.frombytes('I;16', im.size, bytes(b for v in im.tobytes() for b in (v, v)))"
            ".save(sys.argv[2])";
        return {
            {"lossless.webp",
             &alpha,
             {"cwebp", "-quiet", "-lossless", "-exact", "{in}", "-o", "{out}"},
             match::exact},
            {"lossy.webp",
             &smooth,
             {"cwebp", "-quiet", "-q", "90", "{in}", "-o", "{out}"},
             match::lossy},
            {"lossless.avif", &alpha, {"avifenc", "-l", "{in}", "{out}"}, match::exact},
            {"lossy.avif",
             &smooth,
             {"avifenc", "--min", "10", "--max", "10", "{in}", "{out}"},
             match::lossy},
            {"lossy.heic", &smooth, {"heif-enc", "-q", "90", "{in}", "-o", "{out}"}, match::lossy},
            {"lossless.jxl", &alpha, {"cjxl", "-d", "0", "{in}", "{out}"}, match::exact},
            {"lossy.jxl", &smooth, {"cjxl", "-d", "1", "{in}", "{out}"}, match::lossy},
            {"rgba.tif",
             &alpha,
             {debian_python, "-c", tiff_rgba, "{in}", "{out}"},
             match::unpremultiplied},
            {"grey16.tif",
             &grey,
             {debian_python, "-c", tiff_grey16, "{in}", "{out}"},
             match::exact},
        };
    }

    rgba_picture alpha, smooth, grey;
};

TEST_F(library_formats, each_format_loads_like_its_source) {
    const fixture_table table;
    for (const fixture_case& c : table.cases()) {
        const bytes file = make_fixture(c);
        ASSERT_FALSE(file.empty()) << c.name;
        const int32_t h = load(dir.write(c.name, file));
        ASSERT_LT(h, -1) << c.name;
        const image_record& r = *image_at(uint32_t(-h));
        EXPECT_EQ(r.bits_per_pixel, 32) << c.name;
        EXPECT_EQ(uint32_t(r.width), c.source->width) << c.name;
        EXPECT_EQ(uint32_t(r.height), c.source->height) << c.name;
        compare(c, pixels_32(h));
    }
}

// An animation and a multi-page file show their first picture.
TEST_F(library_formats, first_frame_and_first_page) {
    // Opaque: img2webp, unlike cwebp, has no switch that keeps the colour of invisible pixels.
    rgba_picture first = test::gradient_picture(9, 7);
    for (size_t i = 3; i < first.rgba.size(); i += 4) first.rgba[i] = 255;
    rgba_picture second = first;
    for (size_t i = 0; i < second.rgba.size(); ++i) {
        if (i % 4 != 3) second.rgba[i] = uint8_t(second.rgba[i] ^ 0x5A);
    }
    const std::string a = dir.write("a.png", test::encode_png(first));
    const std::string b = dir.write("b.png", test::encode_png(second));
    const std::string anim = dir.path() + "/anim.webp";
    ASSERT_EQ(run_tool({"img2webp", "-lossless", a, b, "-o", anim}), 0);

    const std::string to_tiff =
        "import sys; from PIL import Image; Image.open(sys.argv[1]).save(sys.argv[2])";
    const std::string ta = dir.path() + "/a.tif", tb = dir.path() + "/b.tif";
    const std::string pages = dir.path() + "/pages.tif";
    ASSERT_EQ(run_tool({debian_python, "-c", to_tiff, a, ta}), 0);
    ASSERT_EQ(run_tool({debian_python, "-c", to_tiff, b, tb}), 0);
    ASSERT_EQ(run_tool({"tiffcp", ta, tb, pages}), 0);

    for (const std::string& path : {anim, pages}) {
        const int32_t h = load(path);
        ASSERT_LT(h, -1) << path;
        compare(fixture_case{path.c_str(), &first, {}, match::exact}, pixels_32(h));
    }
}

// The new formats reach the scalers and the 256-colour reduction like any other picture.
TEST_F(library_formats, scalers_and_palette_modes_apply) {
    const rgba_picture pic = test::gradient_picture(5, 4);  // 20 distinct colours
    const std::string in = dir.write("p.png", test::encode_png(pic));
    const std::string out = dir.path() + "/p.webp";
    ASSERT_EQ(run_tool({"cwebp", "-quiet", "-lossless", "-exact", in, "-o", out}), 0);

    // Scaled exactly as the same picture from a PNG (the WebP decoder delivers its pixels in the
    // store's word order, which must be undone for the scaler).
    const int32_t scaled = load(out, 32, "hq3xa");
    ASSERT_LT(scaled, -1);
    EXPECT_EQ(image_at(uint32_t(-scaled))->width, 15);
    EXPECT_EQ(image_at(uint32_t(-scaled))->height, 12);
    const int32_t scaled_png = load(in, 32, "hq3xa");
    ASSERT_LT(scaled_png, -1);
    EXPECT_EQ(pixels_32(scaled), pixels_32(scaled_png));

    const int32_t adaptive = load(out, 257);
    ASSERT_LT(adaptive, -1);
    const image_record& r = *image_at(uint32_t(-adaptive));
    ASSERT_EQ(r.bits_per_pixel, 8);
    for (uint32_t y = 0; y < pic.height; ++y) {
        for (uint32_t x = 0; x < pic.width; ++x) {
            EXPECT_EQ(r.palette[r.pixels[y * pic.width + x]], pic.argb(x, y)) << x << ", " << y;
        }
    }
}

// ---- Broken files ------------------------------------------------------------------------------

void write_be32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}

// Every 'ispe' box (the declared image size of AVIF and HEIF) claims width x height.
bytes forge_ispe(bytes file, uint32_t width, uint32_t height) {
    int found = 0;
    for (size_t i = 0; i + 16 <= file.size(); ++i) {
        if (std::memcmp(&file[i], "ispe", 4) != 0) continue;
        write_be32(&file[i + 8], width);
        write_be32(&file[i + 12], height);
        ++found;
    }
    EXPECT_GT(found, 0) << "no ispe box";
    return file;
}

// A WebP whose 14-bit sides are set to their largest value, 16384 x 16384: far more pixels than
// the few bytes of data can hold. Lossless (VP8L): 14 + 14 bits after the signature byte, in
// little-endian bit order. Lossy (VP8): two 16-bit words after the 3-byte start code, the low 14
// bits of each the side.
bytes forge_webp(bytes file) {
    if (std::memcmp(&file[12], "VP8L", 4) == 0) {
        uint32_t bits = 0;
        std::memcpy(&bits, &file[21], 4);
        bits = (bits & ~((1u << 28) - 1)) | 16383u | 16383u << 14;
        std::memcpy(&file[21], &bits, 4);
    } else {
        EXPECT_EQ(std::memcmp(&file[12], "VP8 ", 4), 0);
        EXPECT_EQ(file[23], 0x9D);
        for (size_t at : {26u, 28u}) {
            file[at] = 0xFF;
            file[at + 1] = uint8_t(file[at + 1] | 0x3F);
        }
    }
    return file;
}

// A JPEG XL codestream whose size header claims 70000 x 70000, followed by default metadata
// and nothing a picture could be made of.
bytes forge_jxl() {
    bytes out = {0xFF, 0x0A};
    uint64_t bits = 0;
    int used = 0;
    auto put = [&](uint64_t value, int count) {
        bits |= value << used;
        used += count;
    };
    put(0, 1);  // not a small size
    put(3, 2);  // height - 1 in 30 bits
    put(69999, 30);
    put(1, 3);  // aspect ratio 1:1
    put(1, 1);  // all metadata default
    for (int i = 0; i < 8; ++i) out.push_back(uint8_t(bits >> (8 * i)));
    out.resize(64, 0);
    return out;
}

// The first IFD's image width of a little-endian TIFF set to 70000 (as a LONG).
bytes forge_tiff(bytes file) {
    EXPECT_EQ(std::memcmp(file.data(), "II*\0", 4), 0);
    uint32_t ifd = 0;
    std::memcpy(&ifd, &file[4], 4);
    uint16_t count = 0;
    std::memcpy(&count, &file[ifd], 2);
    for (uint16_t i = 0; i < count; ++i) {
        uint8_t* entry = &file[ifd + 2 + 12 * size_t{i}];
        uint16_t tag = 0;
        std::memcpy(&tag, entry, 2);
        if (tag != 256) continue;
        const uint16_t type_long = 4;
        const uint32_t one = 1, width = 70000;
        std::memcpy(entry + 2, &type_long, 2);
        std::memcpy(entry + 4, &one, 4);
        std::memcpy(entry + 8, &width, 4);
        return file;
    }
    ADD_FAILURE() << "no width tag";
    return file;
}

TEST_F(library_formats, truncated_and_forged_files_return_minus_one) {
    const fixture_table table;
    std::vector<fixture_case> cases = table.cases();
    // One lossless HEIC too, for its forged size (the HEIC fixture above is lossy).
    cases.push_back({"lossless.heic",
                     &table.alpha,
                     {"heif-enc", "-L", "-p", "chroma=444", "{in}", "-o", "{out}"},
                     match::lossy});
    for (const fixture_case& c : cases) {
        const bytes file = make_fixture(c);
        ASSERT_GT(file.size(), 64u) << c.name;
        const std::string name = c.name;
        for (size_t keep : {file.size() / 2, file.size() * 9 / 10, size_t{40}}) {
            expect_minus_one("cut_" + name, bytes(file.begin(), file.begin() + long(keep)),
                             name + " cut to " + std::to_string(keep) + " bytes");
        }
        bytes forged;
        const std::string ext = name.substr(name.rfind('.'));
        if (ext == ".webp") forged = forge_webp(file);
        if (ext == ".avif" || ext == ".heic") forged = forge_ispe(file, 70000, c.source->height);
        if (ext == ".jxl") forged = forge_jxl();
        if (ext == ".tif") forged = forge_tiff(file);
        expect_minus_one("forged_" + name, forged, name + " with a forged size");
    }
}

// A file the fuzzer made from heif-enc's output: its primary item is a grid whose own data
// declares a 20020 x 26725 canvas while its size property says 64 x 64 (the picture's bounds
// were checked against the latter). libheif would allocate and fill 1.6 GB of planes for the
// canvas before failing on the first tile.
const char forged_grid_heic[] =
    "\x00\x00\x00\x1c\x66\x74\x79\x70\x68\x65\x69\x63\x00\x00\x00\x00\x6d\x69\x66\x31\x68\x65\x69"
    "\x63"
    "\x6d\x69\x61\x66\x00\x00\x02\xfc\x6d\x65\x74\x61\x00\x00\x00\x00\x00\x00\x00\x21\x68\x64\x6c"
    "\x72"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x70\x69\x63\x74\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00"
    "\x00\x00\x00\x00\x0e\x70\x69\x74\x6d\x00\x00\x00\x00\x00\x02\x00\x00\x00\x18\x69\x64\x61\x74"
    "\x00"
    "\x00\x00\x00\x4e\x34\x68\x65\x69\x66\x33\x42\x6f\x78\x45\x0c\x00\x00\x00\x60\x69\x6c\x6f\x63"
    "\x01"
    "\x00\x00\x00\x44\x40\x00\x04\x00\x01\x00\x00\x00\x11\x00\x00\x00\x20\x00\x01\x00\x00\x00\x00"
    "\x00"
    "\x00\x00\xd1\x00\x02\x00\x01\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x08"
    "\x00"
    "\x03\x00\x00\x00\x00\x00\x00\x03\xf1\x00\x01\x00\x00\x00\x00\x00\x00\x00\x6f\x00\x04\x00\x01"
    "\x00"
    "\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x08\x00\x00\x00\x08\x00\x00\x00\x62\x69\x69\x6e\x66"
    "\x00"
    "\x00\x00\x00\x00\x04\x00\x00\x00\x15\x69\x6e\x66\x65\x02\x00\x00\x01\x00\x01\x00\x00\x68\x76"
    "\x63"
    "\x31\x00\x00\x00\x00\x15\x69\x6e\x66\x65\x02\x00\x00\x00\x00\x02\x00\x00\x67\x72\x69\x64\x00"
    "\x00"
    "\x00\x00\x15\x69\x6e\x66\x45\x02\x00\x00\x01\x00\x03\x00\x00\x68\x76\x63\x31\x00\x00\x00\x00"
    "\x15"
    "\x69\x6e\x66\x65\x02\x00\x00\x00\x00\x04\x00\x00\x67\x72\x69\x64\x00\x00\x00\x01\xb1\x69\x70"
    "\x72"
    "\x70\x00\x00\x01\x84\x69\x70\x63\x6f\x00\x00\x00\x76\x68\x76\x63\x43\x01\x03\x70\x00\x00\x00"
    "\x00"
    "\x00\x00\x00\x00\x68\x61\x76\x69\xfc\xfd\xf8\xf8\x00\x00\x0f\x03\x20\x00\x01\x00\x18\x40\x01"
    "\x0c"
    "\x01\xff\xff\x03\x70\x00\x00\x03\x00\x90\x00\x00\x03\x00\x00\x03\x00\x1e\xba\x02\x40\x21\x00"
    "\x01"
    "\x00\x2a\x42\x01\x01\x03\x70\x00\x00\x03\x00\x90\x00\x00\x03\x00\x00\x03\x00\x1e\xa0\x20\x81"
    "\x05"
    "\x96\xea\xae\x9a\xe6\xe0\x40\x40\xc0\x80\x00\x00\x03\x00\x80\x00\x00\x03\x00\x84\x22\x00\x01"
    "\x00"
    "\x06\x44\x01\xc1\x73\xc1\x89\x00\x00\x00\x14\x69\x73\x70\x65\x00\x00\x00\x00\x00\x00\x00\x40"
    "\x00"
    "\x00\x00\x40\x00\x00\x00\x14\x69\x73\x70\x65\x00\x00\x00\x00\x00\x00\x00\x10\x00\x00\x00\x0c"
    "\x00"
    "\x00\x00\x10\x70\x80\x9f\xc7\x79\x1b\xa0\xd1\x57\x93\x45\xb0\x00\x00\x00\x71\x68\x76\x63\x43"
    "\x01"
    "\x04\x08\x00\x00\x00\x00\x00\x00\x00\x00\x00\x1e\xf0\x00\xfc\xfc\xf8\xf8\x00\x00\x0f\x03\x20"
    "\x00"
    "\x01\x00\x17\x40\x01\x0c\x01\xff\xff\x04\x08\x00\x00\x03\x00\x9f\xf8\x00\x00\x03\x00\x00\x1e"
    "\xba"
    "\x02\x40\x21\x00\x01\x00\x26\x42\x01\x01\x04\x08\x00\x00\x03\x00\x9f\xf8\x00\x00\x03\x00\x00"
    "\x1e"
    "\xc0\x82\x04\x16\x5b\xaa\xba\x6b\x9b\x02\x00\x00\x03\x00\x02\x00\x00\x03\x00\x02\x10\x22\x00"
    "\x01"
    "\x00\x06\x44\x01\xc1\x73\xc1\x89\x00\x00\x00\x14\x69\x73\x70\x65\x00\x00\x00\x00\x00\x00\x00"
    "\x40"
    "\x00\x00\x00\x40\x00\x00\x00\x14\x69\x73\x70\x65\x00\x00\x00\x00\x00\x00\x00\x10\x00\x00\x00"
    "\x0c"
    "\x00\x00\x00\x0e\x70\x69\x78\x69\x00\x00\x00\x00\x01\x08\x00\x00\x00\x27\x61\x75\x78\x43\x00"
    "\x00"
    "\x00\x00\x75\x72\x6e\x3a\x6d\x70\x65\x67\x3a\xfc\xfc\xf8\xf8\x3a\x32\x30\x31\x35\x3a\x61\x75"
    "\x78"
    "\x69\x64\x3a\x31\x00\x00\x00\x00\x25\x69\x70\x6d\x61\x00\x00\x00\x00\x00\x00\x00\x04\x00\x01"
    "\x02"
    "\x81\x02\x00\x02\x02\x03\x84\x00\x03\x02\x85\x06\x00\x04\x03\x07\x88\x89\x00\x00\x00\x36\x69"
    "\x72"
    "\x65\x66\x00\x00\x00\x00\x00\x00\x00\x0e\x64\x69\x6d\x67\x00\x02\x00\x01\x00\x01\x00\x00\x00"
    "\x0e"
    "\x64\x69\x67\x00\x04\x00\x01\x00\x03\x0e\x48\x88\xf6\x29\x80\x9f\xc7\x79\x1b\xa0\xd1\x57\x93"
    "\xb0";

long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(heif_grid, a_canvas_larger_than_the_declared_size_is_refused_before_its_memory_is_taken) {
    const auto* data = reinterpret_cast<const uint8_t*>(forged_grid_heic);
    const long before = peak_rss_kib();
    decoded_picture pic;
    EXPECT_FALSE(decode_library_formats(data, sizeof forged_grid_heic - 1, pic));
    EXPECT_LT(peak_rss_kib() - before, 256 * 1024) << "KiB of new peak memory";
}

// With the shared pixel limit lowered (as the fuzzer does), every new decoder refuses a picture
// over it from its header, before decoding.
TEST_F(library_formats, the_shared_pixel_limit_applies) {
    const fixture_table table;
    const uint64_t saved = decode_pixel_limit;
    decode_pixel_limit = 100;  // every fixture has more pixels
    for (const fixture_case& c : table.cases()) {
        const bytes file = make_fixture(c);
        decoded_picture pic;
        EXPECT_FALSE(decode_library_formats(file.data(), file.size(), pic)) << c.name;
    }
    decode_pixel_limit = saved;
}

// Cameras and phones write HEIC with the generic brand mif1 first and heic only among the
// compatible brands; such a file loads like the one heif-enc writes with heic first.
TEST_F(library_formats, heic_with_a_generic_main_brand_loads) {
    const fixture_table table;
    const fixture_case c{"camera.heic",
                         &table.smooth,
                         {"heif-enc", "-q", "90", "{in}", "-o", "{out}"},
                         match::lossy};
    bytes file = make_fixture(c);
    ASSERT_GT(file.size(), 32u);
    ASSERT_EQ(std::memcmp(&file[4], "ftypheic", 8), 0);
    std::memcpy(&file[8], "mif1", 4);
    const std::string brands(file.begin() + 16, file.begin() + 16 + (file[3] - 16));
    ASSERT_NE(brands.find("heic"), std::string::npos) << "heic is no compatible brand";
    const int32_t h = load(dir.write(c.name, file));
    ASSERT_LT(h, -1);
    compare(c, pixels_32(h));
}

// ---- The older formats are untouched ------------------------------------------------------------

uint32_t to_argb(const uint8_t* p, pixel_order order) {
    if (order == pixel_order::argb_words) {
        return uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
    }
    return uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}

// A JPEG is the telling case: its decoder's output is not the source, so only the same decoder
// gives the same bytes. Each file must load exactly as its own older decoder delivers it.
TEST_F(library_formats, older_formats_load_as_their_own_decoders_deliver_them) {
    const rgba_picture pic = test::gradient_picture(13, 9);
    struct old_case {
        const char* name;
        bytes data;
        bool (*decode)(const uint8_t*, size_t, decoded_picture&);
    };
    const old_case cases[] = {
        {"old.jpg", test::encode_jpeg(pic, 70), decode_general},
        {"old.png", test::encode_png(pic), decode_general},
        {"old.bmp", test::encode_bmp(pic), decode_general},
        {"old.qoi", test::encode_qoi(pic), decode_qoi},
    };
    for (const old_case& c : cases) {
        decoded_picture direct;
        ASSERT_TRUE(c.decode(c.data.data(), c.data.size(), direct)) << c.name;
        std::vector<uint32_t> want;
        for (size_t i = 0; i < size_t{direct.width} * direct.height; ++i) {
            want.push_back(to_argb(direct.rgba + i * 4, direct.order));
        }
        const int32_t h = load(dir.write(c.name, c.data));
        ASSERT_LT(h, -1) << c.name;
        EXPECT_EQ(pixels_32(h), want) << c.name;
    }
}

}  // namespace
}  // namespace orv
