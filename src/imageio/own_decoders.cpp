// The general decoder's first stage: a file whose signature names a format we decode ourselves
// goes to that decoder; anything it refuses still goes on to stb_image.
// Program thread only (and the fuzzer's thread).
#include "imageio/own_decoders.h"

#include "imageio/picture_bounds.h"

namespace orv {

bool decode_own_format(const uint8_t* data, size_t size, decoded_picture& out) {
    switch (general_format_of(data, size)) {
        case general_format::bmp:
            return decode_bmp(data, size, out);
        case general_format::pnm:
            return decode_pnm(data, size, out);
        case general_format::tga:
            return decode_tga(data, size, out);
        default:
            return false;
    }
}

}  // namespace orv
