// Tests of the conversion from an embedded ICC profile to sRGB. The profiles are made here with
// LittleCMS: an RGB profile with sRGB's curve and white but its primaries permuted turns pure
// red into the colour its "red" primary names, so the converted result is known; a grey profile
// with a plain gamma; and profiles that are cut, corrupted or of another colour space.
#include "imageio/colour_profile.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstring>
#include <vector>

#include "imageio/fixture_bytes.h"

namespace orv {
namespace {

using bytes = std::vector<uint8_t>;

decoded_picture picture_of(const std::vector<uint32_t>& rgba_quads, pixel_order order) {
    decoded_picture pic;
    EXPECT_TRUE(allocate_picture(pic, uint32_t(rgba_quads.size()), 1));
    pic.order = order;
    for (size_t i = 0; i < rgba_quads.size(); ++i) {
        const uint32_t q = rgba_quads[i];  // 0xRRGGBBAA
        uint8_t* p = pic.rgba + i * 4;
        const uint8_t r = uint8_t(q >> 24), g = uint8_t(q >> 16), b = uint8_t(q >> 8);
        p[0] = order == pixel_order::rgba_bytes ? r : b;
        p[1] = g;
        p[2] = order == pixel_order::rgba_bytes ? b : r;
        p[3] = uint8_t(q);
    }
    return pic;
}

// Pixel i as 0xRRGGBBAA whatever the order.
uint32_t quad(const decoded_picture& pic, size_t i) {
    const uint8_t* p = pic.rgba + i * 4;
    const bool words = pic.order == pixel_order::argb_words;
    const uint8_t r = words ? p[2] : p[0], b = words ? p[0] : p[2];
    return uint32_t(r) << 24 | uint32_t(p[1]) << 16 | uint32_t(b) << 8 | p[3];
}

void expect_near_quad(uint32_t got, uint32_t want, int tolerance) {
    for (int shift : {24, 16, 8, 0}) {
        EXPECT_NEAR(int(got >> shift & 0xFF), int(want >> shift & 0xFF), tolerance)
            << std::hex << got << " vs " << want;
    }
}

TEST(ColourProfile, APermutedPrimariesProfileSwapsTheChannels) {
    const bytes icc = test::permuted_srgb_profile({1, 2, 0});  // file R = sRGB G, G = B, B = R
    for (pixel_order order : {pixel_order::rgba_bytes, pixel_order::argb_words}) {
        decoded_picture pic = picture_of(
            {0xFF0000FF, 0x00FF0080, 0x0000FF00, 0xC0408011, 0xFFFFFFFF, 0x000000FF}, order);
        ASSERT_TRUE(convert_profile_to_srgb(icc.data(), icc.size(), pic));
        EXPECT_EQ(pic.order, order);
        // The channels move (r, g, b) -> (b, r, g); alpha stays as it was.
        const uint32_t want[] = {0x00FF00FF, 0x0000FF80, 0xFF000000,
                                 0x80C04011, 0xFFFFFFFF, 0x000000FF};
        for (size_t i = 0; i < 6; ++i) expect_near_quad(quad(pic, i), want[i], 1);
    }
}

TEST(ColourProfile, AnSrgbProfileLeavesThePixelsAsTheyAre) {
    const bytes icc = test::permuted_srgb_profile({0, 1, 2});
    decoded_picture pic = picture_of({0x123456FF, 0xFEDCBA00, 0x80808080}, pixel_order::rgba_bytes);
    ASSERT_TRUE(convert_profile_to_srgb(icc.data(), icc.size(), pic));
    EXPECT_EQ(quad(pic, 0), 0x123456FFu);
    EXPECT_EQ(quad(pic, 1), 0xFEDCBA00u);
    EXPECT_EQ(quad(pic, 2), 0x80808080u);
}

// A wide-gamut matrix/curve profile (Display P3's primaries, a plain 2.2 gamma): every colour of
// a coarse cube comes out as LittleCMS's own transform gives it, within one level.
TEST(ColourProfile, AMatrixProfileConvertsAsLittleCmsDoes) {
    const cmsCIExyY d65{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE p3{{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE wide = cmsCreateRGBProfile(&d65, &p3, curves);
    cmsFreeToneCurve(gamma);
    const bytes icc = test::saved_profile(wide);
    std::vector<uint32_t> colours;
    for (int r = 0; r < 256; r += 15) {
        for (int g = 0; g < 256; g += 15) {
            for (int b = 0; b < 256; b += 15) {
                colours.push_back(uint32_t(r) << 24 | uint32_t(g) << 16 | uint32_t(b) << 8 | 0x7F);
            }
        }
    }
    decoded_picture pic = picture_of(colours, pixel_order::argb_words);
    ASSERT_TRUE(convert_profile_to_srgb(icc.data(), icc.size(), pic));
    cmsHPROFILE source = cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t =
        cmsCreateTransform(source, TYPE_RGB_8, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    for (size_t i = 0; i < colours.size(); ++i) {
        const uint8_t in[3] = {uint8_t(colours[i] >> 24), uint8_t(colours[i] >> 16),
                               uint8_t(colours[i] >> 8)};
        uint8_t out[3];
        cmsDoTransform(t, in, out, 1);
        const uint32_t want =
            uint32_t(out[0]) << 24 | uint32_t(out[1]) << 16 | uint32_t(out[2]) << 8 | 0x7F;
        expect_near_quad(quad(pic, i), want, 1);
    }
    cmsDeleteTransform(t);
    cmsCloseProfile(srgb);
    cmsCloseProfile(source);
}

TEST(ColourProfile, AGreyProfileMapsEveryChannelThroughItsCurve) {
    // Grey with gamma 1.0: linear light, so a stored 128 is sRGB's encoding of half the light.
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    const bytes icc = test::saved_profile(cmsCreateGrayProfile(cmsD50_xyY(), linear));
    cmsFreeToneCurve(linear);
    decoded_picture pic = picture_of({0x000000FF, 0x80808040, 0xFFFFFFFF}, pixel_order::argb_words);
    ASSERT_TRUE(convert_profile_to_srgb(icc.data(), icc.size(), pic));
    expect_near_quad(quad(pic, 0), 0x000000FF, 1);
    expect_near_quad(quad(pic, 1), 0xBCBCBC40, 1);  // 1.055 * 0.502^(1/2.4) - 0.055 = 0.737
    expect_near_quad(quad(pic, 2), 0xFFFFFFFF, 1);
}

TEST(ColourProfile, UnreadableOrForeignProfilesLeaveThePictureUnchanged) {
    std::vector<bytes> bad;
    const bytes good = test::permuted_srgb_profile({1, 2, 0});
    bad.emplace_back(good.begin(), good.begin() + 100);  // cut inside the header
    bad.emplace_back(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2));
    bytes garbage = good;
    for (size_t i = 128; i < garbage.size(); ++i) garbage[i] = uint8_t(i * 7);
    bad.push_back(garbage);
    bad.push_back(bytes(200, 0));
    bad.push_back(test::saved_profile(cmsCreateLab4Profile(nullptr)));  // Lab, not RGB or grey
    bad.push_back(bytes{});
    for (size_t i = 0; i < bad.size(); ++i) {
        decoded_picture pic = picture_of({0xFF0000FF, 0x123456FF}, pixel_order::rgba_bytes);
        EXPECT_FALSE(convert_profile_to_srgb(bad[i].data(), bad[i].size(), pic)) << "case " << i;
        EXPECT_EQ(quad(pic, 0), 0xFF0000FFu);
        EXPECT_EQ(quad(pic, 1), 0x123456FFu);
    }
}

}  // namespace
}  // namespace orv
