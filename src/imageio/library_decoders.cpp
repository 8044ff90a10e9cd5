// The order in which the format libraries are asked: AVIF before HEIF, because libheif may read
// AVIF too, and AVIF files belong to libavif.
// Program thread only (and the fuzzer's thread).
#include "imageio/library_decoders.h"

namespace orv {

bool decode_library_formats(const uint8_t* data, size_t size, decoded_picture& out) {
    using decoder = bool (*)(const uint8_t*, size_t, decoded_picture&);
    static constexpr decoder in_order[] = {decode_webp, decode_avif, decode_heif, decode_jxl,
                                           decode_tiff};
    for (decoder d : in_order) {
        if (d(data, size, out)) return true;
    }
    return false;
}

}  // namespace orv
