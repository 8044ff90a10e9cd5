// Tests of the scaler step: which option word selects which scaler, and the enlargement.
#include "imageio/picture_scaling.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imageio/pixel_scalers.h"

namespace orv {
namespace {

decoded_picture picture_of(uint32_t width, uint32_t height) {
    decoded_picture p;
    EXPECT_TRUE(allocate_picture(p, width, height));
    for (size_t i = 0; i < p.byte_size(); ++i) p.rgba[i] = uint8_t(i * 7);
    return p;
}

// The options choose the scaler by the first word of the list found anywhere in them, and the
// chosen scaler enlarges the picture by the factor its word names (none without a word).
TEST(picture_scaling, first_word_of_the_list_in_the_options_sets_the_enlargement) {
    const std::pair<const char*, uint32_t> cases[] = {
        {"", 1},           {"NONE", 1},        {"SXBR2", 2}, {"XXMMPX2YY", 2},
        {"HQ2XA", 2},      {"HQ2XB", 2},       {"HQ3XA", 3}, {"MEMORY,HQ3XB", 3},
        {"HQ3XA NONE", 1}, {"HQ2XB MMPX2", 2}, {"HQ3X", 1},  {"SXBR", 1},
    };
    for (const auto& [options, factor] : cases) {
        decoded_picture p = picture_of(3, 2);
        ASSERT_TRUE(apply_scaler(p, scaler_index(options))) << options;
        EXPECT_EQ(p.width, 3 * factor) << options;
        EXPECT_EQ(p.height, 2 * factor) << options;
    }
    // Words that enlarge alike still choose different scalers.
    EXPECT_NE(scaler_index("SXBR2"), scaler_index("MMPX2"));
    EXPECT_NE(scaler_index("HQ2XA"), scaler_index("HQ2XB"));
    EXPECT_NE(scaler_index("HQ3XA"), scaler_index("HQ3XB"));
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
