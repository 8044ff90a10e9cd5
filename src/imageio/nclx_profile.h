// Pictures that describe their colours by code points (the `nclx` colour of AVIF and HEIF: ITU-T
// H.273 primaries and transfer) instead of an ICC profile: wide-gamut primaries are converted to
// sRGB through a profile made from the code points. Program thread only (and the fuzzer's
// thread): the picture's buffer is the caller's.
#pragma once

#include <cstdint>

#include "imageio/decoded_picture.h"

namespace orv {

// The H.273 code points this conversion knows.
inline constexpr uint16_t primaries_bt709 = 1;  // the primaries of sRGB
inline constexpr uint16_t primaries_unspecified = 2;
inline constexpr uint16_t primaries_bt2020 = 9;
inline constexpr uint16_t primaries_display_p3 = 12;  // SMPTE EG 432-1: DCI-P3 with D65 white
inline constexpr uint16_t transfer_bt709 = 1;
inline constexpr uint16_t transfer_unspecified = 2;
inline constexpr uint16_t transfer_bt601 = 6;
inline constexpr uint16_t transfer_linear = 8;
inline constexpr uint16_t transfer_srgb = 13;
inline constexpr uint16_t transfer_bt2020_10bit = 14;
inline constexpr uint16_t transfer_bt2020_12bit = 15;

// Converts the picture (either pixel_order) from BT.2020 or Display P3 primaries to sRGB's,
// alpha untouched. The transfer is taken as sRGB's curve for the display-referred codes (sRGB,
// BT.709, BT.601, BT.2020 and unspecified: how displays show such pictures) and as straight for
// linear. False, and the picture unchanged, for sRGB's own primaries (nothing to do) and for
// codes it does not know (other primaries, PQ and HLG transfers).
bool convert_nclx_to_srgb(uint16_t primaries, uint16_t transfer, decoded_picture& pic);

}  // namespace orv
