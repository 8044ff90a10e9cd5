// An RGB profile made by LittleCMS from H.273 code points, handed to the ICC conversion. Program
// thread only (and the fuzzer's thread).
#include "imageio/nclx_profile.h"

#include <lcms2.h>

#include <vector>

#include "imageio/colour_profile.h"

namespace orv {
namespace {

struct profile_ref {
    cmsHPROFILE p = nullptr;
    ~profile_ref() {
        if (p) cmsCloseProfile(p);
    }
};

struct curve_ref {
    cmsToneCurve* c = nullptr;
    ~curve_ref() {
        if (c) cmsFreeToneCurve(c);
    }
};

// The sRGB curve as LittleCMS's parametric type 4: Y = ((aX + b)^g) above d, cX below.
cmsToneCurve* srgb_curve() {
    const cmsFloat64Number params[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    return cmsBuildParametricToneCurve(nullptr, 4, params);
}

}  // namespace

bool convert_nclx_to_srgb(uint16_t primaries, uint16_t transfer, decoded_picture& pic) {
    // Chromaticities x, y of red, green and blue; both sets have the D65 white point.
    cmsCIExyYTRIPLE rgb{};
    if (primaries == primaries_bt2020) {
        rgb = {{0.708, 0.292, 1}, {0.170, 0.797, 1}, {0.131, 0.046, 1}};
    } else if (primaries == primaries_display_p3) {
        rgb = {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}};
    } else {
        return false;
    }
    curve_ref curve;
    switch (transfer) {
        case transfer_bt709:
        case transfer_unspecified:
        case transfer_bt601:
        case transfer_srgb:
        case transfer_bt2020_10bit:
        case transfer_bt2020_12bit:
            curve.c = srgb_curve();
            break;
        case transfer_linear:
            curve.c = cmsBuildGamma(nullptr, 1.0);
            break;
        default:
            return false;
    }
    if (!curve.c) return false;
    const cmsCIExyY d65{0.3127, 0.3290, 1};
    cmsToneCurve* curves[3] = {curve.c, curve.c, curve.c};
    profile_ref profile{cmsCreateRGBProfile(&d65, &rgb, curves)};
    if (!profile.p) return false;
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(profile.p, nullptr, &size) || size == 0) return false;
    std::vector<uint8_t> icc(size);
    if (!cmsSaveProfileToMem(profile.p, icc.data(), &size)) return false;
    return convert_profile_to_srgb(icc.data(), icc.size(), pic);
}

}  // namespace orv
