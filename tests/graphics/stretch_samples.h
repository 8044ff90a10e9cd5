// The nearest-pixel sampling of a scaled blit, written out from its description for tests that
// build expected pixels (the magnifier's unit and end-to-end tests).
#pragma once

#include <cmath>
#include <vector>

namespace orv::test {

// Sample indexes of the source range smin..smax stretched over n destination pixels: positions
// from smin - 0.499999 to smax + 0.499999, accumulated step by step, rounded half-even.
inline std::vector<int> stretch_samples(int smin, int smax, int n) {
    double start = smin - 0.499999, end = smax + 0.499999;
    double step = n > 1 ? (end - start) / (n - 1) : 0;
    std::vector<int> out;
    double pos = start - step;
    for (int i = 0; i < n; ++i) {
        pos += step;
        out.push_back(static_cast<int>(std::nearbyint(pos)));
    }
    return out;
}

}  // namespace orv::test
