// Floating point to integer conversions, nearest with ties to even, done by the x87 unit in
// the mode fpu_set_default_mode sets. Program thread (and any thread that rounds: no state).
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "strings/number_text.h"

namespace orv {
namespace {

#if defined(__x86_64__) || defined(__i386__)

// One fistp in the current x87 mode; out of range gives the integer-indefinite value.
int64_t x87_to_int64(long double x) {
    int64_t r;
    __asm__("fistpll %0" : "=m"(r) : "t"(x) : "st");
    return r;
}

int32_t x87_to_int32(long double x) {
    int32_t r;
    __asm__("fistpl %0" : "=m"(r) : "t"(x) : "st");
    return r;
}

#else

// Without an x87 unit: the same results from the current (nearest) rounding mode.
template <typename T>
T nearest_or_indefinite(long double x) {
    long double r = std::nearbyintl(x);
    if (!(r >= static_cast<long double>(std::numeric_limits<T>::min()) &&
          r < -static_cast<long double>(std::numeric_limits<T>::min()))) {
        return std::numeric_limits<T>::min();
    }
    return static_cast<T>(r);
}

int64_t x87_to_int64(long double x) {
    return nearest_or_indefinite<int64_t>(x);
}
int32_t x87_to_int32(long double x) {
    return nearest_or_indefinite<int32_t>(x);
}

#endif

}  // namespace

void fpu_set_default_mode() {
#if defined(__x86_64__) || defined(__i386__)
    // All exceptions masked, 64-bit precision, round to nearest.
    uint16_t control = 0x37F;
    __asm__ volatile("fldcw %0" : : "m"(control));
#endif
}

int32_t round_single(float x) {
    return x87_to_int32(x);
}
int32_t round_double(double x) {
    return x87_to_int32(x);
}
int64_t round_extended(long double x) {
    return x87_to_int64(x);
}

int64_t round_to_integer(long double x) {
    constexpr long double int64_top = 9223372036854775807.0L;
    if (x <= int64_top) return x87_to_int64(x);
    // Above the signed range the value wraps through the unsigned range.
    constexpr long double two_to_63 = 9223372036854775808.0L;
    uint64_t low = static_cast<uint64_t>(x87_to_int64(x - two_to_63));
    return static_cast<int64_t>(low | (uint64_t{1} << 63));
}

}  // namespace orv
