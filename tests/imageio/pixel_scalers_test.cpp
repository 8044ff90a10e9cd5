// The six pixel-art scalers on small fixtures, as one table: flat stays flat, a one-pixel
// diagonal loses its staircase (measured against replication) but not its ink, a hard vertical
// edge stays sharp, transparent and opaque regions keep their alpha, variant B leaves a lone pixel
// alone where A softens it,
// and the output has exactly the enlarged size for tiny pictures and up to the 16-bit limit.
#include "imageio/pixel_scalers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "imageio/picture_scaling.h"

namespace orv {
namespace {

struct scaler_case {
    const char* name;
    pixel_scaler scale;
    uint32_t factor;
    int index;  // the option word's scaler index
};

const scaler_case scaler_cases[] = {
    {"SXBR2", scale_sxbr2, 2, 1}, {"MMPX2", scale_mmpx2, 2, 2}, {"HQ2XA", scale_hq2xa, 2, 3},
    {"HQ2XB", scale_hq2xb, 2, 4}, {"HQ3XA", scale_hq3xa, 3, 5}, {"HQ3XB", scale_hq3xb, 3, 6},
};

constexpr uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return r | g << 8 | b << 16 | a << 24;
}
constexpr uint32_t background = rgba(20, 30, 90, 255);
constexpr uint32_t ink = rgba(250, 240, 40, 255);
constexpr uint32_t sentinel = 0xDEADBEEF;

struct picture {
    uint32_t w, h;
    std::vector<uint32_t> px;
    uint32_t at(uint32_t x, uint32_t y) const { return px[size_t{y} * w + x]; }
};

// Runs a scaler into a buffer with guard words behind it; fails the test if it writes past the
// enlarged size.
picture scaled(pixel_scaler scale, uint32_t factor, const picture& in) {
    picture out{in.w * factor, in.h * factor, {}};
    const size_t n = size_t{out.w} * out.h;
    out.px.assign(n + 64, sentinel);
    EXPECT_TRUE(scale(in.px.data(), in.w, in.h, out.px.data()));
    for (size_t i = n; i < n + 64; ++i) EXPECT_EQ(out.px[i], sentinel) << "written past the end";
    out.px.resize(n);
    return out;
}

picture diagonal_line(uint32_t n) {
    picture p{n, n, std::vector<uint32_t>(size_t{n} * n, background)};
    for (uint32_t i = 0; i < n; ++i) p.px[size_t{i} * n + i] = ink;
    return p;
}

// Staircase corners of a diagonal line running one pixel across per row: for each output row the
// line's centre is the ink-weighted mean column; a step of the centre between rows that is off
// the ideal one column per row by 3/4 or more is a corner. Replication makes every row a corner
// (the centre stands still for factor - 1 rows, then jumps). Rows near the ends are left out.
int staircase_corners(const picture& out, uint32_t factor) {
    auto centre = [&](uint32_t y) {
        double sum = 0, weight = 0;
        for (uint32_t x = 0; x < out.w; ++x) {
            const double t =
                (double((out.at(x, y) >> 8) & 255) - 30.0) / (240.0 - 30.0);  // green: 0..1 ink
            sum += t * x;
            weight += t;
        }
        return sum / weight;
    };
    int corners = 0;
    for (uint32_t y = 2 * factor; y + 1 < out.h - 2 * factor; ++y) {
        if (std::fabs(centre(y + 1) - centre(y) - 1.0) >= 0.75) ++corners;
    }
    return corners;
}

// Total ink of the output (the green channel from background 0 to ink 1).
double ink_weight(const picture& out) {
    double sum = 0;
    for (uint32_t p : out.px) sum += (double((p >> 8) & 255) - 30.0) / (240.0 - 30.0);
    return sum;
}

TEST(pixel_scalers, flat_picture_stays_flat) {
    const uint32_t colour = rgba(10, 200, 30, 128);
    const picture flat{5, 4, std::vector<uint32_t>(20, colour)};
    for (const scaler_case& c : scaler_cases) {
        const picture out = scaled(c.scale, c.factor, flat);
        for (uint32_t p : out.px) ASSERT_EQ(p, colour) << c.name;
    }
}

TEST(pixel_scalers, one_pixel_diagonal_loses_its_staircase) {
    const picture line = diagonal_line(12);
    for (const scaler_case& c : scaler_cases) {
        const picture replicated =
            scaled(c.factor == 2 ? scale_replicate2 : scale_replicate3, c.factor, line);
        const picture out = scaled(c.scale, c.factor, line);
        const int plain = staircase_corners(replicated, c.factor);
        const int smoothed = staircase_corners(out, c.factor);
        EXPECT_GT(plain, 0);
        // Scalers that only move colours about fill the gaps beside the line (half again the
        // ink); blending ones keep the ink. None may lose the line or double it.
        EXPECT_GT(ink_weight(out), 0.9 * ink_weight(replicated)) << c.name;
        EXPECT_LT(ink_weight(out), 1.6 * ink_weight(replicated)) << c.name;
        EXPECT_LE(smoothed * 2, plain)
            << c.name << ": " << smoothed << " corners against " << plain << " for replication";
    }
}

// What tells the hq variants apart: B leaves a lone pixel as the plain block replication makes of
// it, where A softens it into its surroundings.
TEST(pixel_scalers, variant_b_leaves_a_lone_pixel_alone_where_a_softens_it) {
    picture dot{5, 5, std::vector<uint32_t>(25, background)};
    dot.px[2 * 5 + 2] = ink;
    struct variant_pair {
        uint32_t factor;
        pixel_scaler a, b, replicate;
    };
    for (const variant_pair& v : {variant_pair{2, scale_hq2xa, scale_hq2xb, scale_replicate2},
                                  variant_pair{3, scale_hq3xa, scale_hq3xb, scale_replicate3}}) {
        const picture plain = scaled(v.replicate, v.factor, dot);
        EXPECT_EQ(scaled(v.b, v.factor, dot).px, plain.px) << "hq" << v.factor << "x B";
        EXPECT_NE(scaled(v.a, v.factor, dot).px, plain.px) << "hq" << v.factor << "x A";
    }
}

TEST(pixel_scalers, hard_vertical_edge_stays_sharp) {
    const uint32_t left = rgba(200, 20, 20, 255), right = rgba(20, 20, 200, 255);
    picture edge{8, 6, {}};
    for (uint32_t y = 0; y < 6; ++y)
        for (uint32_t x = 0; x < 8; ++x) edge.px.push_back(x < 3 ? left : right);
    for (const scaler_case& c : scaler_cases) {
        const picture out = scaled(c.scale, c.factor, edge);
        for (uint32_t y = 0; y < out.h; ++y)
            for (uint32_t x = 0; x < out.w; ++x)
                ASSERT_EQ(out.at(x, y), x < 3 * c.factor ? left : right)
                    << c.name << " at " << x << "," << y;
    }
}

// A transparent field (with stray colour bytes) around an opaque shape with a diagonal side:
// wherever a source pixel and its eight neighbours share one alpha, its block keeps that alpha.
TEST(pixel_scalers, transparent_and_opaque_regions_keep_their_alpha) {
    picture sprite{12, 12, {}};
    for (uint32_t y = 0; y < 12; ++y)
        for (uint32_t x = 0; x < 12; ++x) {
            const bool inside = x >= 3 && x <= 9 && y >= 2 && y <= 9 && x + 4 >= y;
            sprite.px.push_back(inside ? rgba(x * 20, 100, y * 20, 255) : rgba(x * 9, y * 7, 3, 0));
        }
    auto uniform_alpha = [&](uint32_t x, uint32_t y, uint32_t& a) {
        a = sprite.at(x, y) >> 24;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = std::clamp(int(x) + dx, 0, 11), ny = std::clamp(int(y) + dy, 0, 11);
                if (sprite.at(uint32_t(nx), uint32_t(ny)) >> 24 != a) return false;
            }
        return true;
    };
    for (const scaler_case& c : scaler_cases) {
        const picture out = scaled(c.scale, c.factor, sprite);
        int checked = 0;
        for (uint32_t y = 0; y < out.h; ++y)
            for (uint32_t x = 0; x < out.w; ++x) {
                uint32_t a;
                if (!uniform_alpha(x / c.factor, y / c.factor, a)) continue;
                ++checked;
                ASSERT_EQ(out.at(x, y) >> 24, a) << c.name << " at " << x << "," << y;
            }
        EXPECT_GT(checked, 300) << c.name;
    }
}

