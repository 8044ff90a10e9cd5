// The general decoder's first stage: a file whose signature names a format we decode ourselves
// goes to that decoder, and a GIF the general decoder would refuse is mended first; anything
// refused here still goes on to stb_image.
// Program thread only (and the fuzzer's thread).
#include "imageio/own_decoders.h"

#include <algorithm>
#include <vector>

#include "imageio/byte_view.h"
#include "imageio/decoders.h"
#include "imageio/picture_bounds.h"

namespace orv {
namespace {

constexpr size_t gif_screen_size = 13;  // signature, screen width and height, flags, 2 more

// Where the first image descriptor starts (its 0x2C byte) after the screen, the global palette
// and any extensions; 0 when the data ends before it.
size_t gif_first_image_at(const byte_view& b) {
    size_t p = gif_screen_size;
    if (b.u8(10) & 0x80) p += size_t{3} << ((b.u8(10) & 7) + 1);
    while (p < b.size) {
        const uint32_t tag = b.data[p];
        if (tag == 0x2C) return b.has(p, 10) ? p : 0;
        if (tag != 0x21) return 0;
        p += 2;  // extension introducer and label, then sub-blocks up to an empty one
        while (p < b.size && b.data[p] != 0) p += size_t{b.data[p]} + 1;
        ++p;
    }
    return 0;
}

// A GIF whose first image reaches beyond its logical screen, which the general decoder refuses:
// the screen is widened to hold the image, as other decoders show such a file, and the copy
// goes to the general decoder.
bool decode_gif_beyond_screen(const byte_view& b, decoded_picture& out) {
    const size_t at = gif_first_image_at(b);
    if (at == 0) return false;
    const uint32_t right = b.u16le(at + 1) + b.u16le(at + 5);
    const uint32_t bottom = b.u16le(at + 3) + b.u16le(at + 7);
    const uint32_t width = b.u16le(6), height = b.u16le(8);
    if (right <= width && bottom <= height) return false;
    if (right > max_picture_side || bottom > max_picture_side) return false;
    std::vector<uint8_t> copy(b.data, b.data + b.size);
    copy[6] = uint8_t(std::max(width, right));
    copy[7] = uint8_t(std::max(width, right) >> 8);
    copy[8] = uint8_t(std::max(height, bottom));
    copy[9] = uint8_t(std::max(height, bottom) >> 8);
    return decode_general(copy.data(), copy.size(), out);
}

}  // namespace

bool decode_own_format(const uint8_t* data, size_t size, decoded_picture& out) {
    switch (general_format_of(data, size)) {
        case general_format::bmp:
            return decode_bmp(data, size, out);
        case general_format::pnm:
            return decode_pnm(data, size, out);
        case general_format::tga:
            return decode_tga(data, size, out);
        case general_format::hdr:
            return decode_hdr(data, size, out);
        case general_format::gif:
            return decode_gif_beyond_screen(byte_view{data, size}, out);
        default:
            return false;
    }
}

}  // namespace orv
