// Builds the blend tables: the 64 KiB alpha table with the first 32-bit image, the 16 MiB
// component table one source alpha (64 KiB) at a time when blending first needs it. Built blocks
// are published through their ready flags; every thread may read them once published.
#include "graphics/blend.h"

#include <atomic>
#include <cstddef>
#include <mutex>

#include "graphics/nearest.h"

namespace orv {

namespace {

constexpr size_t component_size = size_t(256) * 256 * 256;

// The tables live in zero-initialised static storage: no allocation can fail, and a page takes
// memory only once a block on it is built.
alignas(64) uint8_t component_storage[component_size];
alignas(64) uint8_t alpha_storage[256 * 256];

uint8_t* component_table() {
    return component_storage;
}

// Set (release) by the program thread once the alpha table is complete; read (acquire) by users.
std::atomic<bool> tables_ready{false};

// A source alpha as a fraction: the quotient in double precision, kept in single precision.
float alpha_fraction(int32_t a) {
    return static_cast<float>(a * (1.0 / 255));
}

// Entry = d * (1 - alpha) + s * alpha: the first product and the sum in double precision, the
// second product in single precision, the sum narrowed to single precision before rounding.
void build_component_row(uint8_t* out, double keep, float added) {
#if defined(__SSE2__)
    // Sixteen entries a step with the same operations in the same precisions as the scalar
    // loop below (the conversions round to nearest even), so the entries are identical.
    const __m128d k = _mm_set1_pd(keep), add = _mm_set1_pd(static_cast<double>(added));
    const __m128d two = _mm_set1_pd(2.0);
    __m128d d = _mm_set_pd(1.0, 0.0);
    for (int32_t at = 0; at < 256; at += 16) {
        __m128i quads[4];
        for (__m128i& quad : quads) {
            const __m128 lo = _mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(d, k), add));
            d = _mm_add_pd(d, two);
            const __m128 hi = _mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(d, k), add));
            d = _mm_add_pd(d, two);
            quad = _mm_cvtps_epi32(_mm_movelh_ps(lo, hi));
        }
        // Every entry lies in 0..255, so the saturating packs keep it unchanged.
        const __m128i words_lo = _mm_packs_epi32(quads[0], quads[1]);
        const __m128i words_hi = _mm_packs_epi32(quads[2], quads[3]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at),
                         _mm_packus_epi16(words_lo, words_hi));
    }
#else
    for (int32_t d = 0; d < 256; ++d) {
        const double sum = d * keep + static_cast<double>(added);
        out[d] = static_cast<uint8_t>(nearest_even(static_cast<float>(sum)));
    }
#endif
}

// Set (release) once the entries of a source alpha are complete; blocks are built under
// component_building, so two threads blending at once never write the same block together.
std::atomic<uint8_t> component_ready[256];
std::mutex component_building;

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
    build_alpha_table();
    tables_ready.store(true, std::memory_order_release);
}

void build_component_block(uint32_t a) {
    std::lock_guard<std::mutex> hold(component_building);
    if (component_ready[a].load(std::memory_order_acquire) != 0) return;
    uint8_t* block = component_table() + (a << 16);
    const float alpha = alpha_fraction(int32_t(a));
    const double keep = 1.0 - static_cast<double>(alpha);
    for (int32_t s = 0; s < 256; ++s)
        build_component_row(block + (s << 8), keep, static_cast<float>(s) * alpha);
    component_ready[a].store(1, std::memory_order_release);
}

blend_tables get_blend_tables() {
    return blend_tables{component_table(), alpha_storage, component_ready};
}

}  // namespace orv