// 1 x 1, one pixel wide and one pixel high: exact sizes, nothing written past them, and (edges
// repeating) a one-pixel-wide picture gives rows of one colour.
TEST(pixel_scalers, tiny_pictures_have_the_exact_enlarged_size) {
    const picture dot{1, 1, {rgba(1, 2, 3, 4)}};
    picture column{1, 7, {}}, row{7, 1, {}};
    for (uint32_t i = 0; i < 7; ++i) {
        column.px.push_back(i % 3 ? ink : background);
        row.px.push_back(i % 2 ? ink : rgba(0, 0, 0, 0));
    }
    for (const scaler_case& c : scaler_cases) {
        for (uint32_t p : scaled(c.scale, c.factor, dot).px) ASSERT_EQ(p, dot.px[0]) << c.name;
        const picture tall = scaled(c.scale, c.factor, column);
        for (uint32_t y = 0; y < tall.h; ++y)
            for (uint32_t x = 1; x < tall.w; ++x) ASSERT_EQ(tall.at(x, y), tall.at(0, y)) << c.name;
        const picture wide = scaled(c.scale, c.factor, row);
        for (uint32_t x = 0; x < wide.w; ++x)
            for (uint32_t y = 1; y < wide.h; ++y) ASSERT_EQ(wide.at(x, y), wide.at(x, 0)) << c.name;
    }
}

decoded_picture decoded_of(uint32_t width, uint32_t height) {
    decoded_picture p;
    EXPECT_TRUE(allocate_picture(p, width, height));
    for (size_t i = 0; i < p.byte_size(); ++i) p.rgba[i] = uint8_t(i * 7);
    return p;
}

// Through the loader's step: the largest side that still fits 65535 after enlargement is scaled,
// one pixel more is refused and the picture left as it was.
TEST(pixel_scalers, enlargement_stops_at_the_16_bit_side_limit) {
    for (const scaler_case& c : scaler_cases) {
        const uint32_t largest = 65535 / c.factor;
        decoded_picture fits = decoded_of(largest, 1);
        ASSERT_TRUE(apply_scaler(fits, c.index)) << c.name;
        EXPECT_EQ(fits.width, largest * c.factor) << c.name;
        EXPECT_EQ(fits.height, c.factor) << c.name;
        decoded_picture too_wide = decoded_of(largest + 1, 1);
        EXPECT_FALSE(apply_scaler(too_wide, c.index)) << c.name;
        EXPECT_EQ(too_wide.width, largest + 1) << c.name;
        decoded_picture too_tall = decoded_of(2, largest + 1);
        EXPECT_FALSE(apply_scaler(too_tall, c.index)) << c.name;
    }
}

}  // namespace
}  // namespace orv
