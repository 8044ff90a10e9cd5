// Our own Radiance HDR decoder: RGBE pixels flat, in the run-length scanlines of today's writers,
// or in the old run-length form (a pixel 1, 1, 1, n repeats the one before), which the general
// decoder refuses. Colours become 8 bits the way the general decoder makes them (gamma 2.2, scale
// 1), so that every HDR file looks as it always did. Program thread only (and the fuzzer's
// thread); no state between calls.
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "imageio/byte_view.h"
#include "imageio/own_decoders.h"

namespace orv {
namespace {

// Old run-length repeats double their reach each time they follow one another, so a few bytes
// can stand for any size; the data must be at least this share of the pixels. Today's run-length
// scanlines stay far below it (two bytes for at most 127 bytes of one channel).
constexpr uint64_t hdr_pixels_per_byte = 1024;
constexpr uint32_t new_rle_min_width = 8, new_rle_max_width = 0x7FFF;

struct hdr_layout {
    uint32_t width = 0, height = 0;
    size_t pixels_at = 0;
};

// The line starting at `p` (without its end), and p moved past it; empty at the end of data.
std::string_view next_line(const byte_view& b, size_t& p) {
    const size_t start = p;
    while (p < b.size && b.data[p] != '\n') ++p;
    const std::string_view line(reinterpret_cast<const char*>(b.data + start), p - start);
    if (p < b.size) ++p;
    return line;
}

bool parse_number(std::string_view& s, uint32_t& v) {
    size_t i = 0;
    uint64_t n = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && n <= max_picture_side) {
        n = n * 10 + uint32_t(s[i++] - '0');
    }
    if (i == 0 || n > max_picture_side) return false;
    v = uint32_t(n);
    s.remove_prefix(i);
    return true;
}

bool read_layout(const byte_view& b, hdr_layout& l) {
    if (!b.starts(0, "#?RADIANCE\n") && !b.starts(0, "#?RGBE\n")) return false;
    size_t p = 0;
    next_line(b, p);
    for (;;) {  // header lines up to an empty one; only the RGBE format is read
        if (p >= b.size) return false;
        const std::string_view line = next_line(b, p);
        if (line.empty()) break;
        if (line.starts_with("FORMAT=") && line != "FORMAT=32-bit_rle_rgbe") return false;
    }
    std::string_view res = next_line(b, p);  // the usual orientation only: rows from the top
    if (!res.starts_with("-Y ")) return false;
    res.remove_prefix(3);
    if (!parse_number(res, l.height) || !res.starts_with(" +X ")) return false;
    res.remove_prefix(4);
    if (!parse_number(res, l.width) || !res.empty()) return false;
    l.pixels_at = p;
    return picture_size_ok(l.width, l.height) && p < b.size;
}

// One channel of an RGBE pixel as the general decoder makes it 8 bits.
uint8_t to_8bit(uint32_t mantissa, uint32_t exponent) {
    if (exponent == 0) return 0;
    const float linear = float(mantissa) * std::ldexp(1.0f, int(exponent) - (128 + 8));
    const float z = float(std::pow(double(linear), double(1.0f / 2.2f))) * 255 + 0.5f;
    return z <= 0 ? 0 : z >= 255 ? 255 : uint8_t(int(z));
}

void put_rgbe(const uint8_t* rgbe, uint8_t* px) {
    px[0] = to_8bit(rgbe[0], rgbe[3]);
    px[1] = to_8bit(rgbe[1], rgbe[3]);
    px[2] = to_8bit(rgbe[2], rgbe[3]);
    px[3] = 255;
}

// A scanline of today's run-length form: each channel coded on its own, a count above 128 a
// run of one byte, else that many literal bytes.
bool read_rle_scanline(const byte_view& b, size_t& p, uint32_t width, uint8_t* rgbe) {
    p += 4;
    for (uint32_t c = 0; c < 4; ++c) {
        uint32_t x = 0;
        while (x < width) {
            if (p >= b.size) return false;
            uint32_t count = b.data[p++];
            const bool run = count > 128;
            if (run) count -= 128;
            if (count == 0 || count > width - x || !b.has(p, run ? 1 : count)) return false;
            for (uint32_t i = 0; i < count; ++i, ++x)
                rgbe[size_t{x} * 4 + c] = b.data[p + (run ? 0 : i)];
            p += run ? 1 : count;
        }
    }
    return true;
}

// Flat pixels, or the old form where a pixel 1, 1, 1, n repeats the previous one n times, n
// shifted 8 bits further for each repeat that follows another.
bool read_old_scanline(const byte_view& b, size_t& p, uint32_t width, uint8_t* rgbe,
                       uint8_t* previous) {
    uint32_t x = 0, shift = 0;
    while (x < width) {
        if (!b.has(p, 4)) return false;
        const uint8_t* q = b.data + p;
        p += 4;
        if (q[0] == 1 && q[1] == 1 && q[2] == 1) {
            if (shift > 24) return false;
            const uint64_t count = uint64_t{q[3]} << shift;
            if (count > width - x) return false;
            for (uint64_t i = 0; i < count; ++i, ++x)
                std::memcpy(rgbe + size_t{x} * 4, previous, 4);
            shift += 8;
        } else {
            std::memcpy(rgbe + size_t{x} * 4, q, 4);
            std::memcpy(previous, q, 4);
            ++x;
            shift = 0;
        }
    }
    return true;
}

}  // namespace

bool decode_hdr(const uint8_t* data, size_t size, decoded_picture& out) {
    const byte_view b{data, size};
    hdr_layout l;
    if (!read_layout(b, l)) return false;
    if (uint64_t{l.width} * l.height > (size - l.pixels_at) * hdr_pixels_per_byte) return false;
    decoded_picture pic;
    if (!allocate_picture(pic, l.width, l.height)) return false;
    std::vector<uint8_t> rgbe(size_t{l.width} * 4);
    uint8_t previous[4] = {0, 0, 0, 0};
    size_t p = l.pixels_at;
    for (uint32_t y = 0; y < l.height; ++y) {
        const bool new_rle = l.width >= new_rle_min_width && l.width <= new_rle_max_width &&
                             b.u8(p) == 2 && b.u8(p + 1) == 2 && !(b.u8(p + 2) & 0x80) &&
                             (b.u8(p + 2) << 8 | b.u8(p + 3)) == l.width;
        const bool ok = new_rle ? read_rle_scanline(b, p, l.width, rgbe.data())
                                : read_old_scanline(b, p, l.width, rgbe.data(), previous);
        if (!ok) return false;
        uint8_t* row = pic.rgba + size_t{y} * l.width * 4;
        for (uint32_t x = 0; x < l.width; ++x) put_rgbe(&rgbe[size_t{x} * 4], row + size_t{x} * 4);
    }
    out = std::move(pic);
    return true;
}

}  // namespace orv
