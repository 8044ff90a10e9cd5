// Tests of the EXIF orientation reader and of turning a decoded picture upright. The picture is
// 3 x 2 with a different word in every pixel, so each of the eight orientations is checked at
// every position; the EXIF blocks are built byte by byte in both byte orders, and hostile ones
// point their offsets outside the block or back at themselves.
#include "imageio/orientation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace orv {
namespace {

using bytes = std::vector<uint8_t>;

// A stored picture of `width` x `height` whose pixel (x, y) holds the word 0x0A0B0000 + y * 16 + x.
decoded_picture numbered_picture(uint32_t width, uint32_t height) {
    decoded_picture pic;
    EXPECT_TRUE(allocate_picture(pic, width, height));
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t v = 0x0A0B0000u + y * 16 + x;
            std::memcpy(pic.rgba + (size_t{y} * width + x) * 4, &v, 4);
        }
    }
    return pic;
}

uint32_t word(const decoded_picture& pic, uint32_t x, uint32_t y) {
    uint32_t v;
    std::memcpy(&v, pic.rgba + (size_t{y} * pic.width + x) * 4, 4);
    return v;
}

// The stored picture is, as numbers y * 16 + x:
//   00 01 02
//   10 11 12
// Each row below is the upright picture the orientation must give, row by row.
struct orientation_case {
    int orientation;
    uint32_t width, height;
    std::vector<uint32_t> upright;
};

const orientation_case orientation_cases[] = {
    {1, 3, 2, {0x00, 0x01, 0x02, 0x10, 0x11, 0x12}},
    {2, 3, 2, {0x02, 0x01, 0x00, 0x12, 0x11, 0x10}},
    {3, 3, 2, {0x12, 0x11, 0x10, 0x02, 0x01, 0x00}},
    {4, 3, 2, {0x10, 0x11, 0x12, 0x00, 0x01, 0x02}},
    {5, 2, 3, {0x00, 0x10, 0x01, 0x11, 0x02, 0x12}},
    {6, 2, 3, {0x10, 0x00, 0x11, 0x01, 0x12, 0x02}},
    {7, 2, 3, {0x12, 0x02, 0x11, 0x01, 0x10, 0x00}},
    {8, 2, 3, {0x02, 0x12, 0x01, 0x11, 0x00, 0x10}},
};

TEST(Orientation, EachOrientationPutsEveryPixelWhereTheUprightPictureHasIt) {
    for (const orientation_case& c : orientation_cases) {
        SCOPED_TRACE(c.orientation);
        for (pixel_order order : {pixel_order::rgba_bytes, pixel_order::argb_words}) {
            decoded_picture pic = numbered_picture(3, 2);
            pic.order = order;
            ASSERT_TRUE(apply_orientation(pic, c.orientation));
            ASSERT_EQ(pic.width, c.width);
            ASSERT_EQ(pic.height, c.height);
            EXPECT_EQ(pic.order, order);
            for (uint32_t y = 0; y < c.height; ++y) {
                for (uint32_t x = 0; x < c.width; ++x) {
                    EXPECT_EQ(word(pic, x, y), 0x0A0B0000u + c.upright[y * c.width + x])
                        << "at " << x << "," << y;
                }
            }
        }
    }
}

// A picture larger than one tile of the transposing copy, with odd sides, turned right and back
// left: every pixel returns to its place.
TEST(Orientation, QuarterTurnsOfALargePictureUndoEachOther) {
    decoded_picture pic = numbered_picture(131, 70);
    decoded_picture copy = numbered_picture(131, 70);
    ASSERT_TRUE(apply_orientation(pic, orientation_turned_right));
    EXPECT_EQ(pic.width, 70u);
    EXPECT_EQ(pic.height, 131u);
    ASSERT_TRUE(apply_orientation(pic, orientation_turned_left));
    ASSERT_EQ(pic.width, 131u);
    EXPECT_EQ(std::memcmp(pic.rgba, copy.rgba, copy.byte_size()), 0);
}

// A decoder that places bands of stored rows straight into the upright picture gets exactly
// the picture that turning the whole stored picture gives, whatever the band height.
TEST(Orientation, PlacingBandsOfRowsGivesTheTurnedPicture) {
    for (int o = 1; o <= 8; ++o) {
        for (uint32_t band : {1u, 2u, 16u}) {
            SCOPED_TRACE(o);
            const decoded_picture stored = numbered_picture(131, 70);
            decoded_picture turned = numbered_picture(131, 70);
            ASSERT_TRUE(apply_orientation(turned, o));
            decoded_picture placed;
            ASSERT_TRUE(allocate_picture(placed, turned.width, turned.height));
            const upright_placement where = placement_of(o, 131, 70);
            for (uint32_t y = 0; y < 70; y += band) {
                const uint32_t n = std::min(band, 70 - y);
                place_upright(stored.rgba + size_t{y} * 131 * 4, y, n, 131, where, placed.rgba);
            }
            EXPECT_EQ(std::memcmp(placed.rgba, turned.rgba, turned.byte_size()), 0) << band;
        }
    }
}

TEST(Orientation, ATurnWithoutMemoryLeavesThePictureUnchanged) {
    decoded_picture pic = numbered_picture(40, 30);
    const uint64_t saved = decode_memory_limit;
    decode_memory_limit = 100;  // less than the 4800 bytes of the turned copy
    const bool turned = apply_orientation(pic, orientation_turned_right);
    decode_memory_limit = saved;
    EXPECT_FALSE(turned);
    EXPECT_EQ(pic.width, 40u);
    EXPECT_EQ(word(pic, 1, 0), 0x0A0B0001u);
    // Mirrorings need no memory and still work.
    decode_memory_limit = 100;
    EXPECT_TRUE(apply_orientation(pic, orientation_mirrored));
    decode_memory_limit = saved;
    EXPECT_EQ(word(pic, 0, 0), 0x0A0B0000u + 39);
}

