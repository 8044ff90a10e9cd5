// Decoders for the formats that cameras, phones and browsers write today, each through the
// platform's library for it: WebP, AVIF, HEIF/HEIC, JPEG XL and TIFF. Image loading tries them
// after all of its older decoders, so a file one of those accepts loads exactly as before. Each
// takes the encoded bytes, checks the size its header declares (picture_fits_memory) before any
// pixel memory is taken, and delivers straight alpha: as R, G, B, A bytes like every other
// decoder or, where the library can write them at no cost, as 0xAARRGGBB words (pixel_order).
// Program thread only (and the fuzzer's thread).
#pragma once

#include <cstddef>
#include <cstdint>

#include "imageio/decoded_picture.h"

namespace orv {

// Lossy, lossless, with or without alpha; the first frame of an animation.
bool decode_webp(const uint8_t* data, size_t size, decoded_picture& out);

// The primary image of an AVIF file (8 to 12 bits per sample, reduced to 8).
bool decode_avif(const uint8_t* data, size_t size, decoded_picture& out);

// The primary image of a HEIF/HEIC file, with its rotations and mirrorings applied.
bool decode_heif(const uint8_t* data, size_t size, decoded_picture& out);

// The first frame of a JPEG XL file (bare codestream or container), orientation applied.
bool decode_jxl(const uint8_t* data, size_t size, decoded_picture& out);

// The first page of a TIFF file, any photometric and sample layout libtiff reads as RGBA
// (16-bit samples reduced to 8).
bool decode_tiff(const uint8_t* data, size_t size, decoded_picture& out);

// Each of the above in turn, for the bytes that carry its format's signature (the decoders check
// their own too); false when none accepts the bytes. The decoders are reached through their
// modules (library_modules.h) where they are not linked in.
bool decode_library_formats(const uint8_t* data, size_t size, decoded_picture& out);

// True when the first bytes carry the signature by which one of the modules above (SVG's
// included) may open them.
bool may_be_library_format(const uint8_t* data, size_t size);

// decode_svg (decoders.h) for text that may be SVG, reached like the decoders above.
bool decode_library_svg(const uint8_t* data, size_t size, uint32_t factor, decoded_picture& out);

}  // namespace orv
