// ICC profiles to sRGB with LittleCMS 2. The perceptual intent is asked for: a profile with
// perceptual tables (print and many v4 profiles) then maps colours outside sRGB's gamut the way
// its maker chose instead of clipping them, and for matrix/curve profiles (cameras, Display P3,
// Rec. 2020, Adobe RGB) LittleCMS falls back to the colorimetric matrix, which is exactly the
// relative colorimetric result. It is also what PIL's profileToProfile and ImageMagick use when
// a picture does not name an intent. Program thread only (and the fuzzer's thread).
#include "imageio/colour_profile.h"

#include <lcms2.h>

#include <climits>
#include <cstring>

namespace orv {
namespace {

// Owners of the LittleCMS handles, freed on every way out.
struct profile_ref {
    cmsHPROFILE p = nullptr;
    ~profile_ref() {
        if (p) cmsCloseProfile(p);
    }
};

struct transform_ref {
    cmsHTRANSFORM t = nullptr;
    ~transform_ref() {
        if (t) cmsDeleteTransform(t);
    }
};

// LittleCMS reports a malformed profile through its error handler, which by default prints
// nothing; the failures reach us as null handles. The context is the global one.
cmsHPROFILE open_profile(const uint8_t* icc, size_t icc_size) {
    if (!icc || icc_size < 132 || icc_size > UINT_MAX) return nullptr;  // 128-byte header + count
    return cmsOpenProfileFromMem(icc, cmsUInt32Number(icc_size));
}

// Rows of a picture are transformed a band at a time: the whole buffer is one run of pixels,
// but the count LittleCMS takes is 32 bits wide.
void transform_pixels(cmsHTRANSFORM t, uint8_t* pixels, size_t count) {
    constexpr size_t band = size_t{1} << 24;
    for (size_t done = 0; done < count; done += band) {
        const size_t n = count - done < band ? count - done : band;
        cmsDoTransform(t, pixels + done * 4, pixels + done * 4, cmsUInt32Number(n));
    }
}

// A grey profile: the tone curve of each grey level to sRGB, applied to every colour channel.
bool convert_grey(cmsHPROFILE grey, decoded_picture& pic) {
    profile_ref srgb{cmsCreate_sRGBProfile()};
    if (!srgb.p) return false;
    transform_ref t{cmsCreateTransform(grey, TYPE_GRAY_8, srgb.p, TYPE_RGB_8, INTENT_PERCEPTUAL,
                                       0)};
    if (!t.t) return false;
    uint8_t levels[256];
    uint8_t rgb[256 * 3];
    for (int i = 0; i < 256; ++i) levels[i] = uint8_t(i);
    cmsDoTransform(t.t, levels, rgb, 256);
    // A neutral grey comes out with three equal (or nearly equal) channels; byte positions of R
    // and B depend on the pixel order, so each channel takes its own column of the table.
    const bool words = pic.order == pixel_order::argb_words;
    const int r_at = words ? 2 : 0;
    const int b_at = words ? 0 : 2;
    uint8_t* p = pic.rgba;
    const size_t n = size_t{pic.width} * pic.height;
    for (size_t i = 0; i < n; ++i, p += 4) {
        p[r_at] = rgb[p[r_at] * 3];
        p[1] = rgb[p[1] * 3 + 1];
        p[b_at] = rgb[p[b_at] * 3 + 2];
    }
    return true;
}

}  // namespace

bool convert_profile_to_srgb(const uint8_t* icc, size_t icc_size, decoded_picture& pic) {
    if (!pic) return false;
    profile_ref source{open_profile(icc, icc_size)};
    if (!source.p) return false;
    const cmsColorSpaceSignature space = cmsGetColorSpace(source.p);
    if (space == cmsSigGrayData) return convert_grey(source.p, pic);
    if (space != cmsSigRgbData) return false;
    profile_ref srgb{cmsCreate_sRGBProfile()};
    if (!srgb.p) return false;
    const cmsUInt32Number format =
        pic.order == pixel_order::argb_words ? TYPE_BGRA_8 : TYPE_RGBA_8;
    // In place: the input and output layouts are the same, alpha copied unchanged.
    transform_ref t{cmsCreateTransform(source.p, format, srgb.p, format, INTENT_PERCEPTUAL,
                                       cmsFLAGS_COPY_ALPHA)};
    if (!t.t) return false;
    transform_pixels(t.t, pic.rgba, size_t{pic.width} * pic.height);
    return true;
}

bool profile_is_cmyk(const uint8_t* icc, size_t icc_size) {
    profile_ref source{open_profile(icc, icc_size)};
    return source.p && cmsGetColorSpace(source.p) == cmsSigCmykData;
}

bool convert_inverted_cmyk_to_srgb(const uint8_t* icc, size_t icc_size, const uint8_t* cmyk,
                                   uint8_t* out, size_t count) {
    profile_ref source{open_profile(icc, icc_size)};
    if (!source.p || cmsGetColorSpace(source.p) != cmsSigCmykData) return false;
    profile_ref srgb{cmsCreate_sRGBProfile()};
    if (!srgb.p) return false;
    // FLAVOR_SH(1): the bytes are inverted (0 = full ink), as Adobe writes CMYK JPEGs. The output
    // has a fourth byte that the transform leaves alone and that is set to 255 below.
    transform_ref t{cmsCreateTransform(source.p, TYPE_CMYK_8_REV, srgb.p, TYPE_BGRA_8,
                                       INTENT_PERCEPTUAL, 0)};
    if (!t.t) return false;
    constexpr size_t band = size_t{1} << 24;
    for (size_t done = 0; done < count; done += band) {
        const size_t n = count - done < band ? count - done : band;
        cmsDoTransform(t.t, cmyk + done * 4, out + done * 4, cmsUInt32Number(n));
    }
    for (size_t i = 0; i < count; ++i) out[i * 4 + 3] = 255;
    return true;
}

}  // namespace orv
