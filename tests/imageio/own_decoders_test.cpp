// Tests of our own BMP, PNM and TGA decoders through the general decoder stage, each variant as a
// few hand-made bytes with the pixels it must give worked out by hand: header versions, bit
// fields, palettes, run-length codings, orientations, sample depths. Truncated and malformed
// files must be refused.
#include "imageio/own_decoders.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/control_words.h"
#include "graphics/image_store.h"
#include "imageio/decoders.h"
#include "imageio/fixture_bytes.h"
#include "imageio/image_files.h"
#include "imageio/image_loading.h"

namespace orv {
namespace {

using test::bytes;
using test::put16le;
using test::put32le;

// Expected pixels as 0xAARRGGBB words, row by row from the top.
using pixels = std::vector<uint32_t>;

struct decoder_case {
    const char* name;
    bytes file;
    uint32_t width, height;
    pixels expected;
};

bytes text(const std::string& s) {
    return bytes(s.begin(), s.end());
}
bytes operator+(bytes a, const bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// ---- BMP --------------------------------------------------------------------------------------

struct bmp_spec {
    uint32_t header = 40;           // 12 (OS/2 1.x), 16-64 (OS/2 2.x, INFO, V2, V3), 108, 124
    int32_t width = 0, height = 0;  // negative height: rows top to bottom
    uint32_t bits = 8, compression = 0;
    uint32_t masks[4] = {};    // written in the header from V2 on
    bytes masks_after_header;  // INFO with bit fields
    bytes palette;             // entries as the header version wants them
    uint32_t colours_used = 0;
    bytes pixels;
};

bytes bmp(const bmp_spec& s) {
    bytes h;
    if (s.header == 12) {
        put16le(h, uint32_t(s.width));
        put16le(h, uint32_t(s.height));
        put16le(h, 1);
        put16le(h, s.bits);
    } else {
        put32le(h, uint32_t(s.width));
        put32le(h, uint32_t(s.height));
        put16le(h, 1);
        put16le(h, s.bits);
        put32le(h, s.compression);
        put32le(h, uint32_t(s.pixels.size()));
        put32le(h, 2835);
        put32le(h, 2835);
        put32le(h, s.colours_used);
        put32le(h, 0);
        if (s.header >= 52 && s.header != 64) {
            for (uint32_t m : s.masks) put32le(h, m);
        }
    }
    h.resize(s.header - 4, 0);
    bytes body;
    put32le(body, s.header);
    body = body + h + s.masks_after_header + s.palette;
    const uint32_t offset = 14 + uint32_t(body.size());
    bytes file = text("BM");
    put32le(file, offset + uint32_t(s.pixels.size()));
    put32le(file, 0);
    put32le(file, offset);
    return file + body + s.pixels;
}

// B, G, R, reserved entries (3 bytes each for OS/2 1.x).
bytes bgr_palette(std::initializer_list<uint32_t> rgb, bool three_bytes = false) {
    bytes p;
    for (uint32_t c : rgb) {
        p.push_back(uint8_t(c));
        p.push_back(uint8_t(c >> 8));
        p.push_back(uint8_t(c >> 16));
        if (!three_bytes) p.push_back(0);
    }
    return p;
}

constexpr uint32_t red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF, white = 0xFFFFFFFF,
                   black = 0xFF000000;

std::vector<decoder_case> bmp_cases() {
    std::vector<decoder_case> c;
    {  // OS/2 1.x header, 1 bit, 3-byte palette, bottom-up rows padded to 4 bytes
        bmp_spec s;
        s.header = 12;
        s.width = 3;
        s.height = 2;
        s.bits = 1;
        s.palette = bgr_palette({0x102030, 0xA0B0C0}, true);
        s.pixels = {0b10100000, 0, 0, 0, 0b01000000, 0, 0, 0};  // bottom row first
        c.push_back({"os2_core_1bit",
                     bmp(s),
                     3,
                     2,
                     {0xFF102030, 0xFFA0B0C0, 0xFF102030, 0xFFA0B0C0, 0xFF102030, 0xFFA0B0C0}});
    }
    {  // INFO, 2 bits, top-down (negative height)
        bmp_spec s;
        s.width = 5;
        s.height = -1;
        s.bits = 2;
        s.palette = bgr_palette({0x000000, 0xFF0000, 0x00FF00, 0x0000FF});
        s.pixels = {0b00011011, 0b01000000, 0, 0};
        c.push_back({"info_2bit_top_down", bmp(s), 5, 1, {black, red, green, blue, red}});
    }
    {  // OS/2 2.x header of 16 bytes, 8 bits, 4-byte palette; an index beyond it is grey
        bmp_spec s;
        s.header = 16;
        s.width = 2;
        s.height = 1;
        s.palette = bgr_palette({0x123456});
        s.colours_used = 1;
        s.pixels = {0, 77, 0, 0};
        c.push_back({"os2_v2_8bit_missing_entry", bmp(s), 2, 1, {0xFF123456, 0xFF4D4D4D}});
    }
    {  // RLE8: a run past the row's end is cut there, end of line, a literal of odd length
       // (padded), a delta up one row, a run, end of picture; pixels the coding skips keep
       // entry 0
        bmp_spec s;
        s.width = 4;
        s.height = 3;
        s.compression = 1;
        s.palette = bgr_palette({0x000010, 0xFF0000, 0x00FF00, 0x0000FF});
        s.colours_used = 4;
        s.pixels = {5, 1, 0, 0, 0, 3, 2, 3, 2, 0, 0, 2, 0, 1, 1, 3, 0, 1};
        const uint32_t e0 = 0xFF000010;
        c.push_back(
            {"rle8", bmp(s), 4, 3, {e0, e0, e0, blue, green, blue, green, e0, red, red, red, red}});
    }
    {  // RLE4: a run alternates two colours, a literal of three nibbles is padded to a word
        bmp_spec s;
        s.width = 5;
        s.height = 1;
        s.bits = 4;
        s.compression = 2;
        s.palette = bgr_palette({0x000000, 0xFF0000, 0x00FF00, 0x0000FF});
        s.colours_used = 4;
        s.pixels = {2, 0x12, 0, 3, 0x31, 0x20, 0, 1};
        c.push_back({"rle4", bmp(s), 5, 1, {red, green, blue, red, green}});
    }
    {  // OS/2 2.x header of 64 bytes, RLE24: run, then literal B, G, R triples
        bmp_spec s;
        s.header = 64;
        s.width = 4;
        s.height = 1;
        s.bits = 24;
        s.compression = 4;
        s.pixels = {2, 0x30, 0x20, 0x10, 0, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 1};
        c.push_back({"os2_rle24", bmp(s), 4, 1, {0xFF102030, 0xFF102030, 0xFF030201, 0xFF060504}});
    }
    {  // V3 header, 16-bit A1 R5 G5 B5 bit fields: 5-bit levels round to nearest (3 -> 25)
        bmp_spec s;
        s.header = 56;
        s.width = 2;
        s.height = 1;
        s.bits = 16;
        s.compression = 3;
        s.masks[0] = 0x7C00;
        s.masks[1] = 0x03E0;
        s.masks[2] = 0x001F;
        s.masks[3] = 0x8000;
        bytes px;
        put16le(px, 0x8000 | 31 << 10 | 3 << 5 | 1);
        put16le(px, 0x0000 | 16 << 10);
        s.pixels = px;
        c.push_back({"v3_a1r5g5b5", bmp(s), 2, 1, {0xFFFF1908, 0x00840000}});
    }
    {  // INFO with bit fields after the header: 5-6-5
        bmp_spec s;
        s.width = 2;
        s.height = 1;
        s.bits = 16;
        s.compression = 3;
        put32le(s.masks_after_header, 0xF800);
        put32le(s.masks_after_header, 0x07E0);
        put32le(s.masks_after_header, 0x001F);
        bytes px;
        put16le(px, 31 << 11 | 1 << 5 | 0);
        put16le(px, 0 << 11 | 63 << 5 | 15);
        s.pixels = px;
        c.push_back({"info_bitfields_565", bmp(s), 2, 1, {0xFFFF0400, 0xFF00FF7B}});
    }
    {  // V4, 32-bit fields with alpha in an unusual order, 4-bit alpha
        bmp_spec s;
        s.header = 108;
        s.width = 1;
        s.height = 1;
        s.bits = 32;
        s.compression = 3;
        s.masks[0] = 0x000000FF;
        s.masks[1] = 0x0000FF00;
        s.masks[2] = 0x00FF0000;
        s.masks[3] = 0xF0000000;
        s.pixels = {0x11, 0x22, 0x33, 0x50};
        c.push_back({"v4_32bit_fields_alpha", bmp(s), 1, 1, {0x55112233}});
    }
    {  // V5, 24 bits, top-down, rows padded
        bmp_spec s;
        s.header = 124;
        s.width = 1;
        s.height = -2;
        s.bits = 24;
        s.pixels = {1, 2, 3, 0, 4, 5, 6, 0};
        c.push_back({"v5_24bit_top_down", bmp(s), 1, 2, {0xFF030201, 0xFF060504}});
    }
    {  // INFO, 32 bits without fields: the fourth byte is not alpha
        bmp_spec s;
        s.width = 1;
        s.height = 1;
        s.bits = 32;
        s.pixels = {1, 2, 3, 0};
        c.push_back({"info_32bit_x8", bmp(s), 1, 1, {0xFF030201}});
    }
    return c;
}

// ---- PNM --------------------------------------------------------------------------------------

std::vector<decoder_case> pnm_cases() {
    std::vector<decoder_case> c;
    c.push_back({"p1_digits_without_spaces",
                 text("P1\n# comment\n3 2\n010\n1 0 1\n"),
                 3,
                 2,
                 {white, black, white, black, white, black}});
    c.push_back({"p2_maxval_15", text("P2 2 1 15\n0 7\n"), 2, 1, {black, 0xFF777777}});
    c.push_back({"p3_values_clamped",
                 text("P3\n2 1\n100\n100 50 0  0 0 250\n"),
                 2,
                 1,
                 {0xFFFF8000, 0xFF0000FF}});
    // Raw bitmap: rows of whole bytes, 1 is black.
    c.push_back({"p4_row_padding",
                 text("P4\n10 2\n") + bytes{0b10000000, 0b01000000, 0xFF, 0xC0},
                 10,
                 2,
                 {black, white, white, white, white, white, white, white, white, black,
                  black, black, black, black, black, black, black, black, black, black}});
    // 16-bit grey 25 x 257 is grey 25, not green.
    c.push_back({"p5_16bit",
                 text("P5 2 1 65535\n") + bytes{0x19, 0x19, 0xFF, 0xFF},
                 2,
                 1,
                 {0xFF191919, white}});
    c.push_back({"p6_maxval_1000",
                 text("P6 1 1 1000\n") + bytes{0x03, 0xE8, 0x01, 0xF4, 0x00, 0x02},
                 1,
                 1,
                 {0xFFFF8001}});
    c.push_back({"p7_grey_alpha",
                 text("P7\nWIDTH 2\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\n"
                      "ENDHDR\n") +
                     bytes{10, 20, 30, 255},
                 2,
                 1,
                 {0x140A0A0A, 0xFF1E1E1E}});
    c.push_back({"p7_rgb_alpha",
                 text("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 15\nTUPLTYPE RGB_ALPHA\nENDHDR\n") +
                     bytes{15, 0, 5, 3},
                 1,
                 1,
                 {0x33FF0055}});
    return c;
}

// ---- TGA --------------------------------------------------------------------------------------

struct tga_spec {
    uint32_t map_type = 0, type = 2;
    uint32_t map_first = 0, map_length = 0, map_bits = 0;
    uint32_t width = 1, height = 1, bits = 24, descriptor = 0;
    bytes id, map, pixels;
    int attributes_type = -1;   // the extension area's; -1: no extension area
    uint32_t extension_at = 0;  // where the footer says the area is; 0: where it is written
};

bytes tga(const tga_spec& s) {
    bytes f = {uint8_t(s.id.size()), uint8_t(s.map_type), uint8_t(s.type)};
    put16le(f, s.map_first);
    put16le(f, s.map_length);
    f.push_back(uint8_t(s.map_bits));
    put32le(f, 0);
    put16le(f, s.width);
    put16le(f, s.height);
    f.push_back(uint8_t(s.bits));
    f.push_back(uint8_t(s.descriptor));
    f = f + s.id + s.map + s.pixels;
    if (s.attributes_type < 0) return f;
    // The extension area's fixed part (its size first, the attributes type last), then the
    // footer: the area's offset, no developer area, the signature with its zero.
    const auto at = uint32_t(f.size());
    bytes extension(495, 0);
    extension[0] = 495 & 0xFF;
    extension[1] = 495 >> 8;
    extension[494] = uint8_t(s.attributes_type);
    f = f + extension;
    put32le(f, s.extension_at ? s.extension_at : at);
    put32le(f, 0);
    const bytes signature = text("TRUEVISION-XFILE.");
    return f + signature + bytes{0};
}

// A one-pixel true-colour or grey picture for the attribute-bit rules: its depth, descriptor
// (attribute-bit count), bytes and attributes type.
bytes tga_pixel(uint32_t type, uint32_t bits, uint32_t descriptor, bytes pixel, int attributes_type,
                uint32_t extension_at = 0) {
    tga_spec s;
    s.type = type;
    s.bits = bits;
    s.descriptor = descriptor;
    s.pixels = std::move(pixel);
    s.attributes_type = attributes_type;
    s.extension_at = extension_at;
    return tga(s);
}

// The attribute bits are alpha only where the file says so: by the extension area's attributes
// type (0 none, 1 and 2 undefined data, 3 alpha, 4 premultiplied alpha) when there is one, else
// by the header's count of attribute bits (one for a 5-5-5 word's top bit; any for the fourth
// byte of 32 bits and the second of 16-bit grey). The 5-5-5 word is red with its top bit clear,
// the 32-bit pixel B, G, R = 16, 32, 100 with A = 128.
std::vector<decoder_case> tga_attribute_cases() {
    const bytes red16 = {0x00, 0x7C}, pixel32 = {16, 32, 100, 128};
    constexpr uint32_t clear_red = 0x00FF0000, half = 0x80642010, opaque32 = 0xFF642010;
    struct attribute_case {
        const char* name;
        uint32_t type, bits, descriptor;
        bytes pixel;
        int attributes_type;
        uint32_t expected;
        uint32_t extension_at = 0;
    };
    const attribute_case table[] = {
        {"attr_16_counted_no_extension", 2, 16, 1, red16, -1, clear_red},
        {"attr_16_uncounted_no_extension", 2, 16, 0, red16, -1, red},
        {"attr_16_type_0_no_alpha", 2, 16, 1, red16, 0, red},
        {"attr_16_type_1_ignore", 2, 16, 1, red16, 1, red},
        {"attr_16_type_2_retain", 2, 16, 1, red16, 2, red},
        {"attr_16_type_3_alpha", 2, 16, 1, red16, 3, clear_red},
        {"attr_16_type_3_uncounted", 2, 16, 0, red16, 3, clear_red},
        {"attr_16_type_undefined", 2, 16, 0, red16, 9, red},
        {"attr_16_extension_beyond_file", 2, 16, 1, red16, 0, clear_red, 4000},
        {"attr_32_counted_no_extension", 2, 32, 8, pixel32, -1, half},
        {"attr_32_uncounted_no_extension", 2, 32, 0, pixel32, -1, opaque32},
        {"attr_32_type_0_no_alpha", 2, 32, 8, pixel32, 0, opaque32},
        {"attr_32_type_2_retain", 2, 32, 8, pixel32, 2, opaque32},
        {"attr_32_type_3_alpha", 2, 32, 8, pixel32, 3, half},
        // Premultiplied: each colour divided by 128/255, rounded.
        {"attr_32_type_4_premultiplied", 2, 32, 8, pixel32, 4, 0x80C74020},
        {"attr_grey_16_type_0", 3, 16, 8, {0x40, 0x80}, 0, 0xFF404040},
        {"attr_grey_16_uncounted_no_extension", 3, 16, 0, {0x40, 0x80}, -1, 0xFF404040},
        {"attr_grey_8_type_3", 3, 8, 0, {0x40}, 3, 0xFF404040},
    };
    std::vector<decoder_case> c;
    for (const attribute_case& a : table) {
        c.push_back(
            {a.name,
             tga_pixel(a.type, a.bits, a.descriptor, a.pixel, a.attributes_type, a.extension_at),
             1,
             1,
             {a.expected}});
    }
    return c;
}

std::vector<decoder_case> tga_cases() {
    std::vector<decoder_case> c;
    {  // 8-bit indexes from first entry 5 into a 24-bit map; bottom-up by default
        tga_spec s;
        s.map_type = 1;
        s.type = 1;
        s.map_first = 5;
        s.map_length = 2;
        s.map_bits = 24;
        s.width = 2;
        s.height = 2;
        s.bits = 8;
        s.id = text("id");
        s.map = {0x30, 0x20, 0x10, 0x60, 0x50, 0x40};
        s.pixels = {5, 6, 6, 9};  // bottom row first; 9 is outside the map
        c.push_back(
            {"mapped_first_entry", tga(s), 2, 2, {0xFF405060, black, 0xFF102030, 0xFF405060}});
    }
    {  // 16-bit map entries (5-5-5, rounded), RLE with a run
        tga_spec s;
        s.map_type = 1;
        s.type = 9;
        s.map_length = 1;
        s.map_bits = 16;
        s.width = 3;
        s.height = 1;
        s.bits = 8;
        put16le(s.map, 3 << 10 | 31 << 5 | 16);
        s.pixels = {0x82, 0};
        c.push_back({"mapped_rle_16bit_map", tga(s), 3, 1, {0xFF19FF84, 0xFF19FF84, 0xFF19FF84}});
    }
    {  // true colour 32 bits, rows top to bottom and right to left
        tga_spec s;
        s.width = 2;
        s.height = 2;
        s.bits = 32;
        s.descriptor = 0x20 | 0x10 | 8;
        s.pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        c.push_back({"true_colour_32_top_right",
                     tga(s),
                     2,
                     2,
                     {0x08070605, 0x04030201, 0x100F0E0D, 0x0C0B0A09}});
    }
    {  // 16 bits with an attribute bit: the top bit is alpha
        tga_spec s;
        s.width = 2;
        s.bits = 16;
        s.descriptor = 1 | 0x20;
        put16le(s.pixels, 0x8000 | 31 << 10);
        put16le(s.pixels, 31);
        c.push_back({"true_colour_16_alpha_bit", tga(s), 2, 1, {red, 0x000000FF}});
    }
    {  // RLE true colour: a run crosses into the next row, then a raw packet
        tga_spec s;
        s.type = 10;
        s.width = 2;
        s.height = 2;
        s.descriptor = 0x20;
        s.pixels = {0x82, 0, 0, 255, 0x00, 255, 0, 0};
        c.push_back({"rle_true_colour_across_rows", tga(s), 2, 2, {red, red, red, blue}});
    }
    {  // grey RLE, and grey with alpha (16 bits)
        tga_spec s;
        s.type = 11;
        s.width = 3;
        s.bits = 8;
        s.pixels = {0x81, 0x40, 0x00, 0x80};
        c.push_back({"rle_grey", tga(s), 3, 1, {0xFF404040, 0xFF404040, 0xFF808080}});
        tga_spec a;
        a.type = 3;
        a.bits = 16;
        a.descriptor = 8;
        a.pixels = {0x40, 0x80};
        c.push_back({"grey_alpha", tga(a), 1, 1, {0x80404040}});
    }
    return c;
}

// ---- Radiance HDR -----------------------------------------------------------------------------

// R, G, B, E = 128, 64, 0, 129 is linear (1, 0.5, 0); with gamma 2.2 that is 255, 186, 0.
std::vector<decoder_case> hdr_cases() {
    const bytes header = text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n");
    constexpr uint32_t orange = 0xFFFFBA00;
    std::vector<decoder_case> c;
    c.push_back({"hdr_flat",
                 header + text("-Y 1 +X 2\n") + bytes{128, 64, 0, 129, 9, 9, 9, 0},
                 2,
                 1,
                 {orange, black}});
    c.push_back({"hdr_old_rle", header + text("-Y 1 +X 8\n") + bytes{128, 64, 0, 129, 1, 1, 1, 7},
                 8, 1, pixels(8, orange)});
    c.push_back(
        {"hdr_rle_scanline",
         header + text("-Y 1 +X 8\n") + bytes{2, 2, 0, 8, 136, 128, 136, 64, 136, 0, 136, 129}, 8,
         1, pixels(8, orange)});
    return c;
}

class own_decoders : public ::testing::TestWithParam<decoder_case> {};

TEST_P(own_decoders, decode_to_the_expected_pixels) {
    const decoder_case& c = GetParam();
    decoded_picture pic;
    ASSERT_TRUE(decode_general(c.file.data(), c.file.size(), pic));
    ASSERT_EQ(pic.width, c.width);
    ASSERT_EQ(pic.height, c.height);
    for (size_t i = 0; i < c.expected.size(); ++i) {
        const uint8_t* p = pic.rgba + i * 4;
        uint32_t argb = uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | p[1] << 8 | p[2];
        if (pic.order == pixel_order::argb_words) std::memcpy(&argb, p, 4);
        EXPECT_EQ(argb, c.expected[i]) << "pixel " << i;
    }
    // Every shorter file is refused or decodes to a picture of the same size, never more.
    for (size_t n = 0; n < c.file.size(); ++n) {
        decoded_picture cut;
        if (decode_general(c.file.data(), n, cut)) {
            EXPECT_LE(uint64_t{cut.width} * cut.height, uint64_t{c.width} * c.height) << n;
        }
    }
}

std::vector<decoder_case> all_cases() {
    std::vector<decoder_case> all;
    for (auto* make : {bmp_cases, pnm_cases, tga_cases, tga_attribute_cases, hdr_cases}) {
        for (decoder_case& c : make()) all.push_back(std::move(c));
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(variants, own_decoders, ::testing::ValuesIn(all_cases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(own_decoders_refuse, truncated_and_malformed_files) {
    bmp_spec s;
    s.width = 4;
    s.height = 4;
    s.bits = 24;
    s.pixels = bytes(47, 7);  // four rows of 12 bytes: one byte is missing
    const bytes forged[] = {
        bmp(s),
        text("P6 4 4 255\n") + bytes(47, 0),  // one byte short
        text("P3 2 1 255\n1 2 3 4 5\n"),      // a sample missing
        text("P2 1 1 255\n-1\n"),             // not a number
        text("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 5\nMAXVAL 255\nENDHDR\n") + bytes(5, 0),
        tga(tga_spec{0, 10, 0, 0, 0, 300, 300, 24, 0, {}, {}, {0xFF, 1, 2, 3}}),
    };
    for (size_t i = 0; i < std::size(forged); ++i) {
        decoded_picture pic;
        EXPECT_FALSE(decode_general(forged[i].data(), forged[i].size(), pic)) << i;
    }
}

// A GIF whose first image is larger than its logical screen shows the whole image.
TEST(own_decoders_gif, first_image_beyond_the_screen_widens_it) {
    std::array<uint8_t, 768> palette{};
    palette[3] = 255;  // entry 1 red
    bytes indexes(6 * 4, 0);
    for (size_t i = 0; i < indexes.size(); i += 5) indexes[i] = 1;
    bytes gif = test::encode_gif(6, 4, indexes, palette);
    gif[6] = 3;  // screen 3 x 2
    gif[8] = 2;
    decoded_picture pic;
    ASSERT_TRUE(decode_general(gif.data(), gif.size(), pic));
    ASSERT_EQ(pic.width, 6u);
    ASSERT_EQ(pic.height, 4u);
    for (size_t i = 0; i < indexes.size(); ++i) {
        EXPECT_EQ(pic.rgba[i * 4], indexes[i] ? 255 : 0) << i;
        EXPECT_EQ(pic.rgba[i * 4 + 3], 255) << i;
    }
}

// A plain PBM file, which the first-bytes check once turned away, loads through load_image.
TEST(own_decoders_load, plain_bitmap_file_loads) {
    image_store_init();
    test::temp_dir dir;
    const std::string path = dir.write_text("plain.pbm", "P1 2 1 1 0\n");
    const int32_t h = load_image_text(path, 32, {}, load_mode_given);
    ASSERT_LT(h, -1);
    const image_record& r = *image_at(uint32_t(-h));
    ASSERT_EQ(r.width, 2);
    uint32_t px[2];
    std::memcpy(px, r.pixels, sizeof px);
    EXPECT_EQ(px[0], black);
    EXPECT_EQ(px[1], white);
    free_image(h, image_handle_given);
}

}  // namespace
}  // namespace orv
