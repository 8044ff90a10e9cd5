// Tests of the scaler step: which option word selects which scaler, and the enlargement.
#include "imageio/picture_scaling.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imageio/pixel_scalers.h"

namespace orv {
namespace {

TEST(picture_scaling, first_word_of_the_list_wins_anywhere_in_the_options) {
    const std::pair<const char*, int> cases[] = {
        {"", 0},           {"NONE", 0},        {"SXBR2", 1}, {"XXMMPX2YY", 2},
        {"HQ2XA", 3},      {"HQ2XB", 4},       {"HQ3XA", 5}, {"MEMORY,HQ3XB", 6},
        {"HQ3XA NONE", 0}, {"HQ2XB MMPX2", 2}, {"HQ3X", 0},  {"SXBR", 0},
    };
    for (const auto& [options, index] : cases) EXPECT_EQ(scaler_index(options), index) << options;
    const uint32_t factors[] = {1, 2, 2, 2, 2, 3, 3};
    for (int i = 0; i < scaler_count; ++i) EXPECT_EQ(scaler_factor(i), factors[i]) << i;
}

decoded_picture picture_of(uint32_t width, uint32_t height) {
    decoded_picture p;
    EXPECT_TRUE(allocate_picture(p, width, height));
    for (size_t i = 0; i < p.byte_size(); ++i) p.rgba[i] = uint8_t(i * 7);
    return p;
}

// Plain replication, the reference the pixel-art scalers are measured against.
TEST(picture_scaling, replication_makes_every_pixel_a_block_of_the_factor) {
    const decoded_picture original = picture_of(3, 2);
    std::vector<uint32_t> out(9 * 6);
    ASSERT_TRUE(
        scale_replicate3(reinterpret_cast<const uint32_t*>(original.rgba), 3, 2, out.data()));
    for (uint32_t y = 0; y < 6; ++y) {
        for (uint32_t x = 0; x < 9; ++x) {
            ASSERT_EQ(std::memcmp(&out[y * 9 + x], original.rgba + (y / 3 * 3 + x / 3) * 4, 4), 0)
                << x << "," << y;
        }
    }
}

TEST(picture_scaling, enlargement_beyond_16_bit_sides_is_refused) {
    decoded_picture p = picture_of(32768, 1);
    EXPECT_FALSE(apply_scaler(p, 1));
    decoded_picture q = picture_of(1, 21846);
    EXPECT_FALSE(apply_scaler(q, 6));
    decoded_picture fits = picture_of(32767, 1);
    EXPECT_TRUE(apply_scaler(fits, 2));
    EXPECT_EQ(fits.width, 65534u);
}

}  // namespace
}  // namespace orv
