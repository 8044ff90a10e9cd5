// Glue to libpng: every bit depth, colour type and interlacing of PNG decoded straight into the
// picture's buffer as B, G, R, A bytes (the image store's 0xAARRGGBB words). Palette and
// transparency (tRNS) become straight alpha; 16-bit samples keep their high byte, as PIL reduces
// them; an embedded ICC profile (iCCP) is converted to sRGB and the EXIF orientation (eXIf)
// applied. gAMA and cHRM are read as PIL and ImageMagick read them, as notes that change no
// pixel: the stored values are shown. Program thread only (and the fuzzer's thread).
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "imageio/colour_profile.h"
#include "imageio/decoders.h"
#include "imageio/orientation.h"
#include "imageio/picture_bounds.h"
#include "imageio/picture_memory.h"

namespace orv {
namespace {

constexpr size_t png_signature_size = 8;

// The encoded bytes libpng reads from, in order.
struct byte_source {
    const uint8_t* data;
    size_t size;
    size_t at;
};

void read_bytes(png_structp png, png_bytep into, size_t count) {
    auto* src = static_cast<byte_source*>(png_get_io_ptr(png));
    if (count > src->size - src->at) png_error(png, "file ends early");
    std::memcpy(into, src->data + src->at, count);
    src->at += count;
}

// libpng's texts and warnings are not shown; a fatal error jumps straight back to the setjmp of
// png_jmpbuf (returning would make libpng print the text before it jumps).
[[noreturn]] void jump_back(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void stay_silent(png_structp, png_const_charp) {}

// Everything the decode holds, freed on every way out, also after a jump.
struct png_session {
    png_structp png = nullptr;
    png_infop info = nullptr;
    byte_source source{};
    ~png_session() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

// Bytes libpng holds beside our buffer: two rows of the widest layout (8 bytes a pixel), and the
// inflater's window.
uint64_t library_bytes(uint32_t width) {
    return uint64_t{width} * 8 * 2 + (64 << 10);
}

// Runs libpng from the signature to the last row. This function holds no object with a
// destructor and reads none of its locals after a jump, so the jump skips nothing.
bool run_decode(png_session& s, decoded_picture& pic) {
    png_structp png = s.png;
    png_infop info = s.info;
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, &s.source, read_bytes);
    png_set_user_limits(png, max_picture_side, max_picture_side);
    // PIL does not check the checksums of the picture data either; ancillary chunks with a bad
    // checksum are dropped quietly.
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_DEFAULT);
    png_read_info(png, info);
    const uint32_t width = png_get_image_width(png, info);
    const uint32_t height = png_get_image_height(png, info);
    const declared_picture declared{width, height, 0, false};
    if (!picture_size_ok(width, height) ||
        !general_size_backed(general_format::png, s.source.data, s.source.size, declared) ||
        !picture_fits_memory(width, height, library_bytes(width))) {
        return false;
    }
    const int colour_type = png_get_color_type(png, info);
    // Palette to colour, low grey depths to 8 bits, tRNS to an alpha channel; 16 bits to their
    // high byte; grey to three channels; 255 as alpha where the file has none; and B, G, R order.
    png_set_expand(png);
    png_set_strip_16(png);
    if (!(colour_type & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t{width} * 4) return false;
    if (!allocate_picture(pic, width, height)) return false;
    pic.order = pixel_order::argb_words;
    // Interlaced pictures are put together in our buffer over the passes: every row is read
    // and written once per pass, so the rows are handed over all at once.
    const size_t stride = size_t{width} * 4;
    for (int pass = 0; pass < passes; ++pass) {
        for (uint32_t y = 0; y < height; ++y) png_read_row(png, pic.rgba + y * stride, nullptr);
    }
    return true;
}

// Chunks after the picture data (eXIf may come there). A failure here keeps the picture: its
// rows are complete, only the notes after them are lost.
bool read_end(png_session& s) {
    if (setjmp(png_jmpbuf(s.png))) return false;
    png_read_end(s.png, s.info);
    return true;
}

}  // namespace

bool decode_png(const uint8_t* data, size_t size, decoded_picture& out) {
    if (size < png_signature_size || png_sig_cmp(data, 0, png_signature_size) != 0) return false;
    png_session s;
    s.source = byte_source{data, size, 0};
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, jump_back, stay_silent);
    if (!s.png) return false;
    s.info = png_create_info_struct(s.png);
    if (!s.info) return false;
    decoded_picture pic;
    if (!run_decode(s, pic)) return false;
    read_end(s);
    png_charp name = nullptr;
    int compression = 0;
    png_bytep icc = nullptr;
    png_uint_32 icc_size = 0;
    if (png_get_iCCP(s.png, s.info, &name, &compression, &icc, &icc_size) & PNG_INFO_iCCP) {
        convert_profile_to_srgb(icc, icc_size, pic);
    }
    png_bytep exif = nullptr;
    png_uint_32 exif_size = 0;
    if (png_get_eXIf_1(s.png, s.info, &exif_size, &exif) & PNG_INFO_eXIf) {
        apply_orientation(pic, exif_orientation(exif, exif_size));
    }
    out = std::move(pic);
    return true;
}

}  // namespace orv
