// Writers of forged picture files: valid headers declaring a large size over a handful of data
// bytes. Test thread only.
#include "imageio/fixture_bytes.h"
#include "imageio/forged_pictures.h"

namespace orv::test {
namespace {

// Every buffer starts empty and grows through put_bytes and the fixed-width writers, which
// reserve room before they insert (fixture_bytes.h).

void put_text(bytes& b, const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
}

// A JPEG marker segment: marker, 16-bit length (counting itself), payload.
void put_segment(bytes& b, uint8_t marker, const bytes& payload) {
    put_bytes(b, {0xFF, marker});
    put16be(b, uint32_t(payload.size() + 2));
    b.insert(b.end(), payload.begin(), payload.end());
}

// CRC-32 of PNG chunks (type and data).
uint32_t crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return c ^ 0xFFFFFFFFu;
}

void put_png_chunk(bytes& b, const char* type, const bytes& data) {
    put32be(b, uint32_t(data.size()));
    const size_t start = b.size();
    put_text(b, type);
    b.insert(b.end(), data.begin(), data.end());
    put32be(b, crc32(b.data() + start, b.size() - start));
}

}  // namespace

forged_picture forged_ppm(uint32_t width, uint32_t height) {
    bytes b;
    put_text(b, "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n");
    b.insert(b.end(), 12, 0x80);
    return {"forged.ppm", b};
}

forged_picture forged_bmp(uint32_t width, uint32_t height) {
    bytes b;
    put_bytes(b, {'B', 'M'});
    put32le(b, 54);  // file size
    put32le(b, 0);
    put32le(b, 54);  // pixel data offset
    put32le(b, 40);  // info header size
    put32le(b, width);
    put32le(b, height);
    put16le(b, 1);                              // planes
    put16le(b, 24);                             // bits per pixel
    for (int i = 0; i < 6; ++i) put32le(b, 0);  // uncompressed, sizes, resolution, palette
    return {"forged.bmp", b};
}

forged_picture forged_tga(uint32_t width, uint32_t height) {
    bytes b;
    put_bytes(b, {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0});  // true colour, uncompressed, no palette
    put16le(b, width);
    put16le(b, height);
    put_bytes(b, {24, 0});
    b.insert(b.end(), 12, 0x40);
    return {"forged.tga", b};
}

forged_picture forged_psd(uint32_t width, uint32_t height) {
    bytes b;
    put_text(b, "8BPS");
    put16be(b, 1);
    b.insert(b.end(), 6, 0);
    put16be(b, 3);  // channels
    put32be(b, height);
    put32be(b, width);
    put16be(b, 8);  // bits per channel
    put16be(b, 3);  // RGB
    for (int section = 0; section < 3; ++section) put32be(b, 0);
    put16be(b, 0);  // raw data
    b.insert(b.end(), 12, 0x20);
    return {"forged.psd", b};
}

forged_picture forged_gif(uint32_t width, uint32_t height) {
    bytes b;
    put_text(b, "GIF89a");
    put16le(b, width);
    put16le(b, height);
    put_bytes(b, {0x80, 0, 0});  // two-colour global palette
    put_bytes(b, {0, 0, 0, 255, 255, 255});
    b.push_back(0x2C);
    put32le(b, 0);  // frame at 0, 0
    put16le(b, width);
    put16le(b, height);
    b.push_back(0);
    put_bytes(b, {2, 2, 0x4C, 0x01, 0});  // LZW: clear, 0, end
    b.push_back(0x3B);
    return {"forged.gif", b};
}

// Baseline greyscale JPEG whose Huffman tables hold one one-bit code each (DC difference 0, end
// of block), so every zero bit of the scan is a whole grey block.
forged_picture forged_jpeg(uint32_t width, uint32_t height) {
    bytes b;
    put_bytes(b, {0xFF, 0xD8});
    bytes dqt;
    put_bytes(dqt, {0});
    dqt.insert(dqt.end(), 64, 1);
    put_segment(b, 0xDB, dqt);
    bytes sof;
    put_bytes(sof, {8});
    put16be(sof, height);
    put16be(sof, width);
    put_bytes(sof, {1, 1, 0x11, 0});
    put_segment(b, 0xC0, sof);
    bytes dc;
    put_bytes(dc, {0x00, 1});
    dc.insert(dc.end(), 15, 0);
    dc.push_back(0x00);
    put_segment(b, 0xC4, dc);
    bytes ac;
    put_bytes(ac, {0x10, 1});
    ac.insert(ac.end(), 15, 0);
    ac.push_back(0x00);
    put_segment(b, 0xC4, ac);
    put_segment(b, 0xDA, {1, 1, 0x00, 0, 63, 0});
    b.insert(b.end(), 16, 0);
    put_bytes(b, {0xFF, 0xD9});
    return {"forged.jpg", b};
}

// An 8-bit RGBA PNG whose image data is one stored deflate block of 16 zero bytes.
forged_picture forged_png(uint32_t width, uint32_t height) {
    bytes b;
    put_bytes(b, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
    bytes ihdr;
    put32be(ihdr, width);
    put32be(ihdr, height);
    put_bytes(ihdr, {8, 6, 0, 0, 0});
    put_png_chunk(b, "IHDR", ihdr);
    bytes idat;
    put_bytes(idat, {0x78, 0x01, 0x01, 16, 0, 0xEF, 0xFF});
    idat.insert(idat.end(), 16, 0);
    put32be(idat, 0x00100001);  // Adler-32 of 16 zero bytes
    put_png_chunk(b, "IDAT", idat);
    put_png_chunk(b, "IEND", {});
    return {"forged.png", b};
}

forged_picture forged_svg(uint32_t width, uint32_t height) {
    const std::string text = R"(<svg xmlns="http://www.w3.org/2000/svg" width=")" +
                             std::to_string(width) + R"(" height=")" + std::to_string(height) +
                             R"("><rect width="8" height="8" fill="#c03"/></svg>)";
    return {"forged.svg", bytes(text.begin(), text.end())};
}

std::vector<forged_picture> forged_pictures(uint32_t width, uint32_t height, uint32_t svg_side) {
    return {forged_ppm(width, height), forged_bmp(width, height),     forged_tga(width, height),
            forged_psd(width, height), forged_gif(width, height),     forged_jpeg(width, height),
            forged_png(width, height), forged_svg(svg_side, svg_side)};
}

}  // namespace orv::test
