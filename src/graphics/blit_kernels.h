// The blit's fast-path building blocks: pixel combinations ("ops") and column layouts, put
// together by one row driver template. Each op knows how to combine one pixel, a run of
// destination pixels from one source pixel, and a contiguous span; each answers whether what it
// wrote depends on the source alone ("pure"), which lets the driver copy a repeated destination
// row instead of recomputing it. Program thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "graphics/blend.h"

namespace orv::blit_kernels {

// ---- Ops ---------------------------------------------------------------------------------------

// Whole-value copy (32-bit with blending off, or palette indices without a transparent index).
template <class T>
struct copy_op {
    using source = T;
    using dest = T;
    bool pixel(T& d, T s) const {
        d = s;
        return true;
    }
    bool fill(T* d, int32_t n, T s) const {
        std::fill_n(d, n, s);
        return true;
    }
    bool span(T* d, const T* s, int32_t n) const {
        std::memcpy(d, s, size_t(n) * sizeof(T));
        return true;
    }
};

// Palette index copied unless it is the transparent index.
struct key8_op {
    using source = uint8_t;
    using dest = uint8_t;
    uint8_t key;
    bool pixel(uint8_t& d, uint8_t s) const {
        if (s == key) return false;
        d = s;
        return true;
    }
    bool fill(uint8_t* d, int32_t n, uint8_t s) const {
        if (s == key) return false;
        std::memset(d, s, size_t(n));
        return true;
    }
    bool span(uint8_t* d, const uint8_t* s, int32_t n) const {
        bool pure = true;
        for (int32_t i = 0; i < n; ++i) pure &= pixel(d[i], s[i]);
        return pure;
    }
};

// Palette index to 32-bit colour, written unchanged; with a key, that index is skipped.
template <bool keyed>
struct palette_op {
    using source = uint8_t;
    using dest = uint32_t;
    const uint32_t* palette;
    uint8_t key;
    bool pixel(uint32_t& d, uint8_t s) const {
        if (keyed && s == key) return false;
        d = palette[s];
        return true;
    }
    bool fill(uint32_t* d, int32_t n, uint8_t s) const {
        if (keyed && s == key) return false;
        std::fill_n(d, n, palette[s]);
        return true;
    }
    bool span(uint32_t* d, const uint8_t* s, int32_t n) const {
        bool pure = true;
        for (int32_t i = 0; i < n; ++i) pure &= pixel(d[i], s[i]);
        return pure;
    }
};

// What a block of source pixels asks of the blend: all opaque (a copy), all clear (nothing),
// or mixed (pixel by pixel). The whole block is tested with one AND and one OR of its words,
// and an opaque block is stored from the registers it was tested in.
enum class alpha_block : uint8_t { mixed, opaque, clear };
constexpr int32_t alpha_block_size = 16;

inline alpha_block copy_block_if_opaque(uint32_t* d, const uint32_t* s) {
#if defined(__SSE2__)
    const __m128i* v = reinterpret_cast<const __m128i*>(s);
    const __m128i a = _mm_loadu_si128(v), b = _mm_loadu_si128(v + 1);
    const __m128i c = _mm_loadu_si128(v + 2), e = _mm_loadu_si128(v + 3);
    const __m128i alpha = _mm_set1_epi32(int32_t(0xFF000000u));
    const __m128i all = _mm_and_si128(_mm_and_si128(a, b), _mm_and_si128(c, e));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(all, alpha), alpha)) == 0xFFFF) {
        __m128i* out = reinterpret_cast<__m128i*>(d);
        _mm_storeu_si128(out, a);
        _mm_storeu_si128(out + 1, b);
        _mm_storeu_si128(out + 2, c);
        _mm_storeu_si128(out + 3, e);
        return alpha_block::opaque;
    }
    const __m128i any = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, e));
    const __m128i none = _mm_cmpeq_epi32(_mm_and_si128(any, alpha), _mm_setzero_si128());
    return _mm_movemask_epi8(none) == 0xFFFF ? alpha_block::clear : alpha_block::mixed;
#else
    uint32_t all = s[0], any = s[0];
    for (int32_t k = 1; k < alpha_block_size; ++k) {
        all &= s[k];
        any |= s[k];
    }
    if (all >= 0xFF000000u) {
        std::memcpy(d, s, alpha_block_size * 4);
        return alpha_block::opaque;
    }
    return any <= 0x00FFFFFFu ? alpha_block::clear : alpha_block::mixed;
#endif
}

