// The blend tables against values computed here from the blending formulas, and the per-pixel
// blend rule at the alphas it treats specially.
#include "graphics/blend.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orv {
namespace {

class blend_tables_test : public ::testing::Test {
   protected:
    void SetUp() override {
        ensure_blend_tables();
        t = get_blend_tables();
    }
    blend_tables t{};
};

// Every entry is the blend d * (1 - a/255) + s * a/255 rounded to the nearest integer; where
// the exact value lies almost halfway, the single-precision steps may round either way.
TEST_F(blend_tables_test, component_entries_are_the_rounded_blend) {
    int64_t wrong = 0;
    for (int32_t a = 0; a < 256; ++a)
        for (int32_t s = 0; s < 256; ++s)
            for (int32_t d = 0; d < 256; ++d) {
                const double exact = d + (s - d) * (a / 255.0);
                const int32_t got = component_for_alpha(t, uint32_t(a))[(s << 8) | d];
                const double off = std::fabs(got - exact);
                const bool near_half = std::fabs(exact - std::floor(exact) - 0.5) < 1e-4;
                if (off > 0.5 + 1e-4 || (!near_half && off > 0.5)) ++wrong;
            }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(component_for_alpha(t, 255)[(200 << 8) | 10], 200);
    EXPECT_EQ(component_for_alpha(t, 0)[(200 << 8) | 10], 10);
    EXPECT_EQ(component_for_alpha(t, 64)[(255 << 8) | 0], 64);
}

TEST_F(blend_tables_test, alpha_entries_combine_coverage_symmetrically) {
    for (int32_t j = 0; j < 256; ++j)
        for (int32_t i = 0; i < 256; ++i) {
            const double exact = 255.0 * (1.0 - (1.0 - j / 255.0) * (1.0 - i / 255.0));
            const int32_t got = t.alpha[(j << 8) | i];
            ASSERT_LE(std::fabs(got - exact), 0.5 + 1e-4) << j << "," << i;
            ASSERT_EQ(got, t.alpha[(i << 8) | j]);
        }
    EXPECT_EQ(t.alpha[(128 << 8) | 255], 255);
    EXPECT_EQ(t.alpha[(128 << 8) | 0], 128);
    EXPECT_EQ(t.alpha[(0 << 8) | 77], 77);
}

struct over_case {
    const char* name;
    uint32_t dest, source, expected;
};

TEST_F(blend_tables_test, blend_over_follows_the_alpha_cases) {
    const over_case cases[] = {
        {"opaque replaces", 0x80ABCDEFu, 0xFF123456u, 0xFF123456u},
        {"clear keeps", 0xFFABCDEFu, 0x00123456u, 0xFFABCDEFu},
        {"128 averages", 0xFF0000FFu, 0x80FF0000u, 0xFF7F007Fu},
        {"127 averages, low bits dropped", 0xFF010101u, 0x7F030303u, 0xFF010101u},
        {"128 onto transparent", 0x00000000u, 0x80FFFFFFu, 0x807F7F7Fu},
        {"quarter white on black", 0xFF000000u, 0x40FFFFFFu, 0xFF404040u},
        {"quarter white on clear", 0x00000000u, 0x40FFFFFFu, 0x40404040u},
    };
    for (const over_case& c : cases)
        EXPECT_EQ(blend_over(t, c.dest, c.source), c.expected) << c.name;
}

}  // namespace
}  // namespace orv
