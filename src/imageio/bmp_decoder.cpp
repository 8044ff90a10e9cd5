// Our own BMP decoder: OS/2 1.x and 2.x headers and the Windows INFO, V2-V5 headers; 1, 2, 4 and
// 8-bit palettes, 16 and 32-bit pixels with bit fields (alpha included), 24-bit pixels; RLE8,
// RLE4 and OS/2's RLE24; bottom-up and top-down rows. Program thread only (and the fuzzer's
// thread); no state between calls.
#include <algorithm>
#include <array>
#include <bit>

#include "imageio/byte_view.h"
#include "imageio/own_decoders.h"

namespace orv {
namespace {

constexpr size_t file_header_size = 14;
constexpr uint32_t core_header_size = 12;  // OS/2 1.x: 16-bit sizes, 3-byte palette entries
constexpr uint32_t info_header_size = 40;

// Compression numbers of the INFO header and later; OS/2 2.x uses 4 for RLE24.
constexpr uint32_t bi_rgb = 0, bi_rle8 = 1, bi_rle4 = 2, bi_bitfields = 3, bi_rle24 = 4,
                   bi_alphabitfields = 6;

struct bmp_layout {
    uint32_t width = 0, height = 0;
    bool top_down = false;
    uint32_t bits = 0, compression = bi_rgb;
    std::array<uint32_t, 4> masks{};      // red, green, blue, alpha (0: no alpha)
    std::array<uint32_t, 256> palette{};  // R, G, B, A bytes as a little-endian word
    size_t pixels_at = 0;
};

bool header_size_known(uint32_t h) {
    return h == core_header_size || (h >= 16 && h <= 64) || h == 108 || h == 124;
}

// Bit fields: from the header (V2 and later), after an INFO header, or the defaults.
void read_masks(const byte_view& b, uint32_t header, bmp_layout& l, size_t& after_header) {
    const bool fields = l.compression == bi_bitfields || l.compression == bi_alphabitfields;
    if (fields && header == info_header_size) {
        const uint32_t count = l.compression == bi_alphabitfields ? 4 : 3;
        for (uint32_t i = 0; i < count; ++i) l.masks[i] = b.u32le(after_header + 4 * i);
        after_header += 4 * count;
    } else if (fields && header >= 52) {
        for (uint32_t i = 0; i < 3; ++i) l.masks[i] = b.u32le(file_header_size + 40 + 4 * i);
        if (header >= 56) l.masks[3] = b.u32le(file_header_size + 52);
    } else if (l.bits == 16) {
        l.masks = {0x7C00, 0x03E0, 0x001F, 0};
    } else {
        l.masks = {0xFF0000, 0xFF00, 0xFF, 0};
    }
}

void read_palette(const byte_view& b, uint32_t header, uint32_t used, size_t at, bmp_layout& l) {
    const uint32_t entry = header == core_header_size ? 3 : 4;
    uint32_t count = used == 0 || used > 256 ? 1u << std::min(l.bits, 8u) : used;
    const size_t end = std::min(l.pixels_at, b.size);
    count = at < end ? std::min<uint64_t>(count, (end - at) / entry) : 0;
    // Entries the file leaves out are shades of grey (entry i is i, i, i), as PIL reads them.
    for (uint32_t i = 0; i < 256; ++i) l.palette[i] = i * 0x010101u | 0xFF000000u;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t p = at + size_t{i} * entry;
        l.palette[i] = b.u8(p + 2) | b.u8(p + 1) << 8 | b.u8(p) << 16 | 0xFF000000u;
    }
}

bool bits_allowed(const bmp_layout& l) {
    switch (l.compression) {
        case bi_rgb:
            return l.bits == 1 || l.bits == 2 || l.bits == 4 || l.bits == 8 || l.bits == 16 ||
                   l.bits == 24 || l.bits == 32;
        case bi_rle8:
            return l.bits == 8;
        case bi_rle4:
            return l.bits == 4;
        case bi_rle24:
            return l.bits == 24;
        case bi_bitfields:
        case bi_alphabitfields:
            return l.bits == 16 || l.bits == 32;
        default:
            return false;  // JPEG or PNG inside, OS/2 Huffman
    }
}

bool read_layout(const byte_view& b, bmp_layout& l) {
    if (!b.starts(0, "BM")) return false;
    const uint32_t header = b.u32le(file_header_size);
    if (!header_size_known(header) || !b.has(file_header_size, header)) return false;
    int64_t w = 0, h = 0;
    if (header == core_header_size) {
        w = b.u16le(18);
        h = b.u16le(20);
        l.bits = b.u16le(24);
    } else {
        w = b.s32le(18);
        h = b.s32le(22);
        l.bits = b.u16le(28);
        l.compression = header >= 20 ? b.u32le(30) : bi_rgb;
    }
    l.top_down = h < 0;
    if (h < 0) h = -h;
    if (w <= 0 || h <= 0 || !picture_size_ok(uint64_t(w), uint64_t(h))) return false;
    l.width = uint32_t(w);
    l.height = uint32_t(h);
    if (!bits_allowed(l)) return false;
    size_t after_header = file_header_size + header;
    read_masks(b, header, l, after_header);
    l.pixels_at = b.u32le(10);
    if (l.pixels_at == 0) l.pixels_at = after_header;  // some writers leave it out
    if (l.pixels_at >= b.size) return false;
    if (l.bits <= 8 || l.compression == bi_rle8 || l.compression == bi_rle4) {
        const uint32_t used = header >= 36 ? b.u32le(46) : 0;
        read_palette(b, header, used, after_header, l);
    }
    return true;
}

// One channel of a bit-field pixel, scaled to 8 bits; `absent` when the mask is empty.
uint8_t field(uint32_t pixel, uint32_t mask, uint8_t absent) {
    if (mask == 0) return absent;
    const int shift = std::countr_zero(mask);
    return scale_sample((pixel & mask) >> shift, mask >> shift);
}

uint32_t rgba_word(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return r | uint32_t{g} << 8 | uint32_t{b} << 16 | uint32_t{a} << 24;
}

void put(uint8_t* px, uint32_t word) {
    px[0] = uint8_t(word);
    px[1] = uint8_t(word >> 8);
    px[2] = uint8_t(word >> 16);
    px[3] = uint8_t(word >> 24);
}

// The output row of the `r`-th row in file order.
uint8_t* row_of(const bmp_layout& l, decoded_picture& pic, uint32_t r) {
    const uint32_t y = l.top_down ? r : l.height - 1 - r;
    return pic.rgba + size_t{y} * pic.width * 4;
}

void decode_row(const bmp_layout& l, const uint8_t* src, uint8_t* dst) {
    for (uint32_t x = 0; x < l.width; ++x, dst += 4) {
        if (l.bits <= 8) {
            const uint32_t per_byte = 8 / l.bits;
            const uint32_t shift = 8 - l.bits * (x % per_byte + 1);
            put(dst, l.palette[src[x / per_byte] >> shift & ((1u << l.bits) - 1)]);
        } else if (l.bits == 24) {
            const uint8_t* s = src + size_t{x} * 3;
            put(dst, rgba_word(s[2], s[1], s[0], 255));
        } else {
            const uint32_t bytes = l.bits / 8;
            const uint8_t* s = src + size_t{x} * bytes;
            const uint32_t v = bytes == 2 ? uint32_t{s[0]} | uint32_t{s[1]} << 8
                                          : uint32_t{s[0]} | uint32_t{s[1]} << 8 |
                                                uint32_t{s[2]} << 16 | uint32_t{s[3]} << 24;
            put(dst, rgba_word(field(v, l.masks[0], 0), field(v, l.masks[1], 0),
                               field(v, l.masks[2], 0), field(v, l.masks[3], 255)));
        }
    }
}

bool decode_plain(const byte_view& b, const bmp_layout& l, decoded_picture& pic) {
    const uint64_t stride = (uint64_t{l.width} * l.bits + 31) / 32 * 4;
    // Every row must be present; the last one may lack its padding.
    const uint64_t needed = stride * (l.height - 1) + (uint64_t{l.width} * l.bits + 7) / 8;
    if (needed > b.size - l.pixels_at) return false;
    if (!allocate_picture(pic, l.width, l.height)) return false;
    for (uint32_t r = 0; r < l.height; ++r) {
        decode_row(l, b.data + l.pixels_at + r * stride, row_of(l, pic, r));
    }
    return true;
}

// Run-length coded pixels are written along their row; what a run or a literal holds beyond
// the row's end is dropped, as the common decoders do. Pixels the coding skips (a delta, an early
// end of line or of the picture) keep palette entry 0 (black for RLE24).
struct rle_writer {
    const bmp_layout& l;
    decoded_picture& pic;
    uint64_t row = 0, x = 0;  // in file order

