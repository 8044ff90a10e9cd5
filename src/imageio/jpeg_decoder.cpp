// Glue to libjpeg-turbo: JPEG decoded straight into the picture's buffer as B, G, R, A bytes (the
// image store's 0xAARRGGBB words), with the EXIF orientation (APP1) and the embedded ICC profile
// (APP2, in as many chunks as the file has) applied. Greyscale, progressive, CMYK and YCCK files
// are read; a file that ends early shows what its data holds (libjpeg fills the rest), as other
// viewers show a partial download. Lossless JPEG (SOF3) is refused: this libjpeg-turbo does not
// read it. Program thread only (and the fuzzer's thread).
#include <climits>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

// jpeglib.h uses size_t and FILE without including their headers.
// clang-format off
#include <cstddef>
#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>
// clang-format on

#include "imageio/colour_profile.h"
#include "imageio/decoders.h"
#include "imageio/orientation.h"
#include "imageio/picture_bounds.h"
#include "imageio/picture_memory.h"

namespace orv {
namespace {

// A progressive file may have any number of scans, and every scan walks all the picture's
// blocks; real files have about ten. Beyond this many the file is taken for hostile.
constexpr int max_scans = 500;

constexpr int exif_marker = JPEG_APP0 + 1;
constexpr int icc_marker = JPEG_APP0 + 2;

// libjpeg reports a fatal error through error_exit, which must not return: it jumps back to the
// decode's start. Warnings (corrupt data, a file cut short) are only counted.
struct jump_error_manager {
    jpeg_error_mgr base;
    std::jmp_buf back;
};

[[noreturn]] void jump_back(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<jump_error_manager*>(cinfo->err);
    std::longjmp(err->back, 1);
}

void stay_silent(j_common_ptr) {}

void limit_scans(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > max_scans) jump_back(cinfo);
}

// Everything the decode holds: the libjpeg object and the profile it assembled, freed on every
// way out, also after a jump.
struct jpeg_session {
    jpeg_decompress_struct cinfo{};
    jump_error_manager err{};
    jpeg_progress_mgr progress{};
    bool created = false;
    JOCTET* icc = nullptr;
    unsigned int icc_size = 0;
    uint8_t* band = nullptr;  // stored rows on their way to an upright picture
    int orientation = orientation_upright;
    bool cmyk = false;
    bool inverted = false;  // CMYK stored inverted (Adobe's APP14 marker)

    ~jpeg_session() {
        if (created) jpeg_destroy_decompress(&cinfo);
        std::free(icc);
        std::free(band);
    }
};

// The EXIF orientation of the first APP1 marker that holds EXIF data.
int orientation_of(const jpeg_decompress_struct& cinfo) {
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        if (m->marker == exif_marker && m->data_length >= 6 &&
            std::memcmp(m->data, "Exif\0\0", 6) == 0) {
            return exif_orientation(m->data, m->data_length);
        }
    }
    return orientation_upright;
}

// Bytes libjpeg holds beside our buffer: a progressive file keeps every coefficient of the
// picture (64 two-byte values per 8 x 8 block of each component) until its last scan.
uint64_t library_bytes(const jpeg_decompress_struct& cinfo) {
    const uint64_t pixels = uint64_t{cinfo.image_width} * cinfo.image_height;
    const uint64_t rows = uint64_t{cinfo.image_width} * 4 * 16;  // row groups and upsampling
    return cinfo.progressive_mode ? pixels * 2 * uint64_t(cinfo.num_components) + rows : rows;
}

