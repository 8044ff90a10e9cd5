// Builds the blend tables: the 16 MiB component table and the 64 KiB alpha table. Program
// thread (the first 32-bit image's creation); every thread may read them once published.
#include "graphics/blend.h"

#include <atomic>
#include <cmath>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace orv {

namespace {

// The tables live in zero-initialised static storage: no allocation can fail, and the pages
// are only touched when the first 32-bit image exists.
alignas(64) uint8_t component_storage[256 * 256 * 256];
alignas(64) uint8_t alpha_storage[256 * 256];

// Set (release) by the program thread once both tables are complete; read (acquire) by users.
std::atomic<bool> tables_ready{false};

// Nearest integer, ties to even, as the rounding of every float-to-integer conversion.
int32_t nearest_even(float x) {
#if defined(__SSE2__)
    return _mm_cvtss_si32(_mm_set_ss(x));
#else
    return static_cast<int32_t>(std::lrint(x));
#endif
}

// A source alpha as a fraction: the quotient in double precision, kept in single precision.
float alpha_fraction(int32_t a) {
    return static_cast<float>(a * (1.0 / 255));
}

// Entry = d * (1 - alpha) + s * alpha: the first product and the sum in double precision, the
// second product in single precision, the sum narrowed to single precision before rounding.
void build_component_table() {
    for (int32_t a = 0; a < 256; ++a) {
        const float alpha = alpha_fraction(a);
        const double keep = 1.0 - static_cast<double>(alpha);
        for (int32_t s = 0; s < 256; ++s) {
            const float added = static_cast<float>(s) * alpha;
            uint8_t* out = component_storage + (a << 16) + (s << 8);
            for (int32_t d = 0; d < 256; ++d) {
                const double sum = d * keep + static_cast<double>(added);
                out[d] = static_cast<uint8_t>(nearest_even(static_cast<float>(sum)));
            }
        }
    }
}

// Entry = (1 - p) * 255 with p = (1 - j/255) * (1 - i/255) in single precision.
void build_alpha_table() {
    for (int32_t j = 0; j < 256; ++j) {
        const float keep_j = 1.0f - alpha_fraction(j);
        for (int32_t i = 0; i < 256; ++i) {
            const float p = keep_j * (1.0f - alpha_fraction(i));
            const double value = (1.0 - static_cast<double>(p)) * 255;
            alpha_storage[(j << 8) | i] =
                static_cast<uint8_t>(nearest_even(static_cast<float>(value)));
        }
    }
}

}  // namespace

void ensure_blend_tables() {
    if (tables_ready.load(std::memory_order_acquire)) return;
    build_component_table();
    build_alpha_table();
    tables_ready.store(true, std::memory_order_release);
}

blend_tables get_blend_tables() {
    return blend_tables{component_storage, alpha_storage};
}

}  // namespace orv
