// Our own TGA decoder: colour-mapped (8 or 16-bit indexes into 15, 16, 24 or 32-bit maps with any
// first entry), true-colour (15, 16, 24, 32 bits) and grey (8 bits, 16 with alpha) pictures, raw
// or run-length coded, in all four orientations of the descriptor's bits. The attribute bits are
// alpha where the file says so: by the extension area's attributes type when there is one, else
// by the header.
// Program thread only (and the fuzzer's thread); no state between calls.
#include <algorithm>
#include <iterator>
#include <vector>

#include "imageio/byte_view.h"
#include "imageio/own_decoders.h"

namespace orv {
namespace {

constexpr size_t header_size = 18;
constexpr uint32_t type_mapped = 1, type_true_colour = 2, type_grey = 3, type_rle_flag = 8;
constexpr uint32_t right_to_left = 0x10, top_to_bottom = 0x20;

// The footer of a file with an extension area: its offset, the developer area's, the signature.
constexpr size_t footer_size = 26;
constexpr char footer_signature[] = "TRUEVISION-XFILE.";  // with its terminating zero
// The extension area's fixed part, and where in it the attributes type lies.
constexpr size_t extension_size = 495, attributes_type_at = 494;

// What the attribute bits of each pixel hold, by the extension area's attributes type: no
// alpha (0), undefined data to ignore (1) or to keep (2), alpha (3), premultiplied alpha (4).
// Unstated: no extension area, or a type the format does not define.
enum class tga_attributes : uint8_t { not_alpha, alpha, premultiplied, unstated };
constexpr tga_attributes attributes_by_type[] = {
    tga_attributes::not_alpha, tga_attributes::not_alpha, tga_attributes::not_alpha,
    tga_attributes::alpha, tga_attributes::premultiplied};

struct tga_layout {
    uint32_t type = 0;  // without the run-length flag
    bool rle = false;
    uint32_t width = 0, height = 0, bits = 0, alpha_bits = 0, descriptor = 0;
    uint32_t map_first = 0, map_length = 0, map_bits = 0;
    size_t map_at = 0, pixels_at = 0;
    tga_attributes attributes = tga_attributes::unstated;
};

bool depth_allowed(const tga_layout& l) {
    if (l.type == type_mapped) {
        const bool map_ok =
            l.map_bits == 15 || l.map_bits == 16 || l.map_bits == 24 || l.map_bits == 32;
        return (l.bits == 8 || l.bits == 16) && map_ok && l.map_length > 0;
    }
    if (l.type == type_grey) return l.bits == 8 || l.bits == 16;
    if (l.type == type_true_colour) {
        return l.bits == 15 || l.bits == 16 || l.bits == 24 || l.bits == 32;
    }
    return false;
}

bool read_layout(const byte_view& b, tga_layout& l) {
    if (b.size < header_size) return false;
    const uint32_t map_type = b.u8(1), type = b.u8(2);
    l.type = type & ~type_rle_flag;
    l.rle = (type & type_rle_flag) != 0;
    if (map_type > 1 || l.type < type_mapped || l.type > type_grey || type > 11) return false;
    if (l.type == type_mapped && map_type != 1) return false;
    l.map_first = b.u16le(3);
    l.map_length = b.u16le(5);
    l.map_bits = b.u8(7);
    l.width = b.u16le(12);
    l.height = b.u16le(14);
    l.bits = b.u8(16);
    l.descriptor = b.u8(17);
    l.alpha_bits = l.descriptor & 15;
    if (!picture_size_ok(l.width, l.height) || !depth_allowed(l)) return false;
    l.map_at = header_size + b.u8(0);
    const uint64_t map_bytes = map_type ? uint64_t{l.map_length} * ((l.map_bits + 7) / 8) : 0;
    if (!b.has(l.map_at, map_bytes)) return false;
    l.pixels_at = l.map_at + size_t(map_bytes);
    return l.pixels_at < b.size;
}

// The attributes type of the extension area named by the footer, when the file has both and the
// area lies between the header and the footer.
tga_attributes attributes_of(const byte_view& b) {
    const size_t signature_size = sizeof footer_signature;
    if (b.size < header_size + footer_size ||
        !std::equal(footer_signature, footer_signature + signature_size,
                    b.data + b.size - signature_size)) {
        return tga_attributes::unstated;
    }
    const uint32_t at = b.u32le(b.size - footer_size);
    if (at < header_size || uint64_t{at} + extension_size > b.size - footer_size ||
        b.u16le(at) < extension_size) {
        return tga_attributes::unstated;
    }
    const uint32_t type = b.u8(at + attributes_type_at);
    return type < std::size(attributes_by_type) ? attributes_by_type[type]
                                                : tga_attributes::unstated;
}

// Whether the attribute bits of a sample of `bits` are alpha. Where the extension area does not
// say, the header's count of attribute bits does, the only statement such a file makes about
// them: a 5-5-5 word's top bit is alpha when it counts one (writers of plain 5-5-5 pictures count
// none), the fourth byte of 32 bits and the second of 16-bit grey when it counts any. A count the
// file did not mean shows the picture opaque, never invisible.
bool attributes_are_alpha(const tga_layout& l, uint32_t bits, bool grey) {
    if (grey ? bits != 16 : bits != 16 && bits != 32) return false;
    if (l.attributes != tga_attributes::unstated) return l.attributes != tga_attributes::not_alpha;
    return bits == 16 && !grey ? l.alpha_bits == 1 : l.alpha_bits > 0;
}

// One pixel's colour from its bytes: 5-5-5 words (the top bit alpha or not), B, G, R or
// B, G, R, A bytes, grey bytes (with alpha for 16 bits).
uint32_t colour_of(const uint8_t* s, uint32_t bits, bool grey, const tga_layout& l) {
    const auto word = [](uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
        return r | g << 8 | b << 16 | a << 24;
    };
    const bool alpha = attributes_are_alpha(l, bits, grey);
    if (grey) return word(s[0], s[0], s[0], alpha ? s[1] : 255);
    if (bits == 15 || bits == 16) {
        const uint32_t v = s[0] | uint32_t{s[1]} << 8;
        const uint32_t a = alpha && !(v & 0x8000) ? 0 : 255;
        return word(scale_sample(v >> 10 & 31, 31), scale_sample(v >> 5 & 31, 31),
                    scale_sample(v & 31, 31), a);
    }
    return word(s[2], s[1], s[0], alpha ? s[3] : 255);
}

std::vector<uint32_t> read_map(const byte_view& b, const tga_layout& l) {
    std::vector<uint32_t> map(l.map_length);
    const size_t entry = (l.map_bits + 7) / 8;
    // The entries' attribute bits follow the picture's rule for samples of their size.
    for (size_t i = 0; i < map.size(); ++i) {
        map[i] = colour_of(b.data + l.map_at + i * entry, l.map_bits, false, l);
    }
    return map;
}

// Pixels arrive in file order; this places them by the descriptor's orientation bits.
struct pixel_sink {
    const tga_layout& l;
    decoded_picture& pic;
    uint64_t pos = 0;

