// Glue to libheif: the primary image's declared size is checked before it is decoded, and the
// library's interleaved RGBA rows are copied into our buffer as 0xAARRGGBB words. The library
// applies the clean aperture, rotation and mirroring itself while decoding (it is never told to
// ignore them); an ICC profile, or else wide-gamut primaries named by code points, are converted
// to sRGB.
// Program thread only (and the fuzzer's thread).
#include <libheif/heif.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "imageio/colour_profile.h"
#include "imageio/library_decoders.h"
#include "imageio/library_ref.h"
#include "imageio/nclx_profile.h"
#include "imageio/picture_memory.h"

namespace orv {
namespace {

// Pixels by which a decoded image's side may exceed the picture's declared size: the codecs code
// whole blocks of up to 128 x 128 pixels.
constexpr int coding_block_margin = 128;
// Bytes a pixel the library holds while decoding: its planes (up to 16 bits for each of three
// channels) and its interleaved RGBA image.
constexpr uint64_t library_bytes_per_pixel = 12;

using heif_context_ref = library_ref<heif_context, heif_context_free>;
using heif_handle_ref = library_ref<heif_image_handle, heif_image_handle_release>;
using heif_image_ref = library_ref<heif_image, heif_image_release>;

// The library answers "maybe" for the generic brands (mif1, mif2) that cameras and phones put
// first in their files, with heic only among the compatible brands. The whole file is in hand, so
// that answer never means "too few bytes": such files are read, and the library's own parse
// decides.
bool is_heif(const uint8_t* data, size_t size) {
    if (size < 12 || size > INT_MAX) return false;
    const heif_filetype_result kind = heif_check_filetype(data, int(size));
    return kind == heif_filetype_yes_supported || kind == heif_filetype_maybe;
}

bool copy_rows(const heif_image* image, decoded_picture& out) {
    const int width = heif_image_get_width(image, heif_channel_interleaved);
    const int height = heif_image_get_height(image, heif_channel_interleaved);
    int stride = 0;
    const uint8_t* rows = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    if (!rows || width <= 0 || height <= 0 || stride < width * 4) return false;
    decoded_picture pic;
    if (!allocate_picture(pic, uint32_t(width), uint32_t(height))) return false;
    // The copy (needed anyway: the library's rows may be padded) also swaps red and blue, which
    // turns the pixels into the image store's 0xAARRGGBB words.
    uint8_t* to = pic.rgba;
    for (uint32_t y = 0; y < pic.height; ++y) {
        const uint8_t* from = rows + size_t(y) * size_t(stride);
        for (uint32_t x = 0; x < pic.width; ++x, from += 4, to += 4) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
            to[3] = from[3];
        }
    }
    pic.order = pixel_order::argb_words;
    out = std::move(pic);
    return true;
}

struct nclx_ref {
    heif_color_profile_nclx* n = nullptr;
    ~nclx_ref() {
        if (n) heif_nclx_color_profile_free(n);
    }
};

// Colours to sRGB: by the ICC profile (prof or rICC) when there is one, else by the nclx
// primaries. A profile that cannot be used leaves the colours as they are.
void make_srgb(const heif_image_handle* handle, decoded_picture& pic) {
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
    if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
        const size_t size = heif_image_handle_get_raw_color_profile_size(handle);
        if (size == 0 || !decode_memory_fits(size)) return;
        std::unique_ptr<uint8_t[]> icc(new (std::nothrow) uint8_t[size]);
        if (!icc ||
            heif_image_handle_get_raw_color_profile(handle, icc.get()).code != heif_error_Ok) {
            return;
        }
        convert_profile_to_srgb(icc.get(), size, pic);
        return;
    }
    nclx_ref nclx;
    if (heif_image_handle_get_nclx_color_profile(handle, &nclx.n).code != heif_error_Ok ||
        !nclx.n) {
        return;
    }
    convert_nclx_to_srgb(uint16_t(nclx.n->color_primaries),
                         uint16_t(nclx.n->transfer_characteristics), pic);
}

}  // namespace

bool decode_heif(const uint8_t* data, size_t size, decoded_picture& out) {
    if (!is_heif(data, size)) return false;
    heif_context_ref ctx{heif_context_alloc()};
    if (!ctx.p) return false;
    heif_context_set_maximum_image_size_limit(ctx.p, int(max_picture_side));
    heif_context_set_max_decoding_threads(ctx.p, 0);
    if (heif_context_read_from_memory_without_copy(ctx.p, data, size, nullptr).code !=
        heif_error_Ok) {
        return false;
    }
    heif_handle_ref handle;
    if (heif_context_get_primary_image_handle(ctx.p, &handle.p).code != heif_error_Ok) return false;
    const int width = heif_image_handle_get_width(handle.p);
    const int height = heif_image_handle_get_height(handle.p);
    if (width <= 0 || height <= 0) return false;
    // A grid or overlay declares its canvas once more in its own data, and the library allocates
    // that canvas, however large, before it decodes a tile; its only limit is one on each side.
    // No side may go beyond the picture's declared size by more than a coded image's rounding to
    // whole coding blocks (at most 128 pixels), and a square canvas of that side, at the bytes a
    // pixel the library holds, must fit the memory budget.
    const uint64_t budget_pixels = decode_memory_budget() / library_bytes_per_pixel;
    const uint64_t square_side = uint64_t(std::sqrt(double(budget_pixels)));
    const uint64_t side =
        std::min<uint64_t>(uint64_t(std::max(width, height)) + coding_block_margin, square_side);
    heif_context_set_maximum_image_size_limit(ctx.p, int(std::min<uint64_t>(side, INT_MAX)));
    // The library decodes into planes of its own and converts them into an RGBA image of its own.
    const uint64_t library_bytes = 2 * uint64_t(width) * uint64_t(height) * 4;
    if (!picture_fits_memory(uint32_t(width), uint32_t(height), library_bytes)) return false;
    heif_image_ref image;
    if (heif_decode_image(handle.p, &image.p, heif_colorspace_RGB, heif_chroma_interleaved_RGBA,
                          nullptr)
            .code != heif_error_Ok) {
        return false;
    }
    decoded_picture pic;
    if (!copy_rows(image.p, pic)) return false;
    make_srgb(handle.p, pic);
    out = std::move(pic);
    return true;
}

}  // namespace orv
