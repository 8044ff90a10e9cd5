// ICC profiles to sRGB with LittleCMS 2. The perceptual intent is asked for: a profile with
// perceptual tables (print and many v4 profiles) then maps colours outside sRGB's gamut the way
// its maker chose instead of clipping them, and for matrix/curve profiles (cameras, Display P3,
// Rec. 2020, Adobe RGB) LittleCMS falls back to the colorimetric matrix, which is exactly the
// relative colorimetric result. It is also what PIL's profileToProfile and ImageMagick use when
// a picture does not name an intent. Program thread only (and the fuzzer's thread).
#include "imageio/colour_profile.h"

#include <lcms2.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "imageio/library_ref.h"

namespace orv {
namespace {

// Owners of the LittleCMS handles, freed on every way out.
using profile_ref = library_ref<void, cmsCloseProfile>;
using transform_ref = library_ref<void, cmsDeleteTransform>;

// LittleCMS reports a malformed profile through its error handler, which by default prints
// nothing; the failures reach us as null handles. The context is the global one.
cmsHPROFILE open_profile(const uint8_t* icc, size_t icc_size) {
    if (!icc || icc_size < 132 || icc_size > UINT_MAX) return nullptr;  // 128-byte header + count
    return cmsOpenProfileFromMem(icc, cmsUInt32Number(icc_size));
}

// The profile's colour space signature as a plain number: a profile may hold any four bytes
// there, which are no value of LittleCMS's enumeration.
uint32_t colour_space(cmsHPROFILE p) {
    return uint32_t(cmsGetColorSpace(p));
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
    transform_ref t{
        cmsCreateTransform(grey, TYPE_GRAY_8, srgb.p, TYPE_RGB_8, INTENT_PERCEPTUAL, 0)};
    if (!t.p) return false;
    uint8_t levels[256];
    uint8_t rgb[256 * 3];
    for (int i = 0; i < 256; ++i) levels[i] = uint8_t(i);
    cmsDoTransform(t.p, levels, rgb, 256);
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

// A matrix/curve RGB profile without lookup tables (cameras, phones, Display P3, Rec. 2020,
// Adobe RGB: nearly every profile a picture carries) is converted here rather than by
// LittleCMS's general transform, which takes about 28 ns a pixel where this takes a few: each
// channel through its curve to linear light, one 3 x 3 matrix to linear sRGB, and sRGB's curve
// back through a fine table. The matrix and curves are the profile's own, read through
// LittleCMS, and the perceptual intent of such a profile is this colorimetric matrix, so the
// result is LittleCMS's within a level.
struct matrix_shaper {
    float linear[3][256];  // each channel's stored value as linear light
    float matrix[3][3];    // linear source R, G, B to linear sRGB R, G, B
};

constexpr int encode_steps = 16383;

struct matrix3 {
    double m[3][3];
};

// The colorants of an RGB profile as the columns of its RGB-to-XYZ matrix; false when a tag is
// missing.
bool colorant_matrix(cmsHPROFILE p, matrix3& out) {
    const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag,
                                     cmsSigBlueColorantTag};
    for (int c = 0; c < 3; ++c) {
        const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(p, tags[c]));
        if (!xyz) return false;
        out.m[0][c] = xyz->X;
        out.m[1][c] = xyz->Y;
        out.m[2][c] = xyz->Z;
    }
    return true;
}

bool invert(const matrix3& a, matrix3& out) {
    const auto& m = a.m;
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (!(det > 1e-9 || det < -1e-9)) return false;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // The cofactor of (c, r), over the determinant.
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            out.m[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
        }
    }
    return true;
}

// False when the profile is not a plain matrix/curve profile or is malformed; LittleCMS's
// general transform then takes it.
bool read_matrix_shaper(cmsHPROFILE source, cmsHPROFILE srgb, matrix_shaper& out) {
    if (!cmsIsMatrixShaper(source)) return false;
    // Lookup tables take precedence over the matrix in LittleCMS for every intent.
    for (cmsTagSignature t : {cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag, cmsSigDToB0Tag,
                              cmsSigDToB1Tag, cmsSigDToB2Tag}) {
        if (cmsIsTag(source, t)) return false;
    }
    matrix3 src{}, dst{}, dst_inverse{};
    if (!colorant_matrix(source, src) || !colorant_matrix(srgb, dst)) return false;
    if (!invert(dst, dst_inverse)) return false;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            double v = 0;
            for (int k = 0; k < 3; ++k) v += dst_inverse.m[r][k] * src.m[k][c];
            if (!(v > -1e3 && v < 1e3)) return false;  // also refuses NaN
            out.matrix[r][c] = float(v);
        }
    }
    const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    for (int c = 0; c < 3; ++c) {
        const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(source, curves[c]));
        if (!curve) return false;
        for (int v = 0; v < 256; ++v) {
            const float l = cmsEvalToneCurveFloat(curve, float(v) / 255.0f);
            if (!(l > -1e3f && l < 1e3f)) return false;
            out.linear[c][v] = l;
        }
    }
    return true;
}

// sRGB's curve from linear light back to stored values, at encode_steps + 1 points.
struct srgb_encoding {
    uint8_t value[encode_steps + 1];
    bool ready = false;
};

srgb_encoding make_srgb_encoding() {
    srgb_encoding e{};
    profile_ref srgb{cmsCreate_sRGBProfile()};
    const auto* curve =
        srgb.p ? static_cast<const cmsToneCurve*>(cmsReadTag(srgb.p, cmsSigRedTRCTag)) : nullptr;
    cmsToneCurve* reverse = curve ? cmsReverseToneCurve(curve) : nullptr;
    if (!reverse) return e;
    for (int i = 0; i <= encode_steps; ++i) {
        const float v = cmsEvalToneCurveFloat(reverse, float(i) / float(encode_steps));
        const float scaled = v * 255.0f + 0.5f;
        e.value[i] = uint8_t(scaled <= 0 ? 0 : scaled >= 255 ? 255 : int(scaled));
    }
    cmsFreeToneCurve(reverse);
    e.ready = true;
    return e;
}