// Runs libjpeg from the header to the last row. This function holds no object with a destructor
// and reads none of its locals after a jump, so the jump from the error handler skips nothing.
bool run_decode(jpeg_session& s, const uint8_t* data, size_t size, decoded_picture& pic) {
    jpeg_decompress_struct& cinfo = s.cinfo;
    cinfo.err = jpeg_std_error(&s.err.base);
    s.err.base.error_exit = jump_back;
    s.err.base.output_message = stay_silent;
    if (setjmp(s.err.back)) return false;
    jpeg_create_decompress(&cinfo);
    s.created = true;
    s.progress.progress_monitor = limit_scans;
    cinfo.progress = &s.progress;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_save_markers(&cinfo, exif_marker, 0xFFFF);
    jpeg_save_markers(&cinfo, icc_marker, 0xFFFF);
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) return false;
    // The declared size is checked before any pixel memory is taken: within the image record's
    // limits, backed by the bytes there are, and within the memory budget with libjpeg's own.
    const declared_picture declared{cinfo.image_width, cinfo.image_height,
                                    uint32_t(cinfo.num_components), false};
    if (!picture_size_ok(cinfo.image_width, cinfo.image_height) ||
        !general_size_backed(general_format::jpeg, data, size, declared) ||
        !picture_fits_memory(cinfo.image_width, cinfo.image_height, library_bytes(cinfo))) {
        return false;
    }
    const uint64_t budget = available_memory_bytes();
    cinfo.mem->max_memory_to_use = budget > uint64_t(LONG_MAX) ? LONG_MAX : long(budget);
    s.orientation = orientation_of(cinfo);
    if (!jpeg_read_icc_profile(&cinfo, &s.icc, &s.icc_size)) {
        s.icc = nullptr;
        s.icc_size = 0;
    }
    s.cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    s.inverted = s.cmyk && cinfo.saw_Adobe_marker;
    // libjpeg-turbo writes B, G, R and 255 itself, from colour and from greyscale alike; CMYK comes
    // out as four ink bytes a pixel (YCCK turned into CMYK) and is converted afterwards.
    cinfo.out_color_space = s.cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_calc_output_dimensions(&cinfo);
    if (cinfo.output_components != 4) return false;
    // A turned or mirrored picture is decoded a band of rows at a time into a small buffer and
    // each band put straight into its upright place: a portrait photo never needs the stored
    // picture and the upright one at once.
    const uint32_t width = cinfo.output_width, height = cinfo.output_height;
    const bool turned = s.orientation != orientation_upright;
    const bool swapped = orientation_swaps_sides(s.orientation);
    if (!allocate_picture(pic, swapped ? height : width, swapped ? width : height)) return false;
    constexpr JDIMENSION band_rows = 16;
    const size_t stride = size_t{width} * 4;
    if (turned) {
        s.band = static_cast<uint8_t*>(std::malloc(stride * band_rows));
        if (!s.band) return false;
    }
    const upright_placement placement = placement_of(s.orientation, width, height);
    jpeg_start_decompress(&cinfo);
    JSAMPROW rows[band_rows];
    while (cinfo.output_scanline < cinfo.output_height) {
        const JDIMENSION first = cinfo.output_scanline;
        const JDIMENSION left = cinfo.output_height - first;
        const JDIMENSION n = left < band_rows ? left : band_rows;
        for (JDIMENSION i = 0; i < n; ++i) {
            rows[i] = turned ? s.band + i * stride : pic.rgba + (first + i) * stride;
        }
        const JDIMENSION got = jpeg_read_scanlines(&cinfo, rows, n);
        if (got == 0) return false;
        if (turned) place_upright(s.band, first, got, width, placement, pic.rgba);
    }
    // The rest of the file (markers after the picture, the end marker) is not read: a picture
    // complete up to here is shown even when what follows is damaged.
    return true;
}

// PIL's conversion of ink to light without a profile: each channel is (255 - ink) x (255 - K)
// / 255, rounded the same way, so that a CMYK JPEG shows the colours the reference shows.
uint8_t light(uint8_t ink, uint8_t not_black) {
    const unsigned t = unsigned(ink) * not_black + 128;
    const unsigned ink_part = (t + (t >> 8)) >> 8;
    return uint8_t(not_black - ink_part);
}

void cmyk_to_bgra(decoded_picture& pic, bool inverted) {
    uint8_t* p = pic.rgba;
    const size_t n = size_t{pic.width} * pic.height;
    for (size_t i = 0; i < n; ++i, p += 4) {
        uint8_t c = p[0], m = p[1], y = p[2], k = p[3];
        if (inverted)
            c = uint8_t(255 - c), m = uint8_t(255 - m), y = uint8_t(255 - y), k = uint8_t(255 - k);
        const uint8_t not_black = uint8_t(255 - k);
        p[0] = light(y, not_black);
        p[1] = light(m, not_black);
        p[2] = light(c, not_black);
        p[3] = 255;
    }
}

}  // namespace

bool decode_jpeg(const uint8_t* data, size_t size, decoded_picture& out) {
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
    jpeg_session s;
    decoded_picture pic;
    if (!run_decode(s, data, size, pic)) return false;
    if (s.cmyk) {
        if (!s.icc || !convert_cmyk_profile_to_srgb(s.icc, s.icc_size, s.inverted, pic)) {
            cmyk_to_bgra(pic, s.inverted);
        }
    }
    pic.order = pixel_order::argb_words;
    if (s.icc && !s.cmyk) convert_profile_to_srgb(s.icc, s.icc_size, pic);
    out = std::move(pic);
    return true;
}

}  // namespace orv
