// SXBR2: a 2x edge-directed scaler in the manner of Super-xBR. For every point where four
// pixels meet, the luma-and-alpha differences along both diagonals of the surrounding 4 x 4
// pixels are weighed; when one diagonal is clearly smoother, the point gets a 4-tap
// (-1, 9, 9, -1) / 16 interpolation along it, clamped to the range of the four nearest pixels so
// that it cannot ring. Each output quarter then lies halfway between its source pixel and the
// point at its corner. Where Super-xBR runs a second pass for the edge midpoints (which smears
// horizontal and vertical edges over half a pixel), this scaler keeps the source pixel whenever
// neither diagonal wins, so straight edges stay sharp. Program thread only.
#include <algorithm>
#include <vector>

#include "imageio/pixel_scalers.h"

namespace orv {
namespace {

using namespace scaler_detail;

// Luma in the low half, alpha in the high half: the distance is the sum of both differences.
uint32_t edge_metric(uint32_t p) {
    return luma(p) | alpha(p) << 16;
}

uint32_t distance(uint32_t p, uint32_t q) {
    const int dy = int(p & 0xFFFF) - int(q & 0xFFFF), da = int(p >> 16) - int(q >> 16);
    return uint32_t((dy < 0 ? -dy : dy) + (da < 0 ? -da : da));
}

// The point where pixels (x, y), (x + 1, y), (x, y + 1) and (x + 1, y + 1) meet.
struct corner_point {
    uint32_t colour = 0;
    bool directed = false;  // false: no diagonal won, the quarters keep their source pixels
};

// (-p + 9q + 9r - s) / 16 per channel, clamped to the range of the four pixels around the point.
uint32_t interpolate(uint32_t p, uint32_t q, uint32_t r, uint32_t s, const uint32_t* near) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        auto ch = [shift](uint32_t v) { return int(v >> shift & 255); };
        int v = (9 * (ch(q) + ch(r)) - ch(p) - ch(s) + 8) >> 4;
        int lo = ch(near[0]), hi = lo;
        for (int k = 1; k < 4; ++k) lo = std::min(lo, ch(near[k])), hi = std::max(hi, ch(near[k]));
        out |= uint32_t(std::clamp(v, lo, hi)) << shift;
    }
    return out;
}

corner_point point_at(const padded_plane<uint32_t>& px, const padded_plane<uint32_t>& m, int64_t x,
                      int64_t y) {
    const uint32_t near[4] = {px.at(x, y), px.at(x + 1, y), px.at(x, y + 1), px.at(x + 1, y + 1)};
    if (near[0] == near[1] && near[0] == near[2] && near[0] == near[3]) return {near[0], false};
    // Differences along the main diagonal (\) and the anti-diagonal (/) over the 4 x 4 window;
    // the pair through the point itself counts twice.
    uint32_t along_main = 0, along_anti = 0;
    for (int64_t j = -1; j <= 1; ++j) {
        for (int64_t i = -1; i <= 1; ++i) {
            const uint32_t weight = i == 0 && j == 0 ? 2 : 1;
            along_main += weight * distance(m.at(x + i, y + j), m.at(x + i + 1, y + j + 1));
            along_anti += weight * distance(m.at(x + i + 1, y + j), m.at(x + i, y + j + 1));
        }
    }
    if (4 * along_main < 3 * along_anti) {
        return {interpolate(px.at(x - 1, y - 1), near[0], near[3], px.at(x + 2, y + 2), near),
                true};
    }
    if (4 * along_anti < 3 * along_main) {
        return {interpolate(px.at(x + 2, y - 1), near[1], near[2], px.at(x - 1, y + 2), near),
                true};
    }
    return {};
}

uint32_t quarter(uint32_t centre, const corner_point& p) {
    return p.directed ? average(centre, p.colour) : centre;
}

}  // namespace

bool scale_sxbr2(const uint32_t* src, uint32_t w, uint32_t h, uint32_t* dst) {
    padded_plane<uint32_t> px, metric;
    std::vector<corner_point> above, below;  // points of the row's top and bottom edge
    if (!px.allocate(w, h, 2) || !metric.allocate(w, h, 2)) return false;
    try {
        above.resize(size_t{w} + 1);
        below.resize(size_t{w} + 1);
    } catch (...) {
        return false;
    }
    px.fill(src, [](uint32_t p) { return p; });
    metric.fill(src, edge_metric);
    auto fill_points = [&](std::vector<corner_point>& row, int64_t y) {
        for (int64_t x = -1; x < int64_t{w}; ++x) row[size_t(x + 1)] = point_at(px, metric, x, y);
    };
    fill_points(above, -1);
    const size_t out_w = size_t{w} * 2;
    for (uint32_t y = 0; y < h; ++y) {
        fill_points(below, y);
        const uint32_t* in = px.row(y);
        uint32_t* out = dst + size_t{y} * 2 * out_w;
        for (size_t x = 0; x < w; ++x) {
            const uint32_t c = in[x];
            out[2 * x] = quarter(c, above[x]);
            out[2 * x + 1] = quarter(c, above[x + 1]);
            out[out_w + 2 * x] = quarter(c, below[x]);
            out[out_w + 2 * x + 1] = quarter(c, below[x + 1]);
        }
        std::swap(above, below);
    }
    return true;
}

}  // namespace orv
