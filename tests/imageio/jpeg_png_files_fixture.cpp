// The writers of jpeg_png_files.h over libjpeg-turbo and libpng. Test thread only.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "imageio/jpeg_png_files.h"

// jpeglib.h after the standard headers it uses without including.
// clang-format off
#include <jpeglib.h>
// clang-format on

namespace orv::test {
namespace {

// libpng hands over its output piece by piece; appending in call order builds the file in the
// vector that write_png registers as the io pointer, which must outlive the last write.
void png_write_bytes(png_structp png, png_bytep data, size_t n) {
    auto* out = static_cast<bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
// Given explicitly because with a null flush function libpng falls back to its own, which treats
// the io pointer as a FILE.
void png_flush_nothing(png_structp) {}

}  // namespace

bytes busy_samples(uint32_t width, uint32_t height, int components) {
    bytes s(size_t{width} * height * unsigned(components));
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            for (int c = 0; c < components; ++c) {
                // The hash is constant over blocks 3 wide and 2 high in each channel, and its six
                // bits add 0 to 63 to the gradient. In channel 0 of row 0, x = 2 gives 4 + 0 = 4
                // and x = 3, in the next block, gives 6 + 40 = 46. Sums above 255 wrap.
                const uint32_t h =
                    ((x / 3) * 73856093u) ^ ((y / 2) * 19349663u) ^ (unsigned(c) * 83492791u);
                s[(size_t{y} * width + x) * unsigned(components) + unsigned(c)] =
                    uint8_t(x * (2 + c) + y * (4 - c) + ((h >> 7) & 0x3F));
            }
        }
    }
    return s;
}

// `samples` holds `components` bytes a pixel.
bytes write_jpeg(uint32_t width, uint32_t height, const bytes& samples, const jpeg_options& o) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    // The standard handler ends the process on a fatal error, so no failure comes back to the
    // caller.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long out_size = 0;
    // Starting from null and 0, libjpeg allocates the buffer and grows it as needed.
    jpeg_mem_dest(&c, &out, &out_size);
    c.image_width = width;
    c.image_height = height;
    c.input_components = o.components;
    c.in_color_space = o.components == 1 ? JCS_GRAYSCALE : o.components == 4 ? JCS_CMYK : JCS_RGB;
    // Reads in_color_space, so that is set first; it also resets sampling and restart settings, so
    // the options are applied after it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, o.quality, TRUE);
    if (o.components == 3) {
        c.comp_info[0].h_samp_factor = o.luma_h;
        c.comp_info[0].v_samp_factor = o.luma_v;
    }
    c.restart_in_rows = o.restart_rows;
    if (o.progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    // Extra markers go between jpeg_start_compress and the first scanline; libjpeg rejects them
    // elsewhere.
    if (o.orientation) {
        // "Exif\0\0", a little-endian TIFF header and IFD0 with the one Orientation entry.
        const uint8_t exif[] = {'E', 'x',  'i', 'f', 0,
                                0,   'I',  'I', 42,  0,
                                8,   0,    0,   0,   1,
                                0,   0x12, 1,   3,   0,
                                1,   0,    0,   0,   uint8_t(o.orientation),
                                0,   0,    0,   0,   0,
                                0,   0};
        jpeg_write_marker(&c, JPEG_APP0 + 1, exif, sizeof exif);
    }
    // Splits a profile too big for one marker over several numbered APP2 chunks.
    if (!o.icc.empty()) jpeg_write_icc_profile(&c, o.icc.data(), unsigned(o.icc.size()));
    const size_t stride = size_t{width} * unsigned(o.components);
    while (c.next_scanline < height) {
        // JSAMPROW is not const, but the encoder only reads the row.
        JSAMPROW row = const_cast<uint8_t*>(samples.data() + c.next_scanline * stride);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // `out` and `out_size` are final only after jpeg_finish_compress, and destroying the
    // compressor leaves the buffer to be freed here.
    bytes b(out, out + out_size);
    std::free(out);
    return b;
}

// `rows` holds the packed rows of the layout, height x rowbytes.
bytes write_png(uint32_t width, uint32_t height, const bytes& rows, const png_layout& l) {
    bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, png_write_bytes, png_flush_nothing);
    png_set_IHDR(png, info, width, height, l.depth, l.colour_type,
                 l.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!l.palette.empty()) png_set_PLTE(png, info, l.palette.data(), int(l.palette.size()));
    if (!l.trns.empty()) {
        // Entry i of the palette takes alpha i; entries past the end of a shorter list stay
        // opaque.
        if (l.colour_type == PNG_COLOR_TYPE_PALETTE) {
            png_set_tRNS(png, info, l.trns.data(), int(l.trns.size()), nullptr);
        } else {
            png_color_16 v{};
            // The first sample serves as grey or red, and libpng picks by colour type: {0, 1} is
            // grey 1, {0, 3, 0, 8, 0, 13} is RGB 3, 8, 13.
            v.gray = v.red = uint16_t(l.trns[0] << 8 | l.trns[1]);
            if (l.trns.size() >= 6) {
                v.green = uint16_t(l.trns[2] << 8 | l.trns[3]);
                v.blue = uint16_t(l.trns[4] << 8 | l.trns[5]);
            }
            png_set_tRNS(png, info, nullptr, 0, &v);
        }
    }
    if (!l.icc.empty()) png_set_iCCP(png, info, "test", 0, l.icc.data(), png_uint_32(l.icc.size()));
    if (!l.exif.empty())
        png_set_eXIf_1(png, info, png_uint_32(l.exif.size()), const_cast<uint8_t*>(l.exif.data()));
    png_write_info(png, info);
    // Rounded up to whole bytes: 13 pixels of 1 bit take 2.
    const size_t rowbytes = png_get_rowbytes(png, info);
    std::vector<png_bytep> pointers(height);
    for (uint32_t y = 0; y < height; ++y)
        pointers[y] = const_cast<uint8_t*>(rows.data() + y * rowbytes);
    // Takes all rows at once because for Adam7 it goes over the picture once per pass.
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}
}  // namespace orv::test
