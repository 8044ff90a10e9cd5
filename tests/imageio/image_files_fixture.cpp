// Writers of the small image files the image-loading tests decode. PNG, JPEG and BMP come from
// stb_image_write (its implementation ships in Debian's libstb), QOI from qoi_encode; PCX, GIF
// and TGA are written here byte by byte. Test thread only.
#include <qoi.h>
#include <stb_image_write.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "imageio/fixture_bytes.h"
#include "imageio/image_files.h"

namespace orv::test {

uint32_t rgba_picture::argb(uint32_t x, uint32_t y) const {
    // Pixels lie row by row at four bytes each, so (2, 1) in a picture 7 wide starts at byte (7 +
    // 2) * 4 = 36. The size_t cast keeps the product from wrapping at 32 bits. Coordinates are not
    // checked against the size.
    const uint8_t* p = &rgba[(size_t{y} * width + x) * 4];
    return uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}

rgba_picture gradient_picture(uint32_t width, uint32_t height) {
    rgba_picture p{width, height, bytes(size_t{width} * height * 4)};
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // The sums are cut to their low eight bits. Pixel (2, 1) gets R 85, G 60, B 103 and A
            // 255 - 43 = 212, so swapped channels or a lost alpha show up in a comparison.
            uint8_t* px = &p.rgba[(size_t{y} * width + x) * 4];
            px[0] = uint8_t(x * 37 + y * 11);
            px[1] = uint8_t(y * 53 + 7);
            px[2] = uint8_t(x * 5 + y * 90 + 3);
            px[3] = uint8_t(255 - (x * 13 + y * 17) % 256);
        }
    }
    return p;
}

namespace {

// stb_image_write may hand over a file in several pieces. Appending keeps them in order, and
// context must point to the vector that collects them.
void append_to(void* context, void* data, int size) {
    auto* out = static_cast<bytes*>(context);
    const auto* b = static_cast<const uint8_t*>(data);
    out->insert(out->end(), b, b + size);
}

}  // namespace

bytes encode_png(const rgba_picture& p) {
    bytes out;
    stbi_write_png_to_func(append_to, &out, int(p.width), int(p.height), 4, p.rgba.data(),
                           int(p.width * 4));
    return out;
}

bytes encode_bmp(const rgba_picture& p) {
    bytes rgb;
    // The fourth byte of each pixel is left out before the call, so the writer sees three
    // components and the file carries no alpha.
    for (size_t i = 0; i < p.rgba.size(); i += 4) rgb.insert(rgb.end(), &p.rgba[i], &p.rgba[i] + 3);
    bytes out;
    stbi_write_bmp_to_func(append_to, &out, int(p.width), int(p.height), 3, rgb.data());
    return out;
}

bytes encode_jpeg(const rgba_picture& p, int quality) {
    bytes out;
    // JPEG has no alpha channel, so the fourth component is passed but does not reach the file.
    stbi_write_jpg_to_func(append_to, &out, int(p.width), int(p.height), 4, p.rgba.data(), quality);
    return out;
}

bytes encode_qoi(const rgba_picture& p) {
    const qoi_desc desc{p.width, p.height, 4, QOI_SRGB};
    int len = 0;
    void* data = qoi_encode(p.rgba.data(), &desc, &len);
    if (!data) throw std::runtime_error("qoi_encode failed");
    // The buffer comes from malloc inside qoi_encode and belongs to the caller, so it is copied
    // into the vector and then released with free.
    bytes out(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + len);
    std::free(data);
    return out;
}

// ---- GIF ------------------------------------------------------------------------------------
namespace {

// LSB-first packing of LZW codes into 255-byte sub-blocks.
class gif_code_writer {
   public:
    void put(uint32_t code, uint32_t bits) {
        // Fewer than 8 bits are pending on entry, so a 9-bit code brings the total to at most 16
        // and fits the accumulator. Code 256 put first emits byte 0x00 and leaves a single 1 bit;
        // index 5 then gives 1 | 5 << 1 = 0x0B as the next byte and leaves 2 bits.
        acc_ |= code << fill_;
        fill_ += bits;
        while (fill_ >= 8) {
            data_.push_back(uint8_t(acc_));
            acc_ >>= 8;
            fill_ -= 8;
        }
    }
    void finish(bytes& out) {
        // Leftover bits go out as one last byte with zeros above them, otherwise the end code
        // could be cut off.
        if (fill_ > 0) data_.push_back(uint8_t(acc_));
        // The length prefix is one byte, hence the 255 limit: 600 bytes become blocks of 255, 255
        // and 90. The zero length written afterwards closes the image data.
        for (size_t i = 0; i < data_.size(); i += 255) {
            const size_t n = std::min<size_t>(255, data_.size() - i);
            out.push_back(uint8_t(n));
            out.insert(out.end(), data_.begin() + long(i), data_.begin() + long(i + n));
        }
        out.push_back(0);
    }