// An EXIF block: "Exif\0\0" (when asked), the TIFF header, and IFD0 with the given entries
// (tag, type, count, value) written in the block's byte order.
struct ifd_entry {
    uint16_t tag, type;
    uint32_t count, value;
};

bytes exif_block(bool big_endian, const std::vector<ifd_entry>& entries, bool with_prefix) {
    bytes b;
    if (with_prefix) b = {'E', 'x', 'i', 'f', 0, 0};
    auto u16 = [&](uint16_t v) {
        if (big_endian) {
            b.push_back(uint8_t(v >> 8));
            b.push_back(uint8_t(v));
        } else {
            b.push_back(uint8_t(v));
            b.push_back(uint8_t(v >> 8));
        }
    };
    auto u32 = [&](uint32_t v) {
        if (big_endian) {
            u16(uint16_t(v >> 16));
            u16(uint16_t(v));
        } else {
            u16(uint16_t(v));
            u16(uint16_t(v >> 16));
        }
    };
    const uint8_t order_mark = big_endian ? 'M' : 'I';
    b.push_back(order_mark);
    b.push_back(order_mark);
    u16(42);
    u32(8);
    u16(uint16_t(entries.size()));
    for (const ifd_entry& e : entries) {
        u16(e.tag);
        u16(e.type);
        u32(e.count);
        if (e.type == 3) {  // a SHORT sits in the first two bytes of the value field
            u16(uint16_t(e.value));
            u16(0);
        } else {
            u32(e.value);
        }
    }
    u32(0);  // no next directory
    return b;
}

TEST(ExifOrientation, ReadsTheTagInBothByteOrdersWithOrWithoutThePrefix) {
    for (bool big : {false, true}) {
        for (bool prefix : {false, true}) {
            for (int o = 1; o <= 8; ++o) {
                const bytes b = exif_block(
                    big, {{0x010F, 2, 4, 0}, {0x0112, 3, 1, uint32_t(o)}, {0x0131, 2, 4, 0}},
                    prefix);
                EXPECT_EQ(exif_orientation(b.data(), b.size()), o)
                    << "big " << big << " prefix " << prefix;
            }
        }
    }
    const bytes as_long = exif_block(true, {{0x0112, 4, 1, 6}}, false);
    EXPECT_EQ(exif_orientation(as_long.data(), as_long.size()), 6);
}

TEST(ExifOrientation, MissingMalformedAndHostileBlocksReadAsUpright) {
    const bytes good = exif_block(false, {{0x0112, 3, 1, 6}}, false);
    std::vector<bytes> hostile;
    hostile.push_back(exif_block(false, {{0x0110, 3, 1, 6}}, false));  // no orientation tag
    hostile.push_back(exif_block(false, {{0x0112, 3, 1, 9}}, false));  // value out of range
    hostile.push_back(exif_block(false, {{0x0112, 3, 1, 0}}, false));
    hostile.push_back(exif_block(false, {{0x0112, 2, 1, 6}}, false));  // ASCII type
    hostile.push_back(exif_block(false, {{0x0112, 3, 0, 6}}, false));  // no values
    bytes cut = good;
    cut.resize(8 + 2 + 6);  // the entry is cut in the middle
    hostile.push_back(cut);
    bytes far = good;
    far[4] = 0xF0;  // IFD0 beyond the block
    far[7] = 0x7F;
    hostile.push_back(far);
    bytes at_end = good;
    at_end[4] = uint8_t(good.size() - 1);  // IFD0 on the last byte: no room for its count
    hostile.push_back(at_end);
    bytes into_header = good;
    into_header[4] = 0;  // IFD0 at offset 0, inside the header
    hostile.push_back(into_header);
    bytes huge_count = good;
    huge_count[8] = 0xFF;  // 65535 entries announced, one present: the tag is still the first
    huge_count[9] = 0xFF;
    bytes self_loop = exif_block(false, {{0x0100, 4, 1, 8}}, false);
    // The next-directory offset points back at IFD0: only IFD0 is ever read.
    self_loop[self_loop.size() - 4] = 8;
    hostile.push_back(self_loop);
    hostile.push_back(bytes{'I', 'I', '*'});
    hostile.push_back(bytes{'I', 'I', 0, '*', 8, 0, 0, 0, 0, 0});  // wrong magic number
    hostile.push_back(bytes{'E', 'x', 'i', 'f', 0, 0});
    hostile.push_back(bytes{});
    for (size_t i = 0; i < hostile.size(); ++i) {
        EXPECT_EQ(exif_orientation(hostile[i].data(), hostile[i].size()), 1) << "case " << i;
    }
    EXPECT_EQ(exif_orientation(huge_count.data(), huge_count.size()), 6);
    EXPECT_EQ(exif_orientation(nullptr, 100), 1);
    // Every cut of a valid block is read without going past its end (ASan watches the copies).
    for (size_t n = 0; n <= good.size(); ++n) {
        bytes part(good.begin(), good.begin() + std::ptrdiff_t(n));
        const int o = exif_orientation(part.data(), part.size());
        EXPECT_TRUE(o == 1 || o == 6);
    }
}

}  // namespace
}  // namespace orv
