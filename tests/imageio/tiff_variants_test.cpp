// Tests of the TIFF variants libtiff's RGBA reader refuses or gets wrong, each file written here
// (uncompressed, little-endian) with the pixels it must give worked out by hand: 10, 12 and
// 16-bit samples, 16, 32 and 64-bit floating point, planes, tiles, CMYK with alpha, associated
// alpha, the orientation tag and an embedded ICC profile; CCITT G4 and JPEG-coded YCbCr files
// are made from ours by tiffcp.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "imageio/decoded_picture.h"
#include "imageio/fixture_bytes.h"
#include "imageio/image_files.h"
#include "imageio/library_decoders.h"
#include "imageio/tool_runner.h"

namespace orv {
namespace {

using test::bytes;
using test::put16le;
using test::put32le;
using test::read_bytes;
using test::run_tool;

// ---- A small TIFF writer ----------------------------------------------------------------------

struct tiff_spec {
    // The defaults describe a single 8-bit grey pixel, black at zero, unsigned and stored upright,
    // so a case sets only what differs.
    uint32_t width = 1, height = 1;
    uint16_t bits = 8, samples = 1, photometric = 1, planar = 1, format = 1;
    // One value per sample beyond the colour channels: 1 for associated alpha, 2 for unassociated.
    std::vector<uint16_t> extra;
    uint16_t orientation = 1;
    uint32_t tile = 0;  // tile side, or 0 for one strip per plane
    bytes data;         // the strips (one per plane) or tiles, each of the same size
    bytes icc;
};

constexpr uint16_t type_short = 3, type_long = 4, type_undefined = 7;

// One directory entry before it is serialised. raw counts only for type_undefined, values for the
// other types.
struct ifd_entry {
    uint16_t tag, type;
    std::vector<uint32_t> values;  // shorts or longs
    bytes raw;                     // for undefined
};

// Header, directory, the values too long for it, then the pixel data: a file cut anywhere in
// its pixels keeps its directory.
bytes tiff(const tiff_spec& s) {
    // Separate planes multiply the strips or tiles by the sample count; interleaved samples need
    // one set.
    const uint32_t planes = s.planar == 2 ? s.samples : 1;
    uint32_t chunks = planes;
    if (s.tile) {
        // Rounds up in both directions, as edge tiles are stored whole: 20 x 2 with 16-pixel tiles
        // gives 2 * 1 = 2 tiles.
        chunks = ((s.width + s.tile - 1) / s.tile) * ((s.height + s.tile - 1) / s.tile) * planes;
    }
    // The division has to come out even, so data must hold whole strips or tiles, padding
    // included.
    const uint32_t chunk_size = uint32_t(s.data.size()) / chunks;
    // The offsets stay zero until the layout is known. Their number alone fixes the size of the
    // directory, so they can be filled in afterwards without moving anything.
    std::vector<uint32_t> offsets(chunks), sizes(chunks, chunk_size);
    std::vector<ifd_entry> e = {
        {256, type_long, {s.width}, {}},
        {257, type_long, {s.height}, {}},
        {258, type_short, std::vector<uint32_t>(s.samples, s.bits), {}},
        {259, type_short, {1}, {}},
        {262, type_short, {s.photometric}, {}},
        {274, type_short, {s.orientation}, {}},
        {277, type_short, {s.samples}, {}},
        {284, type_short, {s.planar}, {}},
        {339, type_short, std::vector<uint32_t>(s.samples, s.format), {}},
    };
    if (s.tile) {
        e.push_back({322, type_long, {s.tile}, {}});
        e.push_back({323, type_long, {s.tile}, {}});
        e.push_back({324, type_long, offsets, {}});
        e.push_back({325, type_long, sizes, {}});
    } else {
        e.push_back({273, type_long, offsets, {}});
        e.push_back({278, type_long, {s.height}, {}});
        e.push_back({279, type_long, sizes, {}});
    }
    if (!s.extra.empty()) e.push_back({338, type_short, {s.extra.begin(), s.extra.end()}, {}});
    if (!s.icc.empty()) e.push_back({34675, type_undefined, {}, s.icc});
    // TIFF wants the entries in ascending tag order, and the optional ones were appended out of
    // order.
    std::sort(e.begin(), e.end(), [](const auto& a, const auto& b) { return a.tag < b.tag; });

    const auto value_of = [](const ifd_entry& x) {
        if (x.type == type_undefined) return x.raw;
        bytes value;
        for (uint32_t v : x.values) x.type == type_short ? put16le(value, v) : put32le(value, v);
        return value;
    };
    // The directory is a 2-byte count, 12 bytes per entry and a 4-byte link to the next directory.
    // An 8-bit RGB strip has 12 entries, so values_at is 8 + 2 + 144 + 4 = 158.
    const uint32_t ifd_at = 8, values_at = ifd_at + 2 + uint32_t(e.size()) * 12 + 4;
    uint32_t values_size = 0;
    for (const ifd_entry& x : e) {
        const size_t n = value_of(x).size();
        // Values of up to 4 bytes sit in the entry itself. Longer ones go behind the directory,
        // padded to an even length because TIFF offsets must be even. This sum must match what the
        // writing loop appends to after, or the pixel offsets would be off.
        if (n > 4) values_size += uint32_t(n + (n & 1));
    }
    const uint32_t data_at = values_at + values_size;
    for (ifd_entry& x : e) {
        // Tags 273 and 324 are the strip and tile offsets. For the 8-bit RGB strip, two 6-byte
        // values (tags 258 and 339) put the data at 158 + 12 = 170.
        if (x.tag == 273 || x.tag == 324) {
            for (uint32_t i = 0; i < chunks; ++i) x.values[i] = data_at + i * chunk_size;
        }
    }
    bytes f = {'I', 'I', 42, 0};
    put32le(f, ifd_at);
    put16le(f, uint32_t(e.size()));
    bytes after;
    for (const ifd_entry& x : e) {
        bytes value = value_of(x);
        put16le(f, x.tag);
        put16le(f, x.type);
        // The count is in values, not bytes, except for undefined data, where the two are the
        // same.
        put32le(f, x.type == type_undefined ? uint32_t(value.size()) : uint32_t(x.values.size()));
        if (value.size() <= 4) {
            // A short value is left-justified in the 4-byte field, which in little-endian order
            // means zeros after it.
            value.resize(4, 0);
            f.insert(f.end(), value.begin(), value.end());
        } else {
            put32le(f, values_at + uint32_t(after.size()));
            after.insert(after.end(), value.begin(), value.end());
            if (after.size() & 1) after.push_back(0);
        }
    }
    // A zero link marks this as the last directory.
    put32le(f, 0);
    f.insert(f.end(), after.begin(), after.end());
    f.insert(f.end(), s.data.begin(), s.data.end());
    return f;
}

bytes le16(std::initializer_list<uint32_t> v) {
    bytes b;
    for (uint32_t x : v) put16le(b, x);
    return b;
}
template <class T>
bytes raw_of(std::initializer_list<T> v) {
    // Copies the host's own byte order, which matches the "II" header only on a little-endian
    // machine.
    bytes b(v.size() * sizeof(T));
    std::memcpy(b.data(), std::data(v), b.size());
    return b;
}

// ---- Cases ------------------------------------------------------------------------------------

struct tiff_case {
    const char* name;
    tiff_spec spec;
    // The size of the decoded picture, after the orientation is applied; spec holds the stored
    // size.
    uint32_t width, height;
    std::vector<uint32_t> expected;  // 0xAARRGGBB, rows from the top
};

std::vector<tiff_case> cases() {
    std::vector<tiff_case> c;
    {  // 12-bit grey, packed from the most significant bit: 4095 and 2048 of 4095
        tiff_spec s;
        s.width = 2;
        s.bits = 12;
        // The samples are 0xFFF and 0x800; 2048 / 4095 * 255 = 127.5 and a little, which rounds to
        // 128 (0x80).
        s.data = {0xFF, 0xF8, 0x00};
        c.push_back({"grey_12bit", s, 2, 1, {0xFFFFFFFF, 0xFF808080}});
    }
    {  // 10-bit RGB: 1023, 512, 0
        tiff_spec s;
        s.bits = 10;
        s.samples = 3;
        s.photometric = 2;
        // Three 10-bit samples take 30 bits, and two zero bits fill the last byte.
        s.data = {0xFF, 0xE0, 0x00, 0x00};
        c.push_back({"rgb_10bit", s, 1, 1, {0xFFFF8000}});
    }
    {  // 16-bit RGB in planes: red, green and blue planes of two pixels
        tiff_spec s;
        s.width = 2;
        s.bits = 16;
        s.samples = 3;
        s.photometric = 2;
        s.planar = 2;
        // Two values each of red, green and blue. 0x1919, 32896 and 257 are 25, 128 and 1 times
        // 257, so they reduce to 8 bits exactly.
        s.data = le16({65535, 0, 0x1919, 32896, 257, 65535});
        c.push_back({"rgb_16bit_planar", s, 2, 1, {0xFFFF1901, 0xFF0080FF}});
    }
    {  // 32-bit floating point RGB: 0.5, above 1, below 0
        tiff_spec s;
        s.bits = 32;
        s.samples = 3;
        s.photometric = 2;
        s.format = 3;
        // 0.5 * 255 = 127.5 rounds up to 0x80; the other two are clamped to 255 and 0.
        s.data = raw_of<float>({0.5f, 1.5f, -1.0f});
        c.push_back({"rgb_float32", s, 1, 1, {0xFF80FF00}});
    }
    {  // 16-bit floating point grey 0.5 and 64-bit 0.25
        tiff_spec s;
        s.bits = 16;
        s.format = 3;
        // 0x3800 is 0.5 as a half float: exponent field 14, less the bias of 15, gives 2 to the
        // power -1.
        s.data = le16({0x3800});
        c.push_back({"grey_float16", s, 1, 1, {0xFF808080}});
        tiff_spec d;
        d.bits = 64;
        d.format = 3;
        d.data = raw_of<double>({0.25});
        c.push_back({"grey_float64", d, 1, 1, {0xFF404040}});
    }
    {  // CMYK with unassociated alpha: cyan ink half transparent, then half black
        tiff_spec s;
        s.width = 2;
        s.samples = 5;
        s.photometric = 5;
        s.extra = {2};
        // Each pixel is C, M, Y, K, alpha. Black ink of 128 leaves 255 - 128 = 127 (0x7F) in each
        // colour.
        s.data = {255, 0, 0, 0, 128, 0, 0, 0, 128, 255};
        c.push_back({"cmyk_alpha", s, 2, 1, {0x8000FFFF, 0xFF7F7F7F}});
    }
    {  // grey with associated (premultiplied) alpha in planes
        tiff_spec s;
        s.width = 2;
        s.samples = 2;
        s.planar = 2;
        s.extra = {1};
        // The grey plane comes first, then the alpha plane. The expected pixels are
        // unpremultiplied: 64 / 128 * 255 = 127.5 gives 0x80, while 200 under full alpha stays
        // 0xC8.
        s.data = {64, 200, 128, 255};
        c.push_back({"grey_associated_alpha_planar", s, 2, 1, {0x80808080, 0xFFC8C8C8}});
    }
    {  // 1-bit min-is-white
        tiff_spec s;
        s.width = 3;
        s.bits = 1;
        s.photometric = 0;
        s.data = {0b01000000};
        c.push_back({"bilevel_min_is_white", s, 3, 1, {0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF}});
    }
    {  // orientation 6: the stored rows are the upright picture's columns from the right
        tiff_spec s;
        s.width = 2;
        s.height = 2;
        s.orientation = 6;
        s.data = {10, 20, 30, 40};  // A B / C D
        // The first stored row, A B, becomes the right-hand column, so the upright picture reads C
        // A / D B, that is 30 10 / 40 20.
        c.push_back({"orientation_6", s, 2, 2, {0xFF1E1E1E, 0xFF0A0A0A, 0xFF282828, 0xFF141414}});
    }
    {  // 20 x 2 grey in 16 x 16 tiles
        tiff_spec s;
        s.width = 20;
        s.height = 2;
        s.tile = 16;
        // Two tiles of 256 bytes; whatever lies outside the 20 x 2 picture stays zero as padding.
        // Pixel (17, 1) lands at 256 + 16 + 1 = 273 with the value 171.
        bytes tiles(2 * 256, 0);
        for (uint32_t y = 0; y < 2; ++y) {
            for (uint32_t x = 0; x < 20; ++x)
                tiles[(x / 16) * 256 + y * 16 + x % 16] = uint8_t(x * 10 + y);
        }
        s.data = tiles;
        std::vector<uint32_t> want;
        for (uint32_t y = 0; y < 2; ++y) {
            for (uint32_t x = 0; x < 20; ++x)
                want.push_back(0xFF000000u | (x * 10 + y) * 0x010101u);
        }
        c.push_back({"grey_tiled", s, 20, 2, want});
    }
    return c;
}

// Brings both byte orders to the 0xAARRGGBB form of the expected values: argb_words lie in memory
// as B, G, R, A, the other order as R, G, B, A. i counts pixels row by row, without padding
// between rows.
uint32_t argb_at(const decoded_picture& pic, size_t i) {
    const uint8_t* p = pic.rgba + i * 4;
    if (pic.order == pixel_order::argb_words) {
        return uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | p[1] << 8 | p[0];
    }
    return uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | p[1] << 8 | p[2];
}

class tiff_variants : public ::testing::TestWithParam<tiff_case> {};

TEST_P(tiff_variants, decode_to_the_expected_pixels) {
    const tiff_case& c = GetParam();
    const bytes file = tiff(c.spec);
    decoded_picture pic;
    ASSERT_TRUE(decode_tiff(file.data(), file.size(), pic));
    ASSERT_EQ(pic.width, c.width);
    ASSERT_EQ(pic.height, c.height);
    for (size_t i = 0; i < c.expected.size(); ++i) {
        EXPECT_EQ(argb_at(pic, i), c.expected[i]) << "pixel " << i;
    }
    // The same file cut short in its pixel data is refused.
    bytes cut = file;
    // The pixels are the last thing in the file, so removing half of them, rounded up, leaves the
    // directory whole. Even the one-byte cases lose a byte.
    cut.resize(file.size() - (c.spec.data.size() + 1) / 2);
    decoded_picture none;
    EXPECT_FALSE(decode_tiff(cut.data(), cut.size(), none));
}

// The case name becomes part of the test's name, so it must be unique and consist of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(layouts, tiff_variants, ::testing::ValuesIn(cases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(tiff_profile, embedded_profile_is_converted_to_srgb) {
    tiff_spec s;
    s.samples = 3;
    s.photometric = 2;
    s.data = {255, 0, 0};
    s.icc = test::channel_turning_profile();
    const bytes file = tiff(s);
    decoded_picture pic;
    ASSERT_TRUE(decode_tiff(file.data(), file.size(), pic));
    // Stored pure red has to come out as green, which shows that the profile was applied; ignoring
    // it would leave the pixel red. One step of rounding is allowed per channel.
    const uint32_t px = argb_at(pic, 0);
    EXPECT_LE(px >> 16 & 255, 1u);
    EXPECT_GE(px >> 8 & 255, 254u);
    EXPECT_LE(px & 255, 1u);
}

// ---- Files made by tiffcp ---------------------------------------------------------------------

TEST(tiff_coded, ccitt_g4_bilevel_is_exact) {
    test::temp_dir dir;
    tiff_spec s;
    s.width = 16;
    s.height = 4;
    s.bits = 1;
    s.photometric = 0;
    // Two bytes per row, so the rows follow each other without padding bits and a pixel's index is
    // also its bit index.
    s.data = {0xF0, 0x0F, 0x00, 0x00, 0xAA, 0x55, 0xFF, 0xFF};
    const std::string in = dir.write("plain.tif", tiff(s)), out = dir.path() + "/g4.tif";
    ASSERT_EQ(run_tool({"tiffcp", "-c", "g4", in, out}), 0);
    const bytes file = read_bytes(out);
    decoded_picture pic;
    ASSERT_TRUE(decode_tiff(file.data(), file.size(), pic));
    ASSERT_EQ(pic.width, 16u);
    ASSERT_EQ(pic.height, 4u);
    for (uint32_t i = 0; i < 64; ++i) {
        // The first pixel is the highest bit, and with photometric 0 a set bit is black. Pixel 4
        // reads bit 3 of 0xF0, which is 0, so it is white. G4 is lossless, hence the exact
        // comparison.
        const bool ink = s.data[i / 8] >> (7 - i % 8) & 1;
        EXPECT_EQ(argb_at(pic, i), ink ? 0xFF000000u : 0xFFFFFFFFu) << i;
    }
}

TEST(tiff_coded, jpeg_ycbcr_is_close_to_its_source) {
    test::temp_dir dir;
    tiff_spec s;
    s.width = 32;
    s.height = 16;
    s.samples = 3;
    s.photometric = 2;
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 32; ++x) {
            // Gentle ramps, red from 40 to 164 and green from 60 to 150 over constant blue, lose
            // little in JPEG coding.
            s.data.insert(s.data.end(), {uint8_t(40 + x * 4), uint8_t(60 + y * 6), uint8_t(150)});
        }
    }
    const std::string in = dir.write("rgb.tif", tiff(s)), out = dir.path() + "/ycbcr.tif";
    ASSERT_EQ(run_tool({"tiffcp", "-c", "jpeg:90", "-r", "16", in, out}), 0);
    const bytes file = read_bytes(out);
    decoded_picture pic;
    ASSERT_TRUE(decode_tiff(file.data(), file.size(), pic));
    ASSERT_EQ(pic.width, 32u);
    ASSERT_EQ(pic.height, 16u);
    int worst = 0;
    for (uint32_t i = 0; i < 32 * 16; ++i) {
        const uint32_t px = argb_at(pic, i);
        for (int ch = 0; ch < 3; ++ch) {
            // Channels 0, 1 and 2 are red, green and blue, taken from px with shifts of 16, 8 and
            // 0.
            const int got = int(px >> (16 - 8 * ch) & 255), want = s.data[i * 3 + ch];
            worst = std::max(worst, std::abs(got - want));
        }
    }
    // JPEG is lossy, so the largest error of a single channel is bounded instead of comparing
    // exactly; swapped channels or unconverted YCbCr would exceed it.
    EXPECT_LE(worst, 12);
}

}  // namespace
}  // namespace orv