   private:
    bytes data_;
    uint32_t acc_ = 0;
    uint32_t fill_ = 0;
};

}  // namespace

bytes encode_gif(uint32_t width, uint32_t height, const bytes& indexes,
                 const std::array<uint8_t, 768>& palette_rgb) {
    bytes out = {'G', 'I', 'F', '8', '9', 'a'};
    put16le(out, width);
    put16le(out, height);
    out.insert(out.end(), {0xF7, 0, 0});  // global table of 256 colours
    out.insert(out.end(), palette_rgb.begin(), palette_rgb.end());
    out.push_back(0x2C);
    put16le(out, 0);
    put16le(out, 0);
    put16le(out, width);
    put16le(out, height);
    // No flags are set: the image uses the global table and its rows are stored from top to
    // bottom, not interlaced.
    out.push_back(0);
    out.push_back(8);  // minimum code size
    // Every pixel is sent as a literal 9-bit code; a clear code every 100 codes keeps the
    // decoder's table from ever needing 10-bit codes.
    gif_code_writer codes;
    const uint32_t clear = 256, end = 257;
    for (size_t i = 0; i < indexes.size(); ++i) {
        // Index 0 also meets the condition, so the stream begins with a clear code. The 100
        // literals after a clear add at most 99 table entries, 258 to 356, well below 512 where
        // codes would grow to 10 bits.
        if (i % 100 == 0) codes.put(clear, 9);
        codes.put(indexes[i], 9);
    }
    codes.put(end, 9);
    codes.finish(out);
    out.push_back(0x3B);
    return out;
}

// ---- PCX ------------------------------------------------------------------------------------
namespace {

uint32_t pcx_bytes_per_line(const pcx_layout& s) {
    uint32_t n = (s.width * s.bits + 7) / 8 + s.pad_bytes;
    return n + (n & 1);
}

bytes pcx_plane_line(const pcx_layout& s, const bytes& values, uint32_t y, uint32_t plane) {
    bytes line(pcx_bytes_per_line(s), 0);
    for (uint32_t x = 0; x < s.width; ++x) {
        const size_t i = size_t{y} * s.width + x;
        if (s.bits == 8) {
            // True-colour values are interleaved per pixel, while PCX stores whole planes, so one
            // component is picked out of every group of s.planes bytes.
            line[x] = s.planes == 1 ? values[i] : values[i * s.planes + plane];
            continue;
        }
        // The lowest bits of the index go to plane 0. With 1 bit and 4 planes, index 5 gives 1, 0,
        // 1, 0 for planes 0 to 3.
        const uint32_t field = (values[i] >> (plane * s.bits)) & ((1u << s.bits) - 1);
        const uint32_t per_byte = 8 / s.bits;
        // The leftmost pixel takes the highest bits of a byte: at 1 bit, x = 2 is shifted by 8 - 3
        // = 5. This needs a depth that divides 8. Bytes past the width stay zero.
        line[x / per_byte] |= uint8_t(field << (8 - s.bits * (x % per_byte + 1)));
    }
    return line;
}

void rle_encode(const bytes& line, bytes& out) {
    for (size_t i = 0; i < line.size();) {
        size_t run = 1;
        while (i + run < line.size() && run < 63 && line[i + run] == line[i]) ++run;
        // A byte with its two top bits set is a count held in the low six bits, so a run stops at
        // 63 and a lone value from 0xC0 up needs a count of 1. The bytes 7, 7, 7, 0xC5 become
        // 0xC3, 7, 0xC1, 0xC5.
        if (run > 1 || line[i] >= 0xC0) out.push_back(uint8_t(0xC0 | run));
        out.push_back(line[i]);
        i += run;
    }
}

}  // namespace

