// The first bytes that name the formats read through the platform's libraries: the one set of
// signature tests that both the first-bytes check of a file (picture_bounds.cpp) and the decoders
// themselves use. Each library checks the rest of its header itself. Pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace orv {

namespace signature_detail {
inline bool starts(const uint8_t* data, size_t size, size_t at, const char* sig, size_t n) {
    return size >= at + n && std::memcmp(data + at, sig, n) == 0;
}
}  // namespace signature_detail

// RIFF container of type WEBP.
inline bool is_webp_signature(const uint8_t* data, size_t size) {
    using signature_detail::starts;
    return starts(data, size, 0, "RIFF", 4) && starts(data, size, 8, "WEBP", 4);
}

// ISO media file (a box of type ftyp first): AVIF, HEIF, HEIC.
inline bool is_iso_media_signature(const uint8_t* data, size_t size) {
    return signature_detail::starts(data, size, 4, "ftyp", 4);
}

// JPEG XL, as a bare codestream or in its container.
inline bool is_jxl_signature(const uint8_t* data, size_t size) {
    using signature_detail::starts;
    return starts(data, size, 0, "\xFF\x0A", 2) ||
           starts(data, size, 0, "\0\0\0\x0CJXL \r\n\x87\n", 12);
}

// TIFF and BigTIFF, either byte order.
inline bool is_tiff_signature(const uint8_t* data, size_t size) {
    using signature_detail::starts;
    return starts(data, size, 0, "II*\0", 4) || starts(data, size, 0, "MM\0*", 4) ||
           starts(data, size, 0, "II+\0", 4) || starts(data, size, 0, "MM\0+", 4);
}

}  // namespace orv
