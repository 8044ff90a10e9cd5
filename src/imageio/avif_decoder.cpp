// Glue to libavif: the container is parsed first, its declared size checked, and only then the
// AV1 planes decoded and converted to 8-bit RGBA straight into our buffer. The library reports
// the clean aperture, rotation and mirroring and leaves them to us; they are applied in that
// order, the order the format prescribes, to the converted pixels, so that a crop may start at
// any pixel whatever the chroma subsampling. An embedded ICC profile, or else wide-gamut
// primaries named by code points, are converted to sRGB.
// Program thread only (and the fuzzer's thread).
#include <avif/avif.h>

#include <optional>
#include <utility>

#include "imageio/colour_profile.h"
#include "imageio/library_decoders.h"
#include "imageio/library_ref.h"
#include "imageio/nclx_profile.h"
#include "imageio/orientation.h"
#include "imageio/picture_memory.h"

namespace orv {
namespace {

using avif_decoder_ref = library_ref<avifDecoder, avifDecoderDestroy>;

// The decoded planes: three (or four) planes of up to 16 bits per sample beside our buffer.
uint64_t plane_bytes(const avifImage& image) {
    const uint64_t samples = uint64_t{image.width} * image.height;
    const uint64_t per_sample = image.depth > 8 ? 2 : 1;
    return samples * per_sample * 4;
}

bool convert_to_rgba(const avifImage& image, decoded_picture& out) {
    decoded_picture pic;
    if (!allocate_picture(pic, image.width, image.height)) return false;
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, &image);
    rgb.format = AVIF_RGB_FORMAT_BGRA;  // the image store's 0xAARRGGBB words
    rgb.depth = 8;
    // The library's automatic choice falls back to nearest-neighbour chroma where its fast path
    // has no bilinear filter (12-bit 4:2:0 into B, G, R, A), which puts colour edges up to 19
    // levels off; bilinear is asked for at every depth, from the fast path where it has it.
    rgb.chromaUpsampling = AVIF_CHROMA_UPSAMPLING_BILINEAR;
    // libyuv's conversions of 10-bit planes to 8-bit RGB keep too few bits of the coefficients
    // (3 levels off); the library's own conversion computes each sample at full precision and
    // rounds it to 8 bits once, as a 16-bit conversion rounded afterwards would. At 8 bits libyuv
    // is within a level and many times faster, and keeps that work.
    rgb.avoidLibYUV = image.depth > 8 ? AVIF_TRUE : AVIF_FALSE;
    rgb.pixels = pic.rgba;
    rgb.rowBytes = pic.width * 4;
    if (avifImageYUVToRGB(&image, &rgb) != AVIF_RESULT_OK) return false;
    pic.order = pixel_order::argb_words;
    out = std::move(pic);
    return true;
}

// irot's angle counts quarter turns anticlockwise; the EXIF orientation that turns back.
constexpr int orientation_of_rotation[4] = {orientation_upright, orientation_turned_left,
                                            orientation_turned_half, orientation_turned_right};

// A fraction of the clean aperture box; the offsets are signed, the box stores them unsigned.
struct fraction {
    int64_t n, d;
};

// The whole pixels `f` counts, when it is a whole number.
std::optional<int64_t> whole(fraction f) {
    if (f.d <= 0 || f.n % f.d != 0) return std::nullopt;
    return f.n / f.d;
}

// One side of the clean aperture: its first pixel and length along a side of `size` pixels. The
// aperture's centre lies `offset` pixels from the picture's, (size - 1) / 2, so it starts at
// offset + (size - length) / 2. Only whole pixels within the picture are a crop.
std::optional<std::pair<uint32_t, uint32_t>> aperture_side(fraction length, fraction offset,
                                                           uint32_t size) {
    const std::optional<int64_t> l = whole(length);
    if (!l || *l <= 0 || *l > size || offset.d <= 0) return std::nullopt;
    const std::optional<int64_t> start =
        whole({2 * offset.n + (int64_t{size} - *l) * offset.d, 2 * offset.d});
    if (!start || *start < 0 || *start + *l > size) return std::nullopt;
    return std::pair{uint32_t(*start), uint32_t(*l)};
}

// The clean aperture as a crop of the converted picture. Unlike the library's own conversion,
// which works on the chroma planes and so wants even offsets in subsampled pictures, any whole
// pixel may start the crop here. An aperture that is not a whole-pixel rectangle within the
// picture is ignored, as the library's tools do.
void apply_clean_aperture(const avifCleanApertureBox& clap, decoded_picture& pic) {
    const auto s = [](uint32_t v) { return int64_t{int32_t(v)}; };
    const auto x = aperture_side({s(clap.widthN), s(clap.widthD)},
                                 {s(clap.horizOffN), s(clap.horizOffD)}, pic.width);
    const auto y = aperture_side({s(clap.heightN), s(clap.heightD)},
                                 {s(clap.vertOffN), s(clap.vertOffD)}, pic.height);
    if (x && y) crop_picture(pic, x->first, y->first, x->second, y->second);
}

// The picture as it is meant to be seen: cut to its clean aperture, turned, mirrored.
bool make_upright(const avifImage& image, decoded_picture& pic) {
    if (image.transformFlags & AVIF_TRANSFORM_CLAP) apply_clean_aperture(image.clap, pic);
    if ((image.transformFlags & AVIF_TRANSFORM_IROT) &&
        !apply_orientation(pic, orientation_of_rotation[image.irot.angle & 3])) {
        return false;
    }
    if (image.transformFlags & AVIF_TRANSFORM_IMIR) {
        // This libavif names the field mode: 0 exchanges top and bottom, 1 left and right.
        const int mirror = image.imir.mode == 0 ? orientation_flipped : orientation_mirrored;
        if (!apply_orientation(pic, mirror)) return false;
    }
    return true;
}

// Colours to sRGB: by the ICC profile when there is one (a profile that cannot be used leaves
// the colours as they are), else by the primaries' code points.
void make_srgb(const avifImage& image, decoded_picture& pic) {
    if (image.icc.size > 0) {
        convert_profile_to_srgb(image.icc.data, image.icc.size, pic);
    } else {
        convert_nclx_to_srgb(uint16_t(image.colorPrimaries),
                             uint16_t(image.transferCharacteristics), pic);
    }
}

}  // namespace

