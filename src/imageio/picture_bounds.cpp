// Bounds on the picture size encoded bytes can back, per format of the general decoder, and the
// signature sniff that lets a file be refused from its first bytes. Pure; any thread, except that
// the sniff's TGA test goes through stb_image, which keeps its failure text globally.
#include "imageio/picture_bounds.h"

#include <stb_image.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "imageio/byte_view.h"
#include "imageio/library_decoders.h"
#include "imageio/own_decoders.h"
#include "imageio/pcx_decoder.h"

namespace orv {
namespace {

// ---- Largest expansions of the compressed codings ----------------------------------------------

// Deflate: one length/distance pair of two one-bit codes stands for 258 bytes.
constexpr uint64_t deflate_bytes_per_byte = 1032;
// GIF's LZW: a 12-bit code stands for at most one string of the 4096-entry table, under 4096
// pixels, so a byte of codes yields fewer than 4096 pixels.
constexpr uint64_t lzw_pixels_per_byte = 4096;
// JPEG: every 8 x 8 block costs at least one bit (a one-bit DC code in the first scan).
constexpr uint64_t jpeg_pixels_per_byte = 64 * 8;
// PackBits (PSD): a two-byte packet repeats a byte at most 128 times.
constexpr uint64_t packbits_bytes_per_byte = 64;
// TGA run-length packets: a header byte and one pixel of at least one byte for up to 128 pixels.
constexpr uint64_t tga_rle_pixels_per_byte = 128;
// Softimage PIC: a mixed run of four bytes (count 128, 16-bit length, one value byte) stands for
// up to 65535 pixels of one channel.
constexpr uint64_t pic_pixels_per_byte = 65536 / 4;
// Radiance HDR: run-length scanlines keep four channels, each run at most 127 bytes for two.
constexpr uint64_t hdr_pixels_per_byte = 16;

constexpr size_t bmp_file_header_size = 14;
constexpr size_t tga_header_size = 18;
constexpr size_t psd_header_size = 26;

// Bytes of w x h pixels of `bits` bits each, every row but the last padded to 4 bytes. A missing
// padding after the last row is tolerated (some writers leave it out).
uint64_t bmp_pixel_bytes(uint64_t w, uint64_t h, uint64_t bits) {
    const uint64_t row = (w * bits + 31) / 32 * 4;
    return row * (h - 1) + (w * bits + 7) / 8;
}

bool bmp_backed(const byte_view& b, const declared_picture& d) {
    const uint32_t header = b.u32le(bmp_file_header_size);
    const uint32_t bits = header == 12 ? b.u16le(24) : b.u16le(28);
    const uint64_t headers = bmp_file_header_size + header;
    if (b.size < headers) return false;
    return bmp_pixel_bytes(d.width, d.height, bits ? bits : 1) <= b.size - headers;
}

// The GIF structure up to the first image's LZW code size must be present: the decoder reads
// zeros past the end, which would pass for palettes and an image descriptor. The image data
// itself may end early; the decoder keeps the pixels its codes gave and the rest is background.
bool gif_first_image_present(const byte_view& b) {
    constexpr size_t screen_end = 13;
    if (b.size < screen_end) return false;
    size_t p = screen_end;
    const uint32_t flags = b.u8(10);
    if (flags & 0x80) p += size_t{3} << ((flags & 7) + 1);
    for (;;) {
        if (p >= b.size) return false;
        const uint32_t tag = b.data[p++];
        if (tag == 0x2C) {  // image descriptor: position, size, flags, then the local palette
            if (b.size - p < 9) return false;
            const uint32_t local = b.u8(p + 8);
            p += 9;
            if (local & 0x80) p += size_t{3} << ((local & 7) + 1);
            return p < b.size;  // the LZW code size byte
        }
        if (tag != 0x21) return false;
        ++p;  // extension label, then data sub-blocks up to an empty one
        for (;;) {
            if (p >= b.size) return false;
            const size_t n = b.data[p++];
            if (n == 0) break;
            p += n;
        }
    }
}

// Raw channels must all be present; PackBits rows expand at most 64 times.
bool psd_backed(const byte_view& b, const declared_picture& d) {
    // No channels at all still makes the decoder fill every pixel: count one.
    const uint64_t channels = b.u16be(12) ? b.u16be(12) : 1;
    const uint64_t depth_bytes = b.u16be(22) == 16 ? 2 : 1;
    if (b.size < psd_header_size) return false;
    size_t p = psd_header_size;
    for (int section = 0; section < 3; ++section) {  // mode data, resources, layers
        if (b.size - p < 4) return false;
        const uint64_t length = b.u32be(p);
        p += 4;
        if (length > b.size - p) return false;
        p += size_t(length);
    }
    if (b.size - p < 2) return false;
    const uint32_t compression = b.u16be(p);
    p += 2;
    const uint64_t left = b.size - p;
    const uint64_t bytes = uint64_t{d.width} * d.height * channels * depth_bytes;
    return compression == 0 ? bytes <= left : bytes <= left * packbits_bytes_per_byte;
}

bool png_backed(const byte_view& b, const declared_picture& d) {
    // Depth and colour type from a leading IHDR; otherwise (Apple's CgBI chunk comes first) the
    // smallest layout, one bit of one channel, which bounds the least.
    const bool ihdr = b.starts(12, "IHDR");
    const uint32_t depth = ihdr ? b.u8(24) : 1, colour_type = ihdr ? b.u8(25) : 0;
    uint64_t channels = 1;
    if (colour_type == 2) channels = 3;
    if (colour_type == 4) channels = 2;
    if (colour_type == 6) channels = 4;
    const uint64_t bits = uint64_t{d.width} * d.height * channels * std::clamp(depth, 1u, 16u);
    return (bits + 7) / 8 <= uint64_t{b.size} * deflate_bytes_per_byte;
}

// stb_image's row bytes: per channel (width x depth) rounded up to bytes, then times the channels,
// plus a filter byte per row.
uint64_t stb_png_raw_bytes(uint64_t width, uint64_t height, uint32_t depth, uint32_t colour_type) {
    uint64_t channels = 1;
    if (colour_type == 2) channels = 3;
    if (colour_type == 4) channels = 2;
    if (colour_type == 6) channels = 4;
    return (width * std::clamp(depth, 1u, 16u) + 7) / 8 * channels * height + height;
}

bool tga_backed(const byte_view& b, const declared_picture& d) {
    const uint32_t type = b.u8(2), bits = b.u8(16);
    const uint64_t pixels = uint64_t{d.width} * d.height;
    if (b.size < tga_header_size) return false;
    const uint64_t left = b.size - tga_header_size;
    if (type >= 8) return pixels <= left * tga_rle_pixels_per_byte;
    const uint64_t bytes_per_pixel = bits ? (bits + 7) / 8 : 1;
    return pixels * bytes_per_pixel <= left;
}

// Length of a binary PNM header: the signature, then width, height and maximum value, each after
// white space or comment lines, then one white-space byte. 0 when the data ends inside it.
size_t pnm_header_size(const byte_view& b) {
    size_t p = 2;
    for (int field = 0; field < 3; ++field) {
        for (;;) {
            if (p >= b.size) return 0;
            const uint8_t c = b.data[p];
            if (c == '#') {
                while (p < b.size && b.data[p] != '\n' && b.data[p] != '\r') ++p;
            } else if (c == ' ' || (c >= '\t' && c <= '\r')) {
                ++p;
            } else {
                break;
            }
        }
        while (p < b.size && b.data[p] >= '0' && b.data[p] <= '9') ++p;
    }
    return p < b.size ? p + 1 : 0;
}

bool pnm_backed(const byte_view& b, const declared_picture& d) {
    const size_t header = pnm_header_size(b);
    if (header == 0) return false;
    const uint64_t bytes =
        uint64_t{d.width} * d.height * (d.channels ? d.channels : 1) * (d.sixteen_bits ? 2 : 1);
    return bytes <= b.size - header;
}

bool jpeg_signature(const byte_view& b) {
    if (b.u8(0) != 0xFF) return false;
    size_t p = 1;
    while (p < b.size && b.data[p] == 0xFF) ++p;
    return b.u8(p) == 0xD8;
}

}  // namespace

general_format general_format_of(const uint8_t* data, size_t size) {
    const byte_view b{data, size};
    if (b.starts(0, "\x89PNG\r\n\x1a\n")) return general_format::png;
    if (b.starts(0, "BM")) {
        const uint32_t header = b.u32le(bmp_file_header_size);
        // OS/2 1.x, OS/2 2.x (16 to 64 bytes, which takes in INFO, V2 and V3), V4, V5.
        if (header == 12 || (header >= 16 && header <= 64) || header == 108 || header == 124) {
            return general_format::bmp;
        }
    }
    if (b.starts(0, "GIF87a") || b.starts(0, "GIF89a")) return general_format::gif;
    if (b.starts(0, "8BPS")) return general_format::psd;
    if (b.starts(0, "\x53\x80\xF6\x34") && b.starts(88, "PICT")) return general_format::pic;
    if (jpeg_signature(b)) return general_format::jpeg;
    if (b.u8(0) == 'P' && b.u8(1) >= '1' && b.u8(1) <= '7') return general_format::pnm;
    if (b.starts(0, "#?RADIANCE\n") || b.starts(0, "#?RGBE\n")) return general_format::hdr;
    return size > 0 ? general_format::tga : general_format::none;
}

bool general_size_backed(general_format f, const uint8_t* data, size_t size,
                         const declared_picture& d) {
    const byte_view b{data, size};
    const uint64_t pixels = uint64_t{d.width} * d.height;
    if (pixels == 0) return false;
    switch (f) {
        case general_format::png:
            return png_backed(b, d);
        case general_format::bmp:
            return bmp_backed(b, d);
        case general_format::gif:
            return gif_first_image_present(b) && pixels <= uint64_t{size} * lzw_pixels_per_byte;
        case general_format::psd:
            return psd_backed(b, d);
        case general_format::pic:
            return pixels <= uint64_t{size} * pic_pixels_per_byte;
        case general_format::jpeg:
            return pixels <= uint64_t{size} * jpeg_pixels_per_byte;
        case general_format::pnm:
            return pnm_backed(b, d);
        case general_format::hdr:
            return pixels <= uint64_t{size} * hdr_pixels_per_byte;
        case general_format::tga:
            return tga_backed(b, d);
        case general_format::none:
            break;
    }
    return false;
}

bool png_stream_backed(const uint8_t* data, size_t size) {
    const byte_view b{data, size};
    constexpr size_t chunk_overhead = 12;  // length, type and checksum
    uint64_t idat_bytes = 0, raw_bytes = 0;
    bool ihdr = false;
    // The chunks as stb_image walks them, up to IEND or the end of the data (past which it reads
    // zeros, a chunk it refuses).
    for (size_t p = 8; b.has(p, 8);) {
        const uint32_t length = b.u32be(p);
        if (b.starts(p + 4, "IHDR") && !ihdr) {
            ihdr = true;
            raw_bytes =
                stb_png_raw_bytes(b.u32be(p + 8), b.u32be(p + 12), b.u8(p + 16), b.u8(p + 17));
        } else if (b.starts(p + 4, "IDAT")) {
            if (!b.has(p + 8, length)) return false;
            idat_bytes += length;
        } else if (b.starts(p + 4, "IEND")) {
            break;
        }
        if (!b.has(p, uint64_t{length} + chunk_overhead)) break;
        p += length + chunk_overhead;
    }
    // The inflater reads a few zero bytes past the end of the data before it stops.
    constexpr uint64_t inflater_overread = 8;
    return ihdr && idat_bytes > 0 &&
           raw_bytes <= (idat_bytes + inflater_overread) * deflate_bytes_per_byte;
}

uint32_t general_peak_bytes_per_pixel(general_format f) {
    switch (f) {
        case general_format::png:
            return 20;  // inflated rows of up to 8 bytes a pixel, unfiltered copy, 4-byte result
        case general_format::gif:
            return 13;  // canvas, background and history, then the result
        case general_format::pnm:
            return 10;  // 16-bit samples read whole, then converted
        case general_format::hdr:
            return 20;  // four floats a pixel, then bytes
        case general_format::jpeg:
        case general_format::tga:
            return 8;
        default:
            return 4;
    }
}

bool may_hold_picture(const uint8_t* head, size_t size) {
    if (size == 0) return false;
    if (looks_like_pcx(head, size)) return true;
    const general_format f = general_format_of(head, size);
    if (f != general_format::tga && f != general_format::none) return true;
    if (size >= 4 && std::memcmp(head, "qoif", 4) == 0) return true;
    if (size >= 2 && head[0] == 0x1F && head[1] == 0x8B) return true;  // gzip-compressed SVG
    if (may_be_library_format(head, size)) return true;
    // SVG text: a byte-order mark, white space (also as UTF-16 or UTF-32 with their zero bytes),
    // then the first tag.
    size_t p = 0;
    if (size >= 3 && std::memcmp(head, "\xEF\xBB\xBF", 3) == 0) p = 3;
    for (; p < size; ++p) {
        const uint8_t c = head[p];
        if (c == '<') return true;
        const bool skip = c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0 ||
                          ((c == 0xFE || c == 0xFF) && p < 4);
        if (!skip) break;
    }
    // TGA has no signature: ask our decoder, then the general one, whether the header reads as
    // one.
    if (looks_like_tga(head, size)) return true;
    int w = 0, h = 0, channels = 0;
    return size <= INT_MAX && stbi_info_from_memory(head, int(size), &w, &h, &channels) != 0;
}

}  // namespace orv