// Made once, on first use, by whichever thread decodes first (the initialisation of a static is
// guarded by the language); read-only afterwards.
const srgb_encoding& encoding() {
    static const srgb_encoding e = make_srgb_encoding();
    return e;
}

// Branch-free (min and max of floats), so that the pixel loop runs without jumps.
int encode_index(float linear) {
    const float at = linear * float(encode_steps) + 0.5f;
    return int(std::min(std::max(at, 0.0f), float(encode_steps)));
}

// True when the profile gives back every stored value unchanged (it is sRGB's own, as many
// cameras embed it): the pass over the pixels is then skipped.
bool is_identity(const matrix_shaper& ms, const uint8_t (&encode)[encode_steps + 1]) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const float want = r == c ? 1.0f : 0.0f;
            if (ms.matrix[r][c] - want > 1e-4f || want - ms.matrix[r][c] > 1e-4f) return false;
        }
    }
    for (int c = 0; c < 3; ++c) {
        for (int v = 0; v < 256; ++v) {
            if (encode[encode_index(ms.linear[c][v] * ms.matrix[c][c])] != v) return false;
        }
    }
    return true;
}

void convert_matrix_shaper(const matrix_shaper& ms, const uint8_t (&encode)[encode_steps + 1],
                           decoded_picture& pic) {
    const bool words = pic.order == pixel_order::argb_words;
    const int r_at = words ? 2 : 0;
    const int b_at = words ? 0 : 2;
    // The matrix is held in locals: a store through a byte pointer may alias anything, and the
    // compiler would otherwise read the nine numbers again for every pixel.
    const float m00 = ms.matrix[0][0], m01 = ms.matrix[0][1], m02 = ms.matrix[0][2];
    const float m10 = ms.matrix[1][0], m11 = ms.matrix[1][1], m12 = ms.matrix[1][2];
    const float m20 = ms.matrix[2][0], m21 = ms.matrix[2][1], m22 = ms.matrix[2][2];
    const float* lr = ms.linear[0];
    const float* lg = ms.linear[1];
    const float* lb = ms.linear[2];
    uint8_t* p = pic.rgba;
    const size_t n = size_t{pic.width} * pic.height;
    for (size_t i = 0; i < n; ++i, p += 4) {
        const float r = lr[p[r_at]], g = lg[p[1]], b = lb[p[b_at]];
        const uint8_t out_r = encode[encode_index(m00 * r + m01 * g + m02 * b)];
        const uint8_t out_g = encode[encode_index(m10 * r + m11 * g + m12 * b)];
        const uint8_t out_b = encode[encode_index(m20 * r + m21 * g + m22 * b)];
        p[r_at] = out_r;
        p[1] = out_g;
        p[b_at] = out_b;
    }
}

}  // namespace

bool convert_profile_to_srgb(const uint8_t* icc, size_t icc_size, decoded_picture& pic) {
    if (!pic) return false;
    profile_ref source{open_profile(icc, icc_size)};
    if (!source.p) return false;
    const uint32_t space = colour_space(source.p);
    if (space == cmsSigGrayData) return convert_grey(source.p, pic);
    if (space != cmsSigRgbData) return false;
    profile_ref srgb{cmsCreate_sRGBProfile()};
    if (!srgb.p) return false;
    matrix_shaper ms;
    if (encoding().ready && read_matrix_shaper(source.p, srgb.p, ms)) {
        if (!is_identity(ms, encoding().value)) convert_matrix_shaper(ms, encoding().value, pic);
        return true;
    }
    const cmsUInt32Number format = pic.order == pixel_order::argb_words ? TYPE_BGRA_8 : TYPE_RGBA_8;
    // In place: the input and output layouts are the same, alpha copied unchanged.
    transform_ref t{cmsCreateTransform(source.p, format, srgb.p, format, INTENT_PERCEPTUAL,
                                       cmsFLAGS_COPY_ALPHA)};
    if (!t.p) return false;
    transform_pixels(t.p, pic.rgba, size_t{pic.width} * pic.height);
    return true;
}

bool convert_cmyk_profile_to_srgb(const uint8_t* icc, size_t icc_size, bool inverted,
                                  decoded_picture& pic) {
    if (!pic) return false;
    profile_ref source{open_profile(icc, icc_size)};
    if (!source.p || colour_space(source.p) != cmsSigCmykData) return false;
    profile_ref srgb{cmsCreate_sRGBProfile()};
    if (!srgb.p) return false;
    // The output's fourth byte is left alone by the transform and set to 255 below.
    transform_ref t{cmsCreateTransform(source.p, inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, srgb.p,
                                       TYPE_BGRA_8, INTENT_PERCEPTUAL, 0)};
    if (!t.p) return false;
    // The ink of a band of pixels is copied aside first, so that its colours can be written over
    // it.
    constexpr size_t band = 4096;
    uint8_t ink[band * 4];
    const size_t n = size_t{pic.width} * pic.height;
    for (size_t done = 0; done < n; done += band) {
        const size_t count = n - done < band ? n - done : band;
        uint8_t* p = pic.rgba + done * 4;
        std::memcpy(ink, p, count * 4);
        cmsDoTransform(t.p, ink, p, cmsUInt32Number(count));
        for (size_t i = 0; i < count; ++i) p[i * 4 + 3] = 255;
    }
    pic.order = pixel_order::argb_words;
    return true;
}

}  // namespace orv