bool decode_avif(const uint8_t* data, size_t size, decoded_picture& out) {
    const avifROData input{data, size};
    if (!avifPeekCompatibleFileType(&input)) return false;
    avif_decoder_ref dec{avifDecoderCreate()};
    if (!dec.p) return false;
    dec.p->maxThreads = 1;
    dec.p->imageDimensionLimit = max_picture_side;
    dec.p->ignoreExif = AVIF_TRUE;
    dec.p->ignoreXMP = AVIF_TRUE;
    // The strict checks refuse files that decode soundly: a clean aperture at an odd offset in a
    // subsampled picture (applied here to the converted pixels), no pixel-depth box (the AV1
    // stream states its depth), an alpha plane without a size box (its stream states its size).
    dec.p->strictFlags = AVIF_STRICT_DISABLED;
    if (avifDecoderSetIOMemory(dec.p, data, size) != AVIF_RESULT_OK) return false;
    if (avifDecoderParse(dec.p) != AVIF_RESULT_OK) return false;
    const avifImage* declared = dec.p->image;
    if (!picture_fits_memory(declared->width, declared->height, plane_bytes(*declared))) {
        return false;
    }
    if (avifDecoderNextImage(dec.p) != AVIF_RESULT_OK) return false;
    decoded_picture pic;
    if (!convert_to_rgba(*dec.p->image, pic) || !make_upright(*dec.p->image, pic)) return false;
    make_srgb(*dec.p->image, pic);
    out = std::move(pic);
    return true;
}

}  // namespace orv