    void write(uint32_t word) {
        if (x < l.width && row < l.height) put(row_of(l, pic, uint32_t(row)) + x * 4, word);
        ++x;
    }
    bool done() const { return row >= l.height; }
};

// The coding lets a few bytes stand for any size: an end-of-picture code leaves every pixel after
// it blank. A real picture has codes for its rows, so the size is bounded by the data: a line
// end of two bytes per row of up to 4096 pixels.
constexpr uint64_t rle_pixels_per_byte = 2048;

bool decode_rle(const byte_view& b, const bmp_layout& l, decoded_picture& pic) {
    if (uint64_t{l.width} * l.height > (b.size - l.pixels_at) * rle_pixels_per_byte) return false;
    if (!allocate_picture(pic, l.width, l.height)) return false;
    const uint32_t background = l.compression == bi_rle24 ? 0xFF000000u : l.palette[0];
    auto* words = pic.rgba;
    for (size_t i = 0; i < size_t{l.width} * l.height; ++i) put(words + i * 4, background);
    rle_writer w{l, pic};
    const auto colour = [&](size_t at, uint32_t nibble) {
        if (l.compression == bi_rle24)
            return rgba_word(uint8_t(b.u8(at + 2)), uint8_t(b.u8(at + 1)), uint8_t(b.u8(at)), 255);
        const uint32_t v = b.u8(at);
        return l.palette[l.compression == bi_rle4 ? (nibble ? v & 15 : v >> 4) : v];
    };
    const size_t pixel_bytes = l.compression == bi_rle24 ? 3 : 1;
    size_t p = l.pixels_at;
    while (p + 1 < b.size && !w.done()) {
        const uint32_t n = b.data[p], c = b.data[p + 1];
        p += 2;
        if (n > 0) {  // a run of one colour (two alternating ones for RLE4) from the second byte
            for (uint32_t i = 0; i < n; ++i) w.write(colour(p - 1, i & 1));
            p += pixel_bytes - 1;
        } else if (c == 0) {  // end of line
            ++w.row;
            w.x = 0;
        } else if (c == 1) {  // end of picture
            break;
        } else if (c == 2) {  // move right and up (on in file order)
            w.x += b.u8(p);
            w.row += b.u8(p + 1);
            p += 2;
        } else {  // c literal pixels, padded to a 16-bit boundary
            size_t bytes = l.compression == bi_rle4 ? (c + 1) / 2 : size_t{c} * pixel_bytes;
            if (!b.has(p, bytes)) return false;
            for (uint32_t i = 0; i < c; ++i) {
                const size_t at =
                    l.compression == bi_rle4 ? p + i / 2 : p + size_t{i} * pixel_bytes;
                w.write(colour(at, i & 1));
            }
            p += bytes + (bytes & 1);
        }
    }
    return true;
}

}  // namespace

bool decode_bmp(const uint8_t* data, size_t size, decoded_picture& out) {
    const byte_view b{data, size};
    bmp_layout l;
    if (!read_layout(b, l)) return false;
    decoded_picture pic;
    const bool rle =
        l.compression == bi_rle8 || l.compression == bi_rle4 || l.compression == bi_rle24;
    if (!(rle ? decode_rle(b, l, pic) : decode_plain(b, l, pic))) return false;
    out = std::move(pic);
    return true;
}

}  // namespace orv
