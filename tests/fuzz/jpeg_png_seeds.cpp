// Seeds for the JPEG, PNG and EXIF targets: files in each layout the decoders read, written by
// the libraries' own encoders, with EXIF orientations and ICC profiles; EXIF blocks in both byte
// orders; PNGs tall enough to be handed over before their last row, with a 32 KiB window and
// the picture data in several chunks. Called by fuzz_seeds.
#include "fuzz/jpeg_png_seeds.h"

#include <fstream>
#include <string>

#include "imageio/jpeg_png_files.h"
#include "imageio/png_chunks.h"

namespace orv::test {
namespace {

// Encodes small pictures made from a repeatable byte pattern and writes each one, with two raw
// EXIF blocks, into the folder of the target that reads it. Nothing is random, so every run writes
// the same inputs. The sample bytes are sized from each layout first, because the encoders take
// bare rows, and the loop counter numbers the files.
void write(const std::string& path, const bytes& data) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// The i / 7 term keeps the pattern from repeating every 256 bytes; sums wrap to 8 bits, so byte 20
// is 260 + 2 = 262, stored as 6.
bytes samples(uint32_t width, uint32_t height, uint32_t per_pixel) {
    bytes s(size_t{width} * height * per_pixel);
    for (size_t i = 0; i < s.size(); ++i) s[i] = uint8_t(i * 13 + i / 7);
    return s;
}

}  // namespace

void write_jpeg_png_seeds(const std::string& root) {
    const bytes icc = channel_turning_profile(0);
    const jpeg_options jpegs[] = {
        {90, false, 3, 0, {}}, {80, true, 3, 6, {}},  {90, false, 1, 3, {}},
        {70, true, 1, 0, {}},  {90, false, 4, 8, {}}, {95, false, 3, 5, icc},
    };
    int n = 0;
    for (const jpeg_options& o : jpegs) {
        const uint32_t per_pixel = uint32_t(o.components);
        write(root + "/fuzz_jpeg/jpeg" + std::to_string(n++),
              write_jpeg(11, 7, samples(11, 7, per_pixel), o));
    }
    const bytes exif = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12,
                        0,   3,   0, 0,  0, 1, 0, 6, 0, 0, 0,    0};
    const png_layout pngs[] = {
        {PNG_COLOR_TYPE_GRAY, 1, false, {}, {}, {}, {}},
        {PNG_COLOR_TYPE_GRAY, 16, true, {}, {0, 9}, {}, {}},
        {PNG_COLOR_TYPE_PALETTE, 4, false, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {0, 128}, {}, {}},
        {PNG_COLOR_TYPE_RGB, 8, true, {}, {0, 1, 0, 2, 0, 3}, exif, {}},
        {PNG_COLOR_TYPE_RGB_ALPHA, 16, false, {}, {}, {}, icc},
        {PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, {}, {}, exif, {}},
    };
    n = 0;
    for (const png_layout& l : pngs) {
        for (const uint32_t height : {6u, 40u}) {
            const uint32_t channels = l.colour_type == PNG_COLOR_TYPE_RGB          ? 3
                                      : l.colour_type == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                                      : l.colour_type == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                                   : 1;
            const size_t rowbytes = (size_t{9} * channels * uint32_t(l.depth) + 7) / 8;
            bytes rows = samples(uint32_t(rowbytes), height, 1);
            if (l.colour_type == PNG_COLOR_TYPE_PALETTE) {
                for (uint8_t& v : rows) v &= 0x22;  // indexes 0..2 in both nibbles
            }
            bytes file = write_png(9, height, rows, l);
            if (height > 16) {
                // libpng's encoder declares a small window for so little data.
                const std::vector<png_chunk> chunks = png_chunks(file);
                const bytes stream = deflated(inflated(idat_stream(chunks)), 6);
                file = png_file(with_idat_stream(chunks, stream, 50));
            }
            write(root + "/fuzz_png/png" + std::to_string(n++), file);
        }
    }
    write(root + "/fuzz_exif/big_endian", exif);
    const bytes little = {'E', 'x',  'i', 'f', 0, 0, 'I', 'I', 42, 0,   8,   0,   0, 0,    2,
                          0,   0x0F, 1,   2,   0, 4, 0,   0,   0,  'a', 'b', 'c', 0, 0x12, 1,
                          3,   0,    1,   0,   0, 0, 8,   0,   0,  0,   0,   0,   0, 0};
    write(root + "/fuzz_exif/little_endian", little);
}

}  // namespace orv::test
