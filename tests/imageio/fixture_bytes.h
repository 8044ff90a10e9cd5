// The pieces that the picture fixtures written byte by byte share: little- and big-endian
// writers, and ICC profiles made with LittleCMS whose channels name sRGB's primaries in another
// order, so that a converted pixel's colour is known. One copy for the image-loading tests, the
// fuzzers' seeds and the end-to-end fixtures. Header-only: a program that makes no profile links
// no LittleCMS. Test thread only.
#pragma once

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace orv::test {

using bytes = std::vector<uint8_t>;

// Appends literal bytes, with their room reserved before the insert, in a call of its own: GCC 12
// at -O3 otherwise inlines std::vector's growth path into the writers and warns (array-bounds)
// about offsets that path cannot reach.
[[gnu::noinline]] inline void put_bytes(bytes& b, std::initializer_list<uint8_t> v) {
    b.reserve(b.size() + v.size());
    b.insert(b.end(), v);
}

inline void put16le(bytes& b, uint32_t v) {
    put_bytes(b, {uint8_t(v), uint8_t(v >> 8)});
}
inline void put32le(bytes& b, uint32_t v) {
    put_bytes(b, {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}
inline void put16be(bytes& b, uint32_t v) {
    put_bytes(b, {uint8_t(v >> 8), uint8_t(v)});
}
inline void put32be(bytes& b, uint32_t v) {
    put_bytes(b, {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

// The profile as the bytes of an ICC file (empty when LittleCMS cannot write it); closes it.
inline bytes saved_profile(cmsHPROFILE p) {
    cmsUInt32Number size = 0;
    bytes b;
    if (cmsSaveProfileToMem(p, nullptr, &size)) {
        b.resize(size);
        if (!cmsSaveProfileToMem(p, b.data(), &size)) b.clear();
    }
    cmsCloseProfile(p);
    // The header's creation date and time (six 16-bit fields from byte 24) are those of the save:
    // a fixed one makes the same profile the same bytes on every run (the fuzz seeds depend on it).
    constexpr uint8_t fixed_date[12] = {0x07, 0xD0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
    if (b.size() >= 36) std::copy(fixed_date, fixed_date + 12, b.begin() + 24);
    return b;
}

// An RGB profile with sRGB's curve and white whose channels name sRGB's primaries in the order
// `order` (0 = sRGB red, 1 = green, 2 = blue). `padding` bytes of copyright text make the profile
// longer (one JPEG marker holds less than 64 KiB).
inline bytes permuted_srgb_profile(const std::array<int, 3>& order, size_t padding = 0) {
    const cmsCIExyY d65{0.3127, 0.3290, 1.0};
    const cmsCIExyY srgb_primaries[3] = {
        {0.6400, 0.3300, 1.0}, {0.3000, 0.6000, 1.0}, {0.1500, 0.0600, 1.0}};
    const cmsCIExyYTRIPLE primaries{srgb_primaries[order[0]], srgb_primaries[order[1]],
                                    srgb_primaries[order[2]]};
    const cmsFloat64Number srgb_curve[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgb_curve);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE p = cmsCreateRGBProfile(&d65, &primaries, curves);
    cmsFreeToneCurve(curve);
    if (padding) {
        cmsMLU* text = cmsMLUalloc(nullptr, 1);
        cmsMLUsetASCII(text, "en", "US", std::string(padding, 'x').c_str());
        cmsWriteTag(p, cmsSigCopyrightTag, text);
        cmsMLUfree(text);
    }
    return saved_profile(p);
}

// The channels turned: the file's red is sRGB green, its green sRGB blue, its blue sRGB red.
// Converted to sRGB, a pixel (r, g, b) becomes (b, r, g).
inline bytes channel_turning_profile(size_t padding = 0) {
    return permuted_srgb_profile({1, 2, 0}, padding);
}

}  // namespace orv::test
