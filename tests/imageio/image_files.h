// Small image files made by the tests themselves: PCX, GIF and TGA by tiny writers of our own,
// PNG, JPEG and BMP through stb_image_write, QOI through qoi_encode, SVG as text.
// Test thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orv::test {

using bytes = std::vector<uint8_t>;

// A picture as straight R, G, B, A bytes.
struct rgba_picture {
    uint32_t width = 0;
    uint32_t height = 0;
    bytes rgba;
    uint32_t argb(uint32_t x, uint32_t y) const;  // 0xAARRGGBB of one pixel
};

// Picture whose every pixel is different in each channel, alpha included.
rgba_picture gradient_picture(uint32_t width, uint32_t height);

bytes encode_png(const rgba_picture& p);
bytes encode_bmp(const rgba_picture& p);  // 24-bit: alpha is dropped
bytes encode_jpeg(const rgba_picture& p, int quality);
bytes encode_qoi(const rgba_picture& p);
// GIF89a of palette indexes (one byte per pixel) with a 256-entry RGB palette.
bytes encode_gif(uint32_t width, uint32_t height, const bytes& indexes,
                 const std::array<uint8_t, 768>& palette_rgb);

// PCX of `planes` planes of `bits` bits per pixel. `values` holds, per pixel, the index (all
// layouts with fewer than 8 bits or one 8-bit plane) or, for 8-bit true colour, `planes` bytes.
// The header palette (16 RGB) and for 8 bits x 1 plane the 256-entry trailer are written.
struct pcx_layout {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bits = 8;
    uint32_t planes = 1;
    uint32_t pad_bytes = 0;  // extra bytes per plane line beyond what the width needs (kept even)
    std::array<uint8_t, 48> header_palette{};
    std::array<uint8_t, 768> trailer_palette{};
    bool with_trailer = false;
};
bytes encode_pcx(const pcx_layout& layout, const bytes& values);

// Colour-mapped TGA whose first bytes also read as a PCX header (10, 1, 1, 8).
bytes encode_pcx_lookalike_tga(uint32_t width, uint32_t height, const bytes& indexes,
                               const std::array<uint8_t, 6>& two_colours_rgb);

// A fresh directory under the system temporary folder, removed with its files at destruction.
class temp_dir {
   public:
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    const std::string& path() const { return path_; }
    std::string write(const std::string& name, const bytes& data) const;  // full path
    std::string write_text(const std::string& name, const std::string& text) const;

   private:
    std::string path_;
};

}  // namespace orv::test
