// Glue to libavif: the container is parsed first, its declared size checked, and only then the
// AV1 planes decoded and converted to 8-bit RGBA straight into our buffer.
// Program thread only (and the fuzzer's thread).
#include <avif/avif.h>

#include "imageio/library_decoders.h"
#include "imageio/library_ref.h"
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
    rgb.pixels = pic.rgba;
    rgb.rowBytes = pic.width * 4;
    if (avifImageYUVToRGB(&image, &rgb) != AVIF_RESULT_OK) return false;
    pic.order = pixel_order::argb_words;
    out = std::move(pic);
    return true;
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
    if (avifDecoderSetIOMemory(dec.p, data, size) != AVIF_RESULT_OK) return false;
    if (avifDecoderParse(dec.p) != AVIF_RESULT_OK) return false;
    const avifImage* declared = dec.p->image;
    if (!picture_fits_memory(declared->width, declared->height, plane_bytes(*declared))) {
        return false;
    }
    if (avifDecoderNextImage(dec.p) != AVIF_RESULT_OK) return false;
    return convert_to_rgba(*dec.p->image, out);
}

}  // namespace orv
