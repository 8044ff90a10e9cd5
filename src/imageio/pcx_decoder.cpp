// PCX decoding: reads the 128-byte header, expands the RLE stream scan line by scan line (runs
// may cross scan-line ends, as some writers produce them) and resolves palette indexes or planes
// of true colour into straight RGBA. Program thread only; no state between calls.
#include "imageio/pcx_decoder.h"

#include <array>
#include <vector>

namespace orv {
namespace {

struct pcx_header {
    uint32_t width;
    uint32_t height;
    uint32_t bits;            // bits per pixel in one plane: 1, 2, 4 or 8
    uint32_t planes;          // 1 to 4
    uint32_t bytes_per_line;  // per plane
};

uint32_t read_u16(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8;
}

// The plane/bit combinations we can show: true colour (8 bits in 3 or 4 planes) or palette
// indexes of at most 8 bits in total.
bool layout_supported(uint32_t bits, uint32_t planes) {
    if (planes < 1 || planes > 4) return false;
    if (bits == 8) return planes != 2;
    return bits * planes <= 8;
}

bool parse_header(const uint8_t* data, size_t size, pcx_header& h) {
    if (!looks_like_pcx(data, size)) return false;
    const uint32_t x_min = read_u16(data + 4), y_min = read_u16(data + 6);
    const uint32_t x_max = read_u16(data + 8), y_max = read_u16(data + 10);
    if (x_max < x_min || y_max < y_min) return false;
    h.width = x_max - x_min + 1;
    h.height = y_max - y_min + 1;
    h.bits = data[3];
    h.planes = data[65];
    h.bytes_per_line = read_u16(data + 66);
    if (!layout_supported(h.bits, h.planes)) return false;
    // Every plane's line must hold the whole row of pixels.
    if (uint64_t{h.bytes_per_line} * 8 < uint64_t{h.width} * h.bits) return false;
    return picture_size_ok(h.width, h.height);
}

// Sequential reader of the RLE stream: a byte with both top bits set repeats the next byte
// (its low six bits) times; any other byte stands for itself.
class rle_reader {
   public:
    rle_reader(const uint8_t* p, const uint8_t* end) : p_(p), end_(end) {}

    bool read_line(uint8_t* dst, size_t n) {
        size_t i = 0;
        while (i < n) {
            if (run_ > 0) {
                const size_t take = run_ < n - i ? run_ : n - i;
                for (size_t k = 0; k < take; ++k) dst[i + k] = value_;
                i += take;
                run_ -= take;
                continue;
            }
            if (p_ == end_) return false;
            const uint8_t b = *p_++;
            if (b < 0xC0) {
                dst[i++] = b;
                continue;
            }
            if (p_ == end_) return false;
            run_ = b & 0x3F;
            value_ = *p_++;
        }
        return true;
    }

   private:
    const uint8_t* p_;
    const uint8_t* end_;
    size_t run_ = 0;
    uint8_t value_ = 0;
};

using palette_rgb = std::array<uint8_t, 768>;

// Palette for indexed layouts: one bit in one plane is black and white; up to 16 colours come
// from the header; more from the 769-byte trailer (marker 12, then 256 RGB triples) when the
// file has one, else from the header for the first 16 and a grey ramp above.
palette_rgb pick_palette(const uint8_t* data, size_t size, const pcx_header& h) {
    palette_rgb pal{};
    for (uint32_t i = 0; i < 256; ++i) pal[i * 3] = pal[i * 3 + 1] = pal[i * 3 + 2] = uint8_t(i);
    const uint32_t index_bits = h.bits * h.planes;
    if (index_bits == 1) {
        pal[0] = pal[1] = pal[2] = 0;
        pal[3] = pal[4] = pal[5] = 255;
        return pal;
    }
    if (index_bits > 4 && size >= pcx_header_size + 769 && data[size - 769] == 12) {
        for (size_t i = 0; i < 768; ++i) pal[i] = data[size - 768 + i];
        return pal;
    }
    for (size_t i = 0; i < 48; ++i) pal[i] = data[16 + i];
    return pal;
}

// Index of pixel x of a scan line: the bit field of every plane, plane 0 in the lowest bits.
uint32_t pixel_index(const uint8_t* line, const pcx_header& h, uint32_t x) {
    uint32_t index = 0;
    const uint32_t per_byte = 8 / h.bits;
    const uint32_t mask = (1u << h.bits) - 1;
    for (uint32_t plane = 0; plane < h.planes; ++plane) {
        const uint8_t byte = line[plane * h.bytes_per_line + x / per_byte];
        const uint32_t shift = 8 - h.bits * (x % per_byte + 1);
        index |= ((byte >> shift) & mask) << (plane * h.bits);
    }
    return index;
}

void convert_indexed_line(const uint8_t* line, const pcx_header& h, const palette_rgb& pal,
                          uint8_t* out) {
    for (uint32_t x = 0; x < h.width; ++x, out += 4) {
        const uint32_t i = h.bits == 8 ? line[x] : pixel_index(line, h, x);
        out[0] = pal[i * 3];
        out[1] = pal[i * 3 + 1];
        out[2] = pal[i * 3 + 2];
        out[3] = 255;
    }
}

void convert_true_colour_line(const uint8_t* line, const pcx_header& h, uint8_t* out) {
    const uint8_t* r = line;
    const uint8_t* g = line + h.bytes_per_line;
    const uint8_t* b = line + 2 * h.bytes_per_line;
    const uint8_t* a = h.planes == 4 ? line + 3 * h.bytes_per_line : nullptr;
    for (uint32_t x = 0; x < h.width; ++x, out += 4) {
        out[0] = r[x];
        out[1] = g[x];
        out[2] = b[x];
        out[3] = a ? a[x] : 255;
    }
}

}  // namespace

bool looks_like_pcx(const uint8_t* data, size_t size) {
    if (size < pcx_header_size) return false;
    const uint8_t bits = data[3];
    return data[0] == 10 && data[2] == 1 && (bits == 1 || bits == 2 || bits == 4 || bits == 8);
}

bool decode_pcx(const uint8_t* data, size_t size, decoded_picture& out) {
    pcx_header h{};
    if (!parse_header(data, size, h)) return false;
    const uint64_t line_bytes = uint64_t{h.bytes_per_line} * h.planes;
    // A run of two bytes yields at most 63: a stream this short cannot fill the picture, so
    // refuse before allocating what a forged header asks for.
    if (line_bytes * h.height > uint64_t{size - pcx_header_size} * 32) return false;

    decoded_picture pic;
    if (!allocate_picture(pic, h.width, h.height)) return false;
    std::vector<uint8_t> line(line_bytes);
    const bool true_colour = h.bits == 8 && h.planes >= 3;
    const palette_rgb pal = true_colour ? palette_rgb{} : pick_palette(data, size, h);
    rle_reader rle(data + pcx_header_size, data + size);
    for (uint32_t y = 0; y < h.height; ++y) {
        if (!rle.read_line(line.data(), line.size())) return false;
        uint8_t* row = pic.rgba + size_t{y} * h.width * 4;
        if (true_colour) {
            convert_true_colour_line(line.data(), h, row);
        } else {
            convert_indexed_line(line.data(), h, pal, row);
        }
    }
    out = std::move(pic);
    return true;
}

}  // namespace orv