// 32-bit blending by source alpha: opaque blocks are copied, clear blocks skipped, and only
// mixed blocks go pixel by pixel.
struct blend_op {
    using source = uint32_t;
    using dest = uint32_t;
    blend_tables tables;
    bool pixel(uint32_t& d, uint32_t s) const {
        d = blend_over(tables, d, s);
        return s >= 0xFF000000u;
    }
    bool fill(uint32_t* d, int32_t n, uint32_t s) const {
        if (s >= 0xFF000000u) {
            std::fill_n(d, n, s);
            return true;
        }
        if (s > 0x00FFFFFFu)
            for (int32_t i = 0; i < n; ++i) d[i] = blend_over(tables, d[i], s);
        return false;
    }
    bool pixels(uint32_t* d, const uint32_t* s, int32_t n) const {
        bool pure = true;
        for (int32_t i = 0; i < n; ++i) pure &= pixel(d[i], s[i]);
        return pure;
    }
    // Pieces of a span are first searched read-only for a pixel that is not opaque (a loop of
    // fixed length the compiler turns into vector ANDs); an opaque piece is one block copy.
    static constexpr int32_t opaque_piece = 256;
    static bool all_opaque(const uint32_t* s) {
        uint32_t all = 0xFFFFFFFFu;
        for (int32_t i = 0; i < opaque_piece; ++i) all &= s[i];
        return all >= 0xFF000000u;
    }
    bool blocks(uint32_t* d, const uint32_t* s, int32_t n) const {
        bool pure = true;
        int32_t i = 0;
        for (; i + alpha_block_size <= n; i += alpha_block_size) {
            const alpha_block kind = copy_block_if_opaque(d + i, s + i);
            if (kind == alpha_block::opaque) continue;
            pure = false;
            if (kind == alpha_block::mixed) pixels(d + i, s + i, alpha_block_size);
        }
        return pixels(d + i, s + i, n - i) && pure;
    }
    bool span(uint32_t* d, const uint32_t* s, int32_t n) const {
        bool pure = true;
        int32_t i = 0;
        for (; i + opaque_piece <= n; i += opaque_piece) {
            if (all_opaque(s + i))
                std::memcpy(d + i, s + i, opaque_piece * sizeof(uint32_t));
            else
                pure &= blocks(d + i, s + i, opaque_piece);
        }
        return blocks(d + i, s + i, n - i) && pure;
    }
};

// ---- Column layouts ----------------------------------------------------------------------------

// Unscaled, unmirrored: destination column i reads source column first + i.
struct span_columns {
    int32_t first;
    int32_t count;
    template <class Op>
    bool row(const Op& op, typename Op::dest* d, const typename Op::source* s) const {
        return op.span(d, s + first, count);
    }
};

// Any mapping, one source column per destination column.
struct table_columns {
    const int32_t* source;
    int32_t count;
    template <class Op>
    bool row(const Op& op, typename Op::dest* d, const typename Op::source* s) const {
        bool pure = true;
        for (int32_t i = 0; i < count; ++i) pure &= op.pixel(d[i], s[source[i]]);
        return pure;
    }
};

// Enlargements: consecutive destination columns that read the same source column.
struct column_run {
    int32_t source;
    int32_t length;
};
struct run_columns {
    const column_run* runs;
    int32_t run_count;
    int32_t count;
    template <class Op>
    bool row(const Op& op, typename Op::dest* d, const typename Op::source* s) const {
        bool pure = true;
        for (int32_t r = 0; r < run_count; ++r) {
            pure &= op.fill(d, runs[r].length, s[runs[r].source]);
            d += runs[r].length;
        }
        return pure;
    }
};

// ---- Row driver --------------------------------------------------------------------------------

// Destination rows first_row.. (one per entry of source_rows), columns first_col.. as laid out by
// cols. A row that reads the same source row as the previous one, when that row was written from
// the source alone, is a copy of it.
struct row_plan {
    uint8_t* dest_pixels;
    size_t dest_stride;  // bytes per destination row
    const uint8_t* source_pixels;
    size_t source_stride;
    int32_t first_row;
    int32_t first_col;
    const int32_t* source_rows;
    int32_t row_count;
};

template <class Op, class Cols>
void blit_rows(const Op& op, const Cols& cols, const row_plan& p) {
    using D = typename Op::dest;
    using S = typename Op::source;
    const size_t row_bytes = size_t(cols.count) * sizeof(D);
    const D* previous = nullptr;
    int32_t previous_source = -1;
    bool previous_pure = false;
    for (int32_t i = 0; i < p.row_count; ++i) {
        D* d = reinterpret_cast<D*>(p.dest_pixels + size_t(p.first_row + i) * p.dest_stride) +
               p.first_col;
        const int32_t sr = p.source_rows[i];
        if (previous_pure && sr == previous_source) {
            std::memcpy(d, previous, row_bytes);
        } else {
            const S* s = reinterpret_cast<const S*>(p.source_pixels + size_t(sr) * p.source_stride);
            previous_pure = cols.row(op, d, s);
            previous_source = sr;
        }
        previous = d;
    }
}

}  // namespace orv::blit_kernels