bytes encode_pcx(const pcx_layout& s, const bytes& values) {
    bytes out(128, 0);
    out[0] = 10;
    out[1] = 5;
    out[2] = 1;
    out[3] = uint8_t(s.bits);
    // The header holds the last column and row, counted from the zero origin left in bytes 4 to 7.
    // Width 300 is stored as 299, bytes 0x2B and 0x01. Both sides must be at least 1.
    out[8] = uint8_t(s.width - 1);
    out[9] = uint8_t((s.width - 1) >> 8);
    out[10] = uint8_t(s.height - 1);
    out[11] = uint8_t((s.height - 1) >> 8);
    std::copy(s.header_palette.begin(), s.header_palette.end(), out.begin() + 16);
    out[65] = uint8_t(s.planes);
    const uint32_t bpl = pcx_bytes_per_line(s);
    out[66] = uint8_t(bpl);
    out[67] = uint8_t(bpl >> 8);
    out[68] = 1;
    for (uint32_t y = 0; y < s.height; ++y) {
        bytes line;
        for (uint32_t plane = 0; plane < s.planes; ++plane) {
            const bytes part = pcx_plane_line(s, values, y, plane);
            line.insert(line.end(), part.begin(), part.end());
        }
        // The planes of a row are joined before packing, so a run may cross from one plane to the
        // next but not into the next row.
        rle_encode(line, out);
    }
    if (s.with_trailer) {
        // The marker byte and the 768 palette bytes must come last, because readers look for the
        // marker 769 bytes before the end of the file.
        out.push_back(12);
        out.insert(out.end(), s.trailer_palette.begin(), s.trailer_palette.end());
    }
    return out;
}

// ---- TGA ------------------------------------------------------------------------------------
bytes encode_pcx_lookalike_tga(uint32_t width, uint32_t height, const bytes& indexes,
                               const std::array<uint8_t, 6>& two_colours_rgb) {
    // ID length 10, colour map present, colour-mapped image: bytes 0-2 are 10, 1, 1, and the
    // first colour-map index 8 makes byte 3 read as 8 bits per pixel. The map's two entries are
    // then indexes 8 and 9.
    constexpr uint8_t first_index = 8;
    bytes out = {10, 1, 1};
    // The low byte, 8, lands at offset 3 where PCX keeps its depth, and the zero high byte follows
    // at offset 4.
    put16le(out, first_index);
    put16le(out, 2);  // colour-map entries
    out.push_back(24);
    put16le(out, 0);
    put16le(out, 0);
    put16le(out, width);
    put16le(out, height);
    out.push_back(8);
    out.push_back(0x20);             // rows top to bottom
    // The count must equal the ID length in byte 0, or the colour map would be read from the wrong
    // place. Header, ID and map take 18 + 10 + 6 = 34 bytes.
    out.insert(out.end(), 10, 'i');  // the ID field
    for (int i = 0; i < 2; ++i) {    // colour map entries are B, G, R
        out.push_back(two_colours_rgb[i * 3 + 2]);
        out.push_back(two_colours_rgb[i * 3 + 1]);
        out.push_back(two_colours_rgb[i * 3]);
    }
    // Stored pixels count from the map's first index, so 0 becomes 8 and 1 becomes 9. Larger input
    // values would point past the two entries.
    for (uint8_t i : indexes) out.push_back(uint8_t(i + first_index));
    return out;
}

// ---- Files ----------------------------------------------------------------------------------
temp_dir::temp_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orv_imageio_XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and the final
    // name is known only after it returns.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

temp_dir::~temp_dir() {
    std::error_code ec;
    // The overload with an error code reports a failed removal through ec, where the other one
    // would throw out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

std::string temp_dir::write(const std::string& name, const bytes& data) const {
    const std::string full = path_ + "/" + name;
    // Opening empties an existing file of that name, so a test may reuse a name. The stream is
    // closed on return, before the caller can load the file.
    std::ofstream f(full, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    return full;
}

std::string temp_dir::write_text(const std::string& name, const std::string& text) const {
    return write(name, bytes(text.begin(), text.end()));
}

}  // namespace orv::test
