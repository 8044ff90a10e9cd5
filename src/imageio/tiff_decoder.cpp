// Glue to libtiff: the file is read from memory through client procedures; the first page's
// grey, RGB and CMYK samples are turned into colours by tiff_samples.cpp, anything else by
// libtiff's general RGBA reader (its premultiplied result turned back into straight alpha). The
// page is then turned upright by its orientation tag and converted from its ICC profile to sRGB.
// Program thread only (and the fuzzer's thread); errors go to a handler of this open, not to
// libtiff's process-wide one.
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "imageio/colour_profile.h"
#include "imageio/format_signatures.h"
#include "imageio/library_decoders.h"
#include "imageio/library_ref.h"
#include "imageio/orientation.h"
#include "imageio/picture_memory.h"
#include "imageio/tiff_samples.h"

namespace orv {
namespace {

struct memory_file {
    const uint8_t* data;
    toff_t size;
    toff_t pos = 0;
};

tmsize_t read_proc(thandle_t h, void* buf, tmsize_t n) {
    auto* f = static_cast<memory_file*>(h);
    if (n < 0) return -1;
    const toff_t left = f->pos < f->size ? f->size - f->pos : 0;
    const toff_t count = std::min<toff_t>(left, toff_t(n));
    if (count) std::memcpy(buf, f->data + f->pos, count);
    f->pos += count;
    return tmsize_t(count);
}

tmsize_t write_proc(thandle_t, void*, tmsize_t) {
    return -1;
}

toff_t seek_proc(thandle_t h, toff_t offset, int whence) {
    auto* f = static_cast<memory_file*>(h);
    toff_t base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? f->size : 0;
    f->pos = base + offset;
    return f->pos;
}

int close_proc(thandle_t) {
    return 0;
}
toff_t size_proc(thandle_t h) {
    return static_cast<memory_file*>(h)->size;
}
int map_proc(thandle_t, void**, toff_t*) {
    return 0;
}
void unmap_proc(thandle_t, void*, toff_t) {}

// A broken file is an ordinary "could not load": its messages are dropped.
int quiet(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

using tiff_ref = library_ref<TIFF, TIFFClose>;

TIFF* open_memory(memory_file& file) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, quiet, nullptr);
    // No single buffer of libtiff's (a strip or a tile) may be larger than what is left.
    const uint64_t cap = std::min<uint64_t>(available_memory_bytes(), uint64_t{1} << 62);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(cap));
    TIFF* t = TIFFClientOpenExt("memory", "rm", &file, read_proc, write_proc, seek_proc, close_proc,
                                size_proc, map_proc, unmap_proc, options);
    TIFFOpenOptionsFree(options);
    return t;
}

// libtiff's general reader, for every page read_tiff_samples leaves to it (palettes, YCbCr, CIE
// Lab, LogLuv). Asked for the page's own orientation, it keeps the rows in their stored order.
bool read_rgba(TIFF* t, uint32_t width, uint32_t height, uint16_t orientation,
               decoded_picture& out) {
    char message[1024];
    if (!TIFFRGBAImageOK(t, message)) return false;
    decoded_picture pic;
    if (!allocate_picture(pic, width, height)) return false;
    auto* raster = reinterpret_cast<uint32_t*>(pic.rgba);
    if (!TIFFReadRGBAImageOriented(t, width, height, raster, orientation, 1)) return false;
    unpremultiply_to_argb_words(pic);  // libtiff's R, G, B, A bytes are premultiplied
    out = std::move(pic);
    return true;
}

}  // namespace

bool decode_tiff(const uint8_t* data, size_t size, decoded_picture& out) {
    if (size < 8 || !is_tiff_signature(data, size)) return false;
    memory_file file{data, toff_t(size)};
    tiff_ref tif{open_memory(file)};
    if (!tif.p) return false;
    uint32_t width = 0, height = 0;
    if (!TIFFGetField(tif.p, TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tif.p, TIFFTAG_IMAGELENGTH, &height) || !picture_fits_memory(width, height)) {
        return false;
    }
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tif.p, TIFFTAG_ORIENTATION, &orientation);
    decoded_picture pic;
    if (!read_tiff_samples(tif.p, width, height, pic)) {
        // libtiff's reader starts on a fresh open, so that no codec state of a failed read
        // carries over.
        tif.reset();
        file.pos = 0;
        tif.reset(open_memory(file));
        if (!tif.p || !read_rgba(tif.p, width, height, orientation, pic)) return false;
    }
    if (!apply_orientation(pic, orientation)) return false;
    uint32_t icc_size = 0;
    void* icc = nullptr;
    if (TIFFGetField(tif.p, TIFFTAG_ICCPROFILE, &icc_size, &icc) && icc && icc_size) {
        convert_profile_to_srgb(static_cast<const uint8_t*>(icc), icc_size, pic);
    }
    out = std::move(pic);
    return true;
}

}  // namespace orv
