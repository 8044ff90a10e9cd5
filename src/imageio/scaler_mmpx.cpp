// MMPX2: a rule-based 2x magnifier in the manner of MMPX (2021). Colours are compared for exact
// equality (every fully transparent pixel counts as one colour) and the output only ever holds
// colours of the source: no blending. Each output quarter starts as its source pixel and takes
// the colour of its two edge neighbours when they match each other and the rules below see a
// diagonal: the gaps beside a thin diagonal line are filled (it comes out in one-sub-pixel steps,
// half again as heavy, as in the EPX family), a 45-degree edge between two regions grows by one
// sub-pixel on the darker side (the tie-break that keeps the step from merely moving), while
// checkerboards, lone pixels and rectangle corners stay as they are. Unlike the published rule
// set it has no 2:1-slope rules. Program thread only.
#include "imageio/pixel_scalers.h"

namespace orv {
namespace {

using namespace scaler_detail;

// The 3 x 3 neighbourhood of a pixel, keys for comparison and the pixels themselves, arranged
// so that A is the corner the output quarter faces:
//   A B C
//   D E F
//   G H I
struct oriented {
    uint32_t a, b, c, d, e, f, g, h, i;
};

// Key of the colour the top-left quarter takes (E's own key when no rule applies).
uint32_t quarter_key(const oriented& k, uint32_t luma_b, uint32_t luma_e) {
    if (k.b != k.d || k.b == k.e) return k.e;
    // E walled in on four sides (a lone pixel, a checkerboard, a thin line of its own) keeps its
    // block: only the background around a thin line gives way.
    if (k.f == k.b && k.h == k.b) return k.e;
    if (k.a == k.e) return k.b;  // the gap beside a thin diagonal of B's colour
    if (k.a == k.b && k.c == k.e && k.g == k.e && luma_b < luma_e) return k.b;  // 45-degree step
    return k.e;
}

// Brightness for the tie-break; transparency counts as brighter than any colour, so that a
// sprite's outline grows into the empty space around it rather than the other way round.
uint32_t tie_break_luma(uint32_t p) {
    return alpha(p) == 0 ? 256 : luma(p);
}

}  // namespace

bool scale_mmpx2(const uint32_t* src, uint32_t w, uint32_t h, uint32_t* dst) {
    padded_plane<uint32_t> pixels, keys;
    if (!pixels.allocate(w, h, 1) || !keys.allocate(w, h, 1)) return false;
    pixels.fill(src, [](uint32_t p) { return p; });
    keys.fill(src, colour_key);
    const size_t out_w = size_t{w} * 2;
    for (uint32_t y = 0; y < h; ++y) {
        const uint32_t* kr[3] = {keys.row(int64_t{y} - 1), keys.row(y), keys.row(int64_t{y} + 1)};
        const uint32_t* pr[3] = {pixels.row(int64_t{y} - 1), pixels.row(y),
                                 pixels.row(int64_t{y} + 1)};
        uint32_t* out = dst + size_t{y} * 2 * out_w;
        for (int64_t x = 0; x < int64_t{w}; ++x) {
            const uint32_t centre = pr[1][x];
            uint32_t* o = out + 2 * x;
            o[0] = o[1] = o[out_w] = o[out_w + 1] = centre;
            const uint32_t e = kr[1][x];
            const uint32_t up = kr[0][x], left = kr[1][x - 1], right = kr[1][x + 1],
                           down = kr[2][x];
            // Every rule needs an edge neighbour above or below that matches one beside E and
            // differs from E; without such a pair the block stays as it is.
            const bool pair = (up != e && (up == left || up == right)) ||
                              (down != e && (down == left || down == right));
            if (!pair) continue;
            const uint32_t n[9] = {kr[0][x - 1], up,           kr[0][x + 1], left,        e,
                                   right,        kr[2][x - 1], down,         kr[2][x + 1]};
            const uint32_t le = tie_break_luma(centre);
            // Each quarter: its corner, the edge above/below, the edge beside, and the pixels of
            // those edges, mirrored into the top-left layout.
            for (int q = 0; q < 4; ++q) {
                const int mx = q & 1 ? -1 : 1, my = q & 2 ? -1 : 1;
                auto at = [&](int dx, int dy) { return (dy * my + 1) * 3 + dx * mx + 1; };
                const oriented k{n[at(-1, -1)], n[at(0, -1)], n[at(1, -1)], n[at(-1, 0)], e,
                                 n[at(1, 0)],   n[at(-1, 1)], n[at(0, 1)],  n[at(1, 1)]};
                if (k.b != k.d || k.b == e) continue;
                const uint32_t b_pixel = pr[1 - my][x];  // B: the edge above (or below)
                const uint32_t key = quarter_key(k, tie_break_luma(b_pixel), le);
                if (key != e) o[(q & 2 ? out_w : 0) + (q & 1)] = b_pixel;
            }
        }
    }
    return true;
}

}  // namespace orv
