// Forged picture files: a few bytes whose header declares a huge picture, one per format whose
// decoder takes the size from a header. Byte writers of our own, shared by the image-loading
// tests and the viewer's end-to-end tests. Test thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orv::test {

struct forged_picture {
    std::string name;           // file name with the format's usual extension
    std::vector<uint8_t> data;  // the whole file
};

// Every forged file declares width x height pixels (23170 x 23170 unless a format's own limit
// is lower); SVG declares `svg_side` x `svg_side`.
std::vector<forged_picture> forged_pictures(uint32_t width, uint32_t height, uint32_t svg_side);

forged_picture forged_ppm(uint32_t width, uint32_t height);
forged_picture forged_bmp(uint32_t width, uint32_t height);
forged_picture forged_tga(uint32_t width, uint32_t height);
forged_picture forged_psd(uint32_t width, uint32_t height);
forged_picture forged_gif(uint32_t width, uint32_t height);
forged_picture forged_jpeg(uint32_t width, uint32_t height);
forged_picture forged_png(uint32_t width, uint32_t height);
forged_picture forged_svg(uint32_t width, uint32_t height);

}  // namespace orv::test
