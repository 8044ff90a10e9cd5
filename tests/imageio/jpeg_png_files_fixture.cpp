// The writers of jpeg_png_files.h over libjpeg-turbo, libpng and LittleCMS. Test thread only.
#include <lcms2.h>

#include <algorithm>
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

void png_write_bytes(png_structp png, png_bytep data, size_t n) {
    auto* out = static_cast<bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
void png_flush_nothing(png_structp) {}

bytes save_profile(cmsHPROFILE p) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(p, nullptr, &size);
    bytes b(size);
    cmsSaveProfileToMem(p, b.data(), &size);
    cmsCloseProfile(p);
    // The header's creation date and time (six 16-bit fields from byte 24) are those of the save:
    // a fixed one instead makes the same profile the same bytes on every run.
    constexpr uint8_t fixed_date[12] = {0x07, 0xD0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
    if (b.size() >= 36) std::copy(fixed_date, fixed_date + 12, b.begin() + 24);
    return b;
}

}  // namespace

// `samples` holds `components` bytes a pixel.
bytes write_jpeg(uint32_t width, uint32_t height, const bytes& samples, const jpeg_options& o) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long out_size = 0;
    jpeg_mem_dest(&c, &out, &out_size);
    c.image_width = width;
    c.image_height = height;
    c.input_components = o.components;
    c.in_color_space = o.components == 1 ? JCS_GRAYSCALE : o.components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, o.quality, TRUE);
    if (o.components == 3) {
        c.comp_info[0].h_samp_factor = o.luma_h;
        c.comp_info[0].v_samp_factor = o.luma_v;
    }
    c.restart_in_rows = o.restart_rows;
    if (o.progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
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
    if (!o.icc.empty()) jpeg_write_icc_profile(&c, o.icc.data(), unsigned(o.icc.size()));
    const size_t stride = size_t{width} * unsigned(o.components);
    while (c.next_scanline < height) {
        JSAMPROW row = const_cast<uint8_t*>(samples.data() + c.next_scanline * stride);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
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
        if (l.colour_type == PNG_COLOR_TYPE_PALETTE) {
            png_set_tRNS(png, info, l.trns.data(), int(l.trns.size()), nullptr);
        } else {
            png_color_16 v{};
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
    const size_t rowbytes = png_get_rowbytes(png, info);
    std::vector<png_bytep> pointers(height);
    for (uint32_t y = 0; y < height; ++y)
        pointers[y] = const_cast<uint8_t*>(rows.data() + y * rowbytes);
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}
// sRGB's curve and white with its primaries turned: the file's red is sRGB green, its green sRGB
// blue, its blue sRGB red. `padding` bytes of copyright text make the profile longer than one
// JPEG marker holds.
bytes channel_turning_profile(size_t padding) {
    const cmsCIExyY d65{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{
        {0.3000, 0.6000, 1.0}, {0.1500, 0.0600, 1.0}, {0.6400, 0.3300, 1.0}};
    const cmsFloat64Number srgb_curve[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgb_curve);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE p = cmsCreateRGBProfile(&d65, &primaries, curves);
    cmsFreeToneCurve(curve);
    if (padding) {
        cmsMLU* text = cmsMLUalloc(nullptr, 1);
        cmsMLUsetASCII(text, "en", "US", std::string(padding, 'x').c_str());
        cmsWriteTag(p, cmsSigCopyrightTag, text);
        cmsMLUfree(text);
    }
    return save_profile(p);
}

}  // namespace orv::test
