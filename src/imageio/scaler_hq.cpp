// hq2x and hq3x: every pixel is compared with its eight neighbours in YUV (plus alpha); the eight
// "differs" bits select one of 256 neighbourhood patterns, and a table built once from a single
// rule set says how each output sub-pixel blends the centre with its neighbours.
// Variant A blends with the classic soft weights (three colours, down to a quarter of the centre
// kept); variant B uses the same classification with sharper, fewer-colour blends: at most two
// colours per sub-pixel, at least three quarters of the centre, and lone pixels are left alone.
// Program thread only.
#include <array>

#include "imageio/pixel_scalers.h"

namespace orv {
namespace {

using namespace scaler_detail;

// Y, U, V and alpha of a pixel, one byte each.
uint32_t yuva(uint32_t p) {
    const int r = int(red(p)), g = int(green(p)), b = int(blue(p));
    const uint32_t u = uint32_t(((-43 * r - 85 * g + 128 * b) >> 8) + 128);
    const uint32_t v = uint32_t(((128 * r - 107 * g - 21 * b) >> 8) + 128);
    return luma(p) | u << 8 | v << 16 | alpha(p) << 24;
}

int channel_gap(uint32_t p, uint32_t q, int shift) {
    const int d = int(p >> shift & 255) - int(q >> shift & 255);
    return d < 0 ? -d : d;
}

// Two colours count as different beyond these YUV thresholds (the usual hq ones) or when their
// alpha differs as much as a clear luma step.
bool differs(uint32_t p, uint32_t q) {
    if (p == q) return false;
    return channel_gap(p, q, 0) > 48 || channel_gap(p, q, 8) > 7 || channel_gap(p, q, 16) > 6 ||
           channel_gap(p, q, 24) > 48;
}

// One blend: (wc * centre + w1 * n1 + w2 * n2) >> shift, neighbours by index 0..8 (row by row,
// the centre is 4).
struct blend_rule {
    uint8_t n1 = 4, w1 = 0, n2 = 4, w2 = 0, wc = 1, shift = 0;
};

// A sub-pixel's rule; when `conditional`, `similar` applies if neighbours cmp1 and cmp2 do not
// differ from each other, `different` otherwise.
struct hq_entry {
    blend_rule similar, different;
    uint8_t cmp1 = 4, cmp2 = 4;
    bool conditional = false;
};

enum class hq_variant { a, b };

constexpr int neighbour_index(int dx, int dy) {
    return (dy + 1) * 3 + dx + 1;
}

// Bit of the pattern that says whether neighbour n differs from the centre.
constexpr bool pattern_bit(uint32_t pattern, int n) {
    return pattern >> (n < 4 ? n : n - 1) & 1;
}

constexpr blend_rule keep_centre{};

// The rule for the corner sub-pixel that faces neighbour (mx, my). Written for the top-left
// corner: c is the corner neighbour, a and b the edge neighbours beside it, e and f the edges
// opposite them, g and h the far corners next to a and b.
hq_entry corner_entry(uint32_t pattern, int mx, int my, hq_variant variant) {
    const int c = neighbour_index(-mx, -my), a = neighbour_index(0, -my),
              b = neighbour_index(-mx, 0), e = neighbour_index(mx, 0), f = neighbour_index(0, my),
              g = neighbour_index(mx, -my), h = neighbour_index(-mx, my);
    auto d = [&](int n) { return pattern_bit(pattern, n); };
    const bool soft = variant == hq_variant::a;
    const blend_rule toward_corner{uint8_t(c), 1, 4, 0, 3, 2};          // (3C + c) / 4
    const blend_rule half_edges{uint8_t(a), 1, uint8_t(b), 1, 2, 2};    // (2C + a + b) / 4
    const blend_rule slight_edges{uint8_t(a), 1, uint8_t(b), 1, 6, 3};  // (6C + a + b) / 8
    const blend_rule quarter_edge{uint8_t(a), 1, 4, 0, 3, 2};           // (3C + a) / 4
    hq_entry out;
    if (!d(a) && !d(b)) {
        out.similar = d(c) && soft ? toward_corner : keep_centre;
        return out;
    }
    if (d(a) != d(b)) return out;  // a straight edge passes this corner: stay sharp
    // Both edge neighbours differ: a diagonal crosses this corner when they match each other.
    out.conditional = true;
    out.cmp1 = uint8_t(a);
    out.cmp2 = uint8_t(b);
    out.different = soft ? slight_edges : keep_centre;  // three colours meet
    const blend_rule diagonal = soft ? half_edges : quarter_edge;
    if (!d(c)) {
        // The gap beside a one-pixel diagonal line is filled; inside a checkerboard or along the
        // line's own body (opposite edges differ too) nothing changes.
        out.similar = !d(e) && !d(f) ? diagonal : keep_centre;
    } else if (d(e) && d(f)) {
        // The side of a thin diagonal line (far corners continue it) or a lone pixel.
        out.similar = soft || (!d(g) && !d(h)) ? diagonal : keep_centre;
    } else if (!d(g) && !d(h)) {
        out.similar = diagonal;  // a step of a 45-degree edge between two regions
    } else {
        out.similar = soft ? slight_edges : keep_centre;  // the corner of a rectangle
    }
    return out;
}

// Table of 256 patterns x factor^2 sub-pixels: corners from corner_entry, the rest keep the
// centre.
template <int factor>
std::array<hq_entry, 256 * factor * factor> build_table(hq_variant variant) {
    std::array<hq_entry, 256 * factor * factor> table{};
    for (uint32_t pattern = 0; pattern < 256; ++pattern) {
        for (int sy = 0; sy < factor; ++sy) {
            for (int sx = 0; sx < factor; ++sx) {
                const bool corner = (sx == 0 || sx == factor - 1) && (sy == 0 || sy == factor - 1);
                if (!corner) continue;
                table[pattern * factor * factor + sy * factor + sx] =
                    corner_entry(pattern, sx == 0 ? 1 : -1, sy == 0 ? 1 : -1, variant);
            }
        }
    }
    return table;
}

template <int factor>
const hq_entry* table_for(hq_variant variant) {
    static const auto a = build_table<factor>(hq_variant::a);
    static const auto b = build_table<factor>(hq_variant::b);
    return variant == hq_variant::a ? a.data() : b.data();
}

uint32_t apply(const hq_entry& e, const uint32_t* px, const uint32_t* yv) {
    const blend_rule& r =
        !e.conditional || !differs(yv[e.cmp1], yv[e.cmp2]) ? e.similar : e.different;
    if (r.shift == 0) return px[4];
    return blend3(px[4], r.wc, px[r.n1], r.w1, px[r.n2], r.w2, r.shift);
}

void load_neighbourhood(const uint32_t* const rows[3], int64_t x, uint32_t out[9]) {
    for (int k = 0; k < 3; ++k) {
        for (int j = 0; j < 3; ++j) out[k * 3 + j] = rows[k][x + j - 1];
    }
}

bool all_equal(const uint32_t px[9]) {
    uint32_t diff = 0;
    for (int n = 0; n < 9; ++n) diff |= px[n] ^ px[4];
    return diff == 0;
}

// Bit k set: neighbour k (0..7, row by row, the centre skipped) differs from the centre.
uint32_t pattern_of(const uint32_t yv[9]) {
    uint32_t pattern = 0;
    for (int n = 0, bit = 0; n < 9; ++n) {
        if (n == 4) continue;
        pattern |= uint32_t(differs(yv[n], yv[4])) << bit++;
    }
    return pattern;
}

template <int factor>
bool scale_hq(const uint32_t* src, uint32_t w, uint32_t h, uint32_t* dst, hq_variant variant) {
    padded_plane<uint32_t> pixels, colours;
    if (!pixels.allocate(w, h, 1) || !colours.allocate(w, h, 1)) return false;
    pixels.fill(src, [](uint32_t p) { return p; });
    colours.fill(src, yuva);
    const hq_entry* table = table_for<factor>(variant);
    const size_t out_w = size_t{w} * factor;
    for (uint32_t y = 0; y < h; ++y) {
        const uint32_t* prow[3] = {pixels.row(int64_t{y} - 1), pixels.row(y),
                                   pixels.row(int64_t{y} + 1)};
        const uint32_t* yrow[3] = {colours.row(int64_t{y} - 1), colours.row(y),
                                   colours.row(int64_t{y} + 1)};
        uint32_t* out = dst + size_t{y} * factor * out_w;
        for (int64_t x = 0; x < int64_t{w}; ++x, out += factor) {
            uint32_t px[9], yv[9];
            load_neighbourhood(prow, x, px);
            uint32_t pattern = 0;
            if (!all_equal(px)) {  // most pixel art is flat: skip the colour comparisons there
                load_neighbourhood(yrow, x, yv);
                pattern = pattern_of(yv);
            }
            const hq_entry* entries = table + pattern * factor * factor;
            for (int sy = 0; sy < factor; ++sy) {
                for (int sx = 0; sx < factor; ++sx) {
                    out[sy * out_w + sx] =
                        pattern == 0 ? px[4] : apply(entries[sy * factor + sx], px, yv);
                }
            }
        }
    }
    return true;
}

}  // namespace

bool scale_hq2xa(const uint32_t* src, uint32_t w, uint32_t h, uint32_t* dst) {
    return scale_hq<2>(src, w, h, dst, hq_variant::a);
}
bool scale_hq2xb(const uint32_t* src, uint32_t w, uint32_t h, uint32_t* dst) {
    return scale_hq<2>(src, w, h, dst, hq_variant::b);
}
bool scale_hq3xa(const uint32_t* src, uint32_t w, uint32_t h, uint32_t* dst) {
    return scale_hq<3>(src, w, h, dst, hq_variant::a);
}
bool scale_hq3xb(const uint32_t* src, uint32_t w, uint32_t h, uint32_t* dst) {
    return scale_hq<3>(src, w, h, dst, hq_variant::b);
}

}  // namespace orv
