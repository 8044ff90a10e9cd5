// The blit's reference executor: every destination pixel is visited one at a time, its sample
// found by the literal rules (offsets, or positions accumulated by repeated addition) and
// combined by the literal table. Slow on purpose; the fast paths are tested against it.
// Program thread only.
#include <cstring>

#include "graphics/blend.h"
#include "graphics/blit_internal.h"
#include "strings/number_text.h"

namespace orv {

namespace {

uint32_t load32(const uint8_t* pixels, size_t index) {
    uint32_t v;
    std::memcpy(&v, pixels + index * 4, 4);
    return v;
}

void store32(uint8_t* pixels, size_t index, uint32_t v) {
    std::memcpy(pixels + index * 4, &v, 4);
}

// Blending by the source alpha A, rule by rule.
uint32_t blend_literally(uint32_t d, uint32_t s) {
    const blend_tables t = get_blend_tables();
    const uint32_t a = s >> 24;
    const uint32_t da = d >> 24;
    if (a == 255) return s;
    if (a == 0) return d;
    if (a == 128 || a == 127) {
        const uint32_t colour = ((d & 0xFEFEFEu) + (s & 0xFEFEFEu)) >> 1;
        return colour | uint32_t(t.alpha[a * 256 + da]) << 24;
    }
    uint32_t out = uint32_t(t.alpha[da * 256 + a]) << 24;
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t sc = (s >> shift) & 0xFF;
        const uint32_t dc = (d >> shift) & 0xFF;
        out |= uint32_t(component_for_alpha(t, a)[sc * 256 + dc]) << shift;
    }
    return out;
}

// One destination pixel from one source pixel, by the pixel sizes of the two images.
void combine_pixel(const image_record& src, int32_t sx, int32_t sy, image_record& dst, int32_t dx,
                   int32_t dy) {
    const size_t si = size_t(sy) * src.width + size_t(sx);
    const size_t di = size_t(dy) * dst.width + size_t(dx);
    if (src.bytes_per_pixel == 4) {
        const uint32_t s = load32(src.pixels, si);
        if (src.blend_off || dst.blend_off)
            store32(dst.pixels, di, s);
        else
            store32(dst.pixels, di, blend_literally(load32(dst.pixels, di), s));
        return;
    }
    const uint8_t index = src.pixels[si];
    if (src.transparent_index != -1 && int32_t(index) == src.transparent_index) return;
    if (dst.bytes_per_pixel == 1)
        dst.pixels[di] = index;
    else
        store32(dst.pixels, di, src.palette[index]);
}

// Destination index of the i-th sample of an axis (the first sample lands on dmax if mirrored).
int32_t dest_of(const blit_axis& a, int32_t i) {
    return a.mirrored ? a.dmax - i : a.dmin + i;
}

bool inside(const blit_axis& a, int32_t s) {
    return s >= 0 && s < a.source_size;
}

void run_unscaled(const blit_job& job) {
    const blit_axis& x = job.x;
    const blit_axis& y = job.y;
    for (int32_t row = 0; row <= y.dmax - y.dmin; ++row) {
        for (int32_t col = 0; col <= x.dmax - x.dmin; ++col) {
            const int32_t sx = x.mirrored ? x.smax - col : x.smin + col;
            const int32_t sy = y.mirrored ? y.smax - row : y.smin + row;
            combine_pixel(*job.source, sx, sy, *job.dest, x.dmin + col, y.dmin + row);
        }
    }
}

// Rows: the position starts at the y start and grows after each row. Columns: each row starts
// from (x start - x step) and adds the step before every sample.
void run_scaled(const blit_job& job) {
    const blit_axis& x = job.x;
    const blit_axis& y = job.y;
    double row_position = y.start;
    for (int32_t row = 0; row <= y.dmax - y.dmin; ++row) {
        const int32_t sy = round_double(row_position);
        row_position += y.step;
        double column_position = x.start - x.step;
        for (int32_t col = 0; col <= x.dmax - x.dmin; ++col) {
            column_position += x.step;
            const int32_t sx = round_double(column_position);
            if (!inside(x, sx) || !inside(y, sy)) continue;  // never read outside the source
            combine_pixel(*job.source, sx, sy, *job.dest, dest_of(x, col), dest_of(y, row));
        }
    }
}

}  // namespace

void run_blit_reference(const blit_job& job) {
    if (job.kind == blit_kind::unscaled)
        run_unscaled(job);
    else
        run_scaled(job);
}

}  // namespace orv
