// Floats to integers, nearest with ties to even: the default rounding mode of the SSE unit, which
// no thread of the runtime changes (fpu_set_default_mode sets the x87 unit's mode only). Every
// float-to-integer conversion of pixel arithmetic rounds this way. Any thread.
#pragma once

#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace orv {

// Values outside the 32-bit range give the most negative integer.
inline int32_t nearest_even(float x) {
#if defined(__SSE2__)
    return _mm_cvtss_si32(_mm_set_ss(x));
#else
    return static_cast<int32_t>(std::lrint(x));
#endif
}

}  // namespace orv
