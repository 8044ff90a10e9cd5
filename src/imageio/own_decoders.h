// Our own decoders for the simple formats whose variants the general decoder (stb_image) reads
// wrongly or refuses: BMP (every header version, bit fields, run-length codings, 1- to 32-bit
// pixels), the whole PNM family (PBM, PGM, PPM plain and raw, 16-bit samples, PAM) and TGA (colour
// maps, run-length coding, both orientation bits), and Radiance HDR (whose old run-length form the
// general decoder refuses). Each validates the header and checks that the bytes present can back
// the declared size before it allocates; each delivers straight R, G, B, A bytes. Program thread
// only (and the fuzzer's thread); no state between calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imageio/decoded_picture.h"

namespace orv {

bool decode_bmp(const uint8_t* data, size_t size, decoded_picture& out);
bool decode_pnm(const uint8_t* data, size_t size, decoded_picture& out);
bool decode_tga(const uint8_t* data, size_t size, decoded_picture& out);
bool decode_hdr(const uint8_t* data, size_t size, decoded_picture& out);

// The decoder of ours for the format the bytes' signature names, if any; false when there is none
// or it refuses the bytes.
bool decode_own_format(const uint8_t* data, size_t size, decoded_picture& out);

// True when the first bytes read as a TGA header this decoder takes (TGA has no signature).
bool looks_like_tga(const uint8_t* data, size_t size);

// An n-bit sample (0..max) as 8 bits, rounded to nearest: v x 255 / max.
inline uint8_t scale_sample(uint32_t v, uint32_t max) {
    if (max == 255) return uint8_t(v);
    if (v >= max) return 255;
    return uint8_t((uint64_t{v} * 255 + max / 2) / max);
}

}  // namespace orv
