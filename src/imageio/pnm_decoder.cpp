// Our own PNM decoder: PBM, PGM and PPM in their plain-text (P1-P3) and raw (P4-P6) forms and PAM
// (P7), any maximum value up to 65535 (samples scaled to 8 bits, rounded), grey, grey with alpha,
// RGB and RGB with alpha. Program thread only (and the fuzzer's thread); no state between calls.
#include <algorithm>
#include <string_view>

#include "imageio/byte_view.h"
#include "imageio/own_decoders.h"

namespace orv {
namespace {

struct pnm_layout {
    char kind = 0;  // '1' to '7'
    uint32_t width = 0, height = 0, depth = 0, maxval = 0;
    size_t pixels_at = 0;
};

bool is_space(uint8_t c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// A cursor over the header text: white space and comments are skipped before every number.
struct text_reader {
    const byte_view& b;
    size_t p;

    void skip_space() {
        while (p < b.size) {
            if (b.data[p] == '#') {
                while (p < b.size && b.data[p] != '\n' && b.data[p] != '\r') ++p;
            } else if (is_space(b.data[p])) {
                ++p;
            } else {
                break;
            }
        }
    }
    // A decimal number up to `limit`; false when there is none or it is larger.
    bool number(uint32_t limit, uint32_t& v) {
        skip_space();
        if (p >= b.size || b.data[p] < '0' || b.data[p] > '9') return false;
        uint64_t n = 0;
        while (p < b.size && b.data[p] >= '0' && b.data[p] <= '9') {
            n = n * 10 + (b.data[p++] - '0');
            if (n > limit) return false;
        }
        v = uint32_t(n);
        return true;
    }
    // One plain-PBM digit, which needs no space around it.
    bool bit(uint32_t& v) {
        skip_space();
        if (p >= b.size || (b.data[p] != '0' && b.data[p] != '1')) return false;
        v = b.data[p++] - '0';
        return true;
    }
    std::string_view word() {
        skip_space();
        const size_t start = p;
        while (p < b.size && !is_space(b.data[p])) ++p;
        return {reinterpret_cast<const char*>(b.data + start), p - start};
    }
};

// PAM's header: WIDTH, HEIGHT, DEPTH, MAXVAL and TUPLTYPE lines up to ENDHDR; the depth alone
// says what the channels are (1 grey, 2 grey and alpha, 3 RGB, 4 RGB and alpha).
bool read_pam_header(text_reader& t, pnm_layout& l) {
    for (;;) {
        const std::string_view key = t.word();
        if (key.empty()) return false;
        if (key == "ENDHDR") break;
        if (key == "TUPLTYPE") {
            while (t.p < t.b.size && t.b.data[t.p] != '\n') ++t.p;
            continue;
        }
        uint32_t v = 0;
        if (!t.number(UINT32_MAX, v)) return false;
        if (key == "WIDTH")
            l.width = v;
        else if (key == "HEIGHT")
            l.height = v;
        else if (key == "DEPTH")
            l.depth = v;
        else if (key == "MAXVAL")
            l.maxval = v;
        else
            return false;
    }
    if (t.p >= t.b.size || t.b.data[t.p] != '\n') return false;
    l.pixels_at = t.p + 1;
    return l.depth >= 1 && l.depth <= 4;
}

bool read_layout(const byte_view& b, pnm_layout& l) {
    if (b.u8(0) != 'P' || b.u8(1) < '1' || b.u8(1) > '7') return false;
    l.kind = char(b.u8(1));
    text_reader t{b, 2};
    if (l.kind == '7') {
        if (!read_pam_header(t, l)) return false;
    } else {
        const bool bitmap = l.kind == '1' || l.kind == '4';
        l.depth = l.kind == '3' || l.kind == '6' ? 3 : 1;
        if (!t.number(UINT32_MAX, l.width) || !t.number(UINT32_MAX, l.height)) return false;
        l.maxval = 1;
        if (!bitmap && !t.number(65535, l.maxval)) return false;
        // Raw samples start after exactly one white-space byte; plain ones after any.
        if (t.p >= b.size || !is_space(b.data[t.p])) return false;
        l.pixels_at = t.p + 1;
    }
    return l.maxval >= 1 && l.maxval <= 65535 && picture_size_ok(l.width, l.height);
}

// R, G, B, A of one pixel from its samples.
void put_samples(uint8_t* px, const uint32_t* s, const pnm_layout& l) {
    uint8_t v[4] = {};
    for (uint32_t c = 0; c < l.depth; ++c) v[c] = scale_sample(std::min(s[c], l.maxval), l.maxval);
    const bool grey = l.depth <= 2;
    px[0] = v[0];
    px[1] = grey ? v[0] : v[1];
    px[2] = grey ? v[0] : v[2];
    px[3] = l.depth == 2 ? v[1] : l.depth == 4 ? v[3] : 255;
}

bool decode_raw(const byte_view& b, const pnm_layout& l, decoded_picture& pic) {
    const size_t sample_bytes = l.maxval > 255 ? 2 : 1;
    const size_t row = size_t{l.width} * l.depth * sample_bytes;
    if (uint64_t{row} * l.height > b.size - l.pixels_at) return false;
    if (!allocate_picture(pic, l.width, l.height)) return false;
    const uint8_t* src = b.data + l.pixels_at;
    uint8_t* dst = pic.rgba;
    for (size_t i = 0; i < size_t{l.width} * l.height; ++i, dst += 4) {
        uint32_t s[4];
        for (uint32_t c = 0; c < l.depth; ++c, src += sample_bytes) {
            s[c] = sample_bytes == 2 ? uint32_t{src[0]} << 8 | src[1] : src[0];
        }
        put_samples(dst, s, l);
    }
    return true;
}

// Raw PBM: rows of bits, most significant first, each row whole bytes; 1 is black.
bool decode_raw_bitmap(const byte_view& b, const pnm_layout& l, decoded_picture& pic) {
    const size_t row = (size_t{l.width} + 7) / 8;
    if (uint64_t{row} * l.height > b.size - l.pixels_at) return false;
    if (!allocate_picture(pic, l.width, l.height)) return false;
    for (uint32_t y = 0; y < l.height; ++y) {
        const uint8_t* src = b.data + l.pixels_at + y * row;
        uint8_t* dst = pic.rgba + size_t{y} * l.width * 4;
        for (uint32_t x = 0; x < l.width; ++x, dst += 4) {
            const uint8_t v = src[x / 8] >> (7 - x % 8) & 1 ? 0 : 255;
            dst[0] = dst[1] = dst[2] = v;
            dst[3] = 255;
        }
    }
    return true;
}

// Plain text: every sample a decimal number (a PBM digit needs no space), so each takes at least
// one byte, which bounds the size before the picture is allocated.
bool decode_plain(const byte_view& b, const pnm_layout& l, decoded_picture& pic) {
    const uint64_t samples = uint64_t{l.width} * l.height * l.depth;
    if (samples > b.size - l.pixels_at + 1) return false;
    if (!allocate_picture(pic, l.width, l.height)) return false;
    text_reader t{b, l.pixels_at};
    uint8_t* dst = pic.rgba;
    for (size_t i = 0; i < size_t{l.width} * l.height; ++i, dst += 4) {
        uint32_t s[4] = {};
        if (l.kind == '1') {
            if (!t.bit(s[0])) return false;
            s[0] = 1 - s[0];
        } else {
            for (uint32_t c = 0; c < l.depth; ++c) {
                if (!t.number(65535, s[c])) return false;
            }
        }
        put_samples(dst, s, l);
    }
    return true;
}

}  // namespace

bool decode_pnm(const uint8_t* data, size_t size, decoded_picture& out) {
    const byte_view b{data, size};
    pnm_layout l;
    if (!read_layout(b, l) || l.pixels_at > size) return false;
    decoded_picture pic;
    bool ok = false;
    if (l.kind == '4') {
        ok = decode_raw_bitmap(b, l, pic);
    } else if (l.kind <= '3') {
        ok = decode_plain(b, l, pic);
    } else {
        ok = decode_raw(b, l, pic);
    }
    if (!ok) return false;
    out = std::move(pic);
    return true;
}

}  // namespace orv
