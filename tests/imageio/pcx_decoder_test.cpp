// Tests of our PCX decoder: every supported bit depth and plane layout against pictures written
// by the test's own PCX writer, runs that cross scan lines, and malformed headers and streams.
#include "imageio/pcx_decoder.h"

#include <gtest/gtest.h>

#include "imageio/image_files.h"

namespace orv {
namespace {

using test::bytes;
using test::pcx_layout;

// Each row of this table is turned by make_layout into the writer's settings, from which
// make_values draws the pixel values. encode_pcx makes a file from both, and expected_rgba works
// out from the same two what decode_pcx must return, so the expectation never comes from the
// decoder.
struct layout_case {
    const char* name;
    uint32_t bits, planes, width, height, pad;
};

pcx_layout make_layout(const layout_case& c) {
    pcx_layout s;
    s.width = c.width;
    s.height = c.height;
    s.bits = c.bits;
    s.planes = c.planes;
    s.pad_bytes = c.pad;
    // The two palettes follow different formulas, so a lookup in the wrong one gives wrong
    // colours: header entry 0 is 1, 6, 11 and trailer entry 0 is 250, 249, 248. The trailer
    // formula wraps after 250 bytes, so byte 251 is 255.
    for (size_t i = 0; i < s.header_palette.size(); ++i) s.header_palette[i] = uint8_t(i * 5 + 1);
    for (size_t i = 0; i < s.trailer_palette.size(); ++i) s.trailer_palette[i] = uint8_t(250 - i);
    s.with_trailer = c.bits == 8 && c.planes == 1;
    return s;
}

bool true_colour(const pcx_layout& s) {
    return s.bits == 8 && s.planes >= 3;
}

// True colour yields one sample per plane, interleaved pixel by pixel. Other layouts yield one
// palette index per pixel, however many planes the file spreads its bits over. expected_rgba
// depends on this order.
bytes make_values(const pcx_layout& s) {
    const size_t n = size_t{s.width} * s.height;
    bytes v;
    if (true_colour(s)) {
        for (size_t i = 0; i < n * s.planes; ++i) v.push_back(uint8_t(i * 29 + 3));
        return v;
    }
    // Indexes stay below the number of colours the bits can hold: one bit in four planes gives 1
    // << 4 = 16.
    const uint32_t colours = 1u << (s.bits * s.planes);
    for (uint32_t y = 0; y < s.height; ++y) {
        for (uint32_t x = 0; x < s.width; ++x) {
            // Runs of equal values in the first row exercise the RLE runs.
            v.push_back(uint8_t(y == 0 ? x / 4 % colours : (x * 3 + y * 5) % colours));
        }
    }
    return v;
}

// The R, G, B, A bytes the file stands for, from the writer's values and palettes.
bytes expected_rgba(const pcx_layout& s, const bytes& values) {
    bytes out;
    const size_t n = size_t{s.width} * s.height;
    for (size_t i = 0; i < n; ++i) {
        if (true_colour(s)) {
            const uint8_t* p = &values[i * s.planes];
            out.insert(out.end(), {p[0], p[1], p[2], s.planes == 4 ? p[3] : uint8_t(255)});
        } else if (s.bits * s.planes == 1) {
            // One-bit pictures ignore the header palette, although make_layout fills it: 0 is
            // black and 1 is white.
            const uint8_t level = values[i] ? 255 : 0;
            out.insert(out.end(), {level, level, level, 255});
        } else {
            // An index selects three consecutive bytes, so index 15 takes bytes 45 to 47.
            const uint8_t* pal = s.with_trailer ? &s.trailer_palette[values[i] * 3]
                                                : &s.header_palette[values[i] * 3];
            out.insert(out.end(), {pal[0], pal[1], pal[2], 255});
        }
    }
    return out;
}

class pcx_layout_test : public ::testing::TestWithParam<layout_case> {};

TEST_P(pcx_layout_test, decodes_every_pixel) {
    const pcx_layout s = make_layout(GetParam());
    const bytes values = make_values(s);
    const bytes file = test::encode_pcx(s, values);
    ASSERT_TRUE(looks_like_pcx(file.data(), file.size()));
    decoded_picture pic;
    ASSERT_TRUE(decode_pcx(file.data(), file.size(), pic));
    ASSERT_EQ(pic.width, s.width);
    ASSERT_EQ(pic.height, s.height);
    // Comparing whole vectors checks the alpha bytes and the buffer length as well.
    EXPECT_EQ(bytes(pic.rgba, pic.rgba + pic.byte_size()), expected_rgba(s, values));
}

// Odd widths leave the last byte of a packed row partly used: 13 mono pixels fill one byte and
// five bits of the next. The names become test name suffixes, so they must be unique and hold no
// spaces.
INSTANTIATE_TEST_SUITE_P(layouts, pcx_layout_test,
                         ::testing::Values(layout_case{"mono", 1, 1, 13, 3, 0},
                                           layout_case{"four_colour_planar", 1, 2, 9, 2, 0},
                                           layout_case{"ega_planar", 1, 4, 11, 3, 2},
                                           layout_case{"cga_packed", 2, 1, 7, 2, 0},
                                           layout_case{"sixteen_packed", 4, 1, 9, 3, 0},
                                           layout_case{"palette_256", 8, 1, 10, 4, 4},
                                           layout_case{"rgb", 8, 3, 5, 3, 0},
                                           layout_case{"rgba", 8, 4, 5, 3, 2}),
                         [](const auto& p) { return std::string(p.param.name); });

// Bytes 4 to 7, the minimum corner, stay zero, so the maximum corner is the size less one, low
// byte first. Width and height must be at least 1, since 0 would wrap to 65535.
bytes header_only(uint32_t width, uint32_t height, uint32_t bits, uint32_t planes,
                  uint32_t bytes_per_line) {
    bytes f(128, 0);
    f[0] = 10;
    f[1] = 5;
    f[2] = 1;
    f[3] = uint8_t(bits);
    f[8] = uint8_t(width - 1);
    f[9] = uint8_t((width - 1) >> 8);
    f[10] = uint8_t(height - 1);
    f[11] = uint8_t((height - 1) >> 8);
    f[65] = uint8_t(planes);
    f[66] = uint8_t(bytes_per_line);
    f[67] = uint8_t(bytes_per_line >> 8);
    return f;
}

TEST(pcx_decoder, run_may_cross_the_end_of_a_scan_line) {
    bytes f = header_only(4, 2, 8, 1, 4);
    // The top two bits of 0xC8 mark a run and the low six give its length, 8, which is 4 x 2
    // pixels.
    f.insert(f.end(), {0xC8, 200});  // one run of eight bytes fills both lines
    decoded_picture pic;
    ASSERT_TRUE(decode_pcx(f.data(), f.size(), pic));
    // No trailer palette: the index shows as a grey level.
    for (size_t i = 0; i < pic.byte_size(); i += 4) {
        EXPECT_EQ(pic.rgba[i], 200);
        EXPECT_EQ(pic.rgba[i + 3], 255);
    }
}

TEST(pcx_decoder, refuses_malformed_files) {
    const pcx_layout s = make_layout({"", 8, 1, 10, 4, 0});
    const bytes good = test::encode_pcx(s, make_values(s));
    struct broken {
        const char* what;
        bytes file;
    };
    std::vector<broken> cases;
    // Each case changes a fresh copy of the good file, so a refusal can be traced to that one
    // change.
    auto mutated = [&](const char* what, auto change) {
        bytes f = good;
        change(f);
        cases.push_back({what, f});
    };
    // Twelve bytes cannot hold the picture: in its last three rows no two neighbouring values are
    // equal, so those 30 pixels form no runs.
    mutated("stream cut in the middle", [](bytes& f) { f.resize(128 + 12); });
    mutated("header only", [](bytes& f) { f.resize(128); });
    mutated("run without its value", [](bytes& f) {
        f.resize(128);
        f.push_back(0xC5);
    });
    mutated("x_max before x_min", [](bytes& f) { f[4] = 20; });
    mutated("y_max before y_min", [](bytes& f) { f[6] = 20; });
    mutated("line shorter than the row", [](bytes& f) { f[66] = 4; });
    mutated("no planes", [](bytes& f) { f[65] = 0; });
    mutated("two 8-bit planes", [](bytes& f) { f[65] = 2; });
    mutated("five planes", [](bytes& f) { f[65] = 5; });
    mutated("4 bits in 4 planes", [](bytes& f) { f[3] = 4, f[65] = 4; });
    // The 64 bytes form 32 runs of 63, or 2016 pixels, against more than four thousand million
    // announced.
    cases.push_back({"giant header, tiny data", [] {
                         bytes f = header_only(65535, 65535, 8, 1, 65535);
                         f.insert(f.end(), 64, 0xFF);
                         return f;
                     }()});
    for (const broken& c : cases) {
        decoded_picture pic;
        EXPECT_FALSE(decode_pcx(c.file.data(), c.file.size(), pic)) << c.what;
        // A failed decode must also leave the picture empty, not half filled.
        EXPECT_FALSE(pic) << c.what;
    }
}

TEST(pcx_decoder, header_test_needs_the_marker_bytes_and_128_bytes) {
    const bytes good = header_only(2, 2, 4, 1, 2);
    EXPECT_TRUE(looks_like_pcx(good.data(), good.size()));
    EXPECT_FALSE(looks_like_pcx(good.data(), 127));
    // The first pair spells out its type so that the plain braces after it can convert. Depths 3
    // and 16 lie on either side of accepted ones.
    for (auto [offset, value] : {std::pair{0, 11}, {2, 0}, {3, 3}, {3, 16}}) {
        bytes f = good;
        f[size_t(offset)] = uint8_t(value);
        EXPECT_FALSE(looks_like_pcx(f.data(), f.size())) << offset << " " << value;
    }
}

}  // namespace
}  // namespace orv