    void put(uint32_t word) {
        const uint32_t r = uint32_t(pos / l.width), c = uint32_t(pos % l.width);
        const uint32_t y = l.descriptor & top_to_bottom ? r : l.height - 1 - r;
        const uint32_t x = l.descriptor & right_to_left ? l.width - 1 - c : c;
        uint8_t* px = pic.rgba + (size_t{y} * l.width + x) * 4;
        px[0] = uint8_t(word);
        px[1] = uint8_t(word >> 8);
        px[2] = uint8_t(word >> 16);
        px[3] = uint8_t(word >> 24);
        ++pos;
    }
};

struct pixel_reader {
    const tga_layout& l;
    const std::vector<uint32_t>& map;
    size_t bytes;

    uint32_t operator()(const uint8_t* s) const {
        if (l.type != type_mapped) return colour_of(s, l.bits, l.type == type_grey, l);
        const uint32_t index = bytes == 2 ? s[0] | uint32_t{s[1]} << 8 : s[0];
        // An index outside the map is black, as the map's own missing entries would be.
        const uint32_t i = index - l.map_first;
        return index >= l.map_first && i < map.size() ? map[i] : 0xFF000000u;
    }
};

}  // namespace

bool looks_like_tga(const uint8_t* data, size_t size) {
    tga_layout l;
    return read_layout(byte_view{data, size}, l);
}

bool decode_tga(const uint8_t* data, size_t size, decoded_picture& out) {
    const byte_view b{data, size};
    tga_layout l;
    if (!read_layout(b, l)) return false;
    l.attributes = attributes_of(b);
    const size_t bytes = (l.bits + 7) / 8;
    const uint64_t pixels = uint64_t{l.width} * l.height, left = size - l.pixels_at;
    // Raw pixels must all be present; a run packet of two bytes or more stands for at most 128.
    if (l.rle ? pixels > left * 128 : pixels * bytes > left) return false;
    const std::vector<uint32_t> map =
        l.type == type_mapped ? read_map(b, l) : std::vector<uint32_t>();
    const pixel_reader read{l, map, bytes};
    decoded_picture pic;
    if (!allocate_picture(pic, l.width, l.height)) return false;
    pixel_sink sink{l, pic};
    size_t p = l.pixels_at;
    while (sink.pos < pixels) {
        uint32_t count = 1;
        bool run = false;
        if (l.rle) {
            if (p >= size) return false;
            count = (data[p] & 0x7F) + 1u;
            run = data[p++] & 0x80;
        }
        count = uint32_t(std::min<uint64_t>(count, pixels - sink.pos));
        if (!b.has(p, run ? bytes : uint64_t{count} * bytes)) return false;
        for (uint32_t i = 0; i < count; ++i) sink.put(read(data + p + (run ? 0 : i * bytes)));
        p += run ? bytes : size_t{count} * bytes;
    }
    if (l.attributes == tga_attributes::premultiplied) unpremultiply_to_argb_words(pic);
    out = std::move(pic);
    return true;
}

}  // namespace orv
