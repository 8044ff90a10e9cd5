// put_image's front end: resolves the images, applies relative corners, moves the graphics
// cursors, completes, normalises and clips the two rectangles, and hands the prepared job to the
// reference or the fast executor. Program thread only.
#include "graphics/blit.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "core/control_words.h"
#include "core/errors.h"
#include "graphics/blend.h"
#include "graphics/blit_internal.h"
#include "graphics/drawing.h"
#include "strings/number_text.h"

namespace orv {

namespace {

// Written by tests (or the program thread) to force the reference path; read by put_image.
std::atomic<blit_path> path_in_use{blit_path::automatic};

// A scaled axis whose clipping would skip more destination pixels than this has nothing left
// to draw; the bound keeps the skip count within a 64-bit integer.
constexpr double max_skip = 1099511627776.0;  // 2^40

// One axis of the completed rectangles, before normalisation.
struct axis_rect {
    int64_t d1, d2, s1, s2;
    bool same_size;  // the rectangles agree in size on this axis
};

// Corner values on one axis, already in pixels; only the given ones are meaningful.
struct axis_corners {
    int64_t d1, d2, s1, s2;
};

axis_rect complete_axis(const given_corners& g, const axis_corners& c, int64_t source_size,
                        int64_t dest_size) {
    axis_rect r{0, dest_size - 1, 0, source_size - 1, source_size == dest_size};
    if (g.s2) {
        r.s1 = c.s1;
        r.s2 = c.s2;
    }
    if (!g.d1) {
        if (g.s2) r.same_size = std::llabs(c.s2 - c.s1) + 1 == dest_size;
        return r;
    }
    r.d1 = c.d1;
    if (!g.d2) {  // the destination takes the source rectangle's size
        r.d2 = c.d1 + (g.s2 ? std::llabs(c.s2 - c.s1) : source_size - 1);
        r.same_size = true;
        return r;
    }
    r.d2 = c.d2;
    const int64_t dest_span = std::llabs(c.d2 - c.d1);
    if (g.s2) {
        r.same_size = dest_span == std::llabs(c.s2 - c.s1);
    } else if (g.s1) {  // the source takes the destination rectangle's size
        r.s1 = c.s1;
        r.s2 = c.s1 + dest_span;
        r.same_size = true;
    } else {
        r.same_size = dest_span + 1 == source_size;
    }
    return r;
}

// Integer clipping of an unscaled axis against both images; false when nothing is left.
bool clip_unscaled(int64_t smin, int64_t smax, int64_t dmin, int64_t dmax, bool mirrored,
                   int32_t source_size, int32_t dest_size, blit_axis& out) {
    if (dmin < 0) {
        if (mirrored)
            smax += dmin;
        else
            smin -= dmin;
        dmin = 0;
    }
    if (dmax >= dest_size) {
        const int64_t k = dmax - dest_size + 1;
        if (mirrored)
            smin += k;
        else
            smax -= k;
        dmax = dest_size - 1;
    }
    if (smin < 0) {
        if (mirrored)
            dmax += smin;
        else
            dmin -= smin;
        smin = 0;
    }
    if (smax >= source_size) {
        const int64_t k = smax - source_size + 1;
        if (mirrored)
            dmin += k;
        else
            dmax -= k;
        smax = source_size - 1;
    }
    if (dmin > dmax) return false;
    out.dmin = int32_t(dmin);
    out.dmax = int32_t(dmax);
    out.smin = int32_t(smin);
    out.smax = int32_t(smax);
    out.mirrored = mirrored;
    out.source_size = source_size;
    return true;
}

// Sample positions run from just inside the outer edge of the first source pixel to just inside
// the outer edge of the last: a position is rounded to the nearest pixel with ties to even, so a
// position exactly on an edge (smin - 0.5) could round to the pixel outside the range. Starting
// a millionth of a pixel inside keeps both end pixels at both ends of the destination and gives
// every source pixel an even share of it.
constexpr double sample_inset = 0.499999;
// The source clipping compares the outer positions with thresholds between the inset and the
// half-pixel edges of the source, a ten-millionth inside -0.5 and size - 0.5: a range that starts
// at column 0 or ends at the last column lies at the inset and is never clipped, while a position
// on or beyond an edge, which could round to a pixel outside the source, is. A clipped start
// skips whole steps until it lies at or after -sample_inset.
constexpr double below_first_pixel = -0.4999999;
constexpr double beyond_last_pixel = 0.5000001;
// A clipped end is brought back to where an unclipped range ending at the last column ends
// (size - 1 + sample_inset, that is size - end_inset), so the samples kept are the same.
constexpr double end_inset = 0.500001;

// Sample positions of a scaled axis, clipped to the destination and then to the source.
bool clip_scaled(int64_t smin, int64_t smax, int64_t dmin, int64_t dmax, bool mirrored,
                 int32_t source_size, int32_t dest_size, blit_axis& out) {
    double start = double(smin) - sample_inset;
    double end = double(smax) + sample_inset;
    const bool wide = dmax > dmin;
    const double step = wide ? (end - start) / double(dmax - dmin) : 0.0;
    if (dmin < 0) {
        if (mirrored)
            end += double(dmin) * step;
        else
            start -= double(dmin) * step;
        dmin = 0;
    }
    if (dmax >= dest_size) {
        const double k = double(dmax - dest_size + 1);
        if (mirrored)
            start += k * step;
        else
            end -= k * step;
        dmax = dest_size - 1;
    }
    if (wide && start < below_first_pixel) {
        const double k = std::trunc(-(start + sample_inset) / step + 1);
        if (!(k <= max_skip)) return false;
        if (mirrored)
            dmax -= int64_t(k);
        else
            dmin += int64_t(k);
        start += k * step;
    }
    if (wide && end > source_size - beyond_last_pixel) {
        const double k = std::trunc((end + end_inset - source_size) / step + 1);
        if (!(k <= max_skip)) return false;
        if (mirrored)
            dmin += int64_t(k);
        else
            dmax -= int64_t(k);
    }
    if (dmax < dmin) return false;
    // A one-pixel destination is never clipped against the source above: its single sample
    // must still come from inside the source, or nothing is drawn.
    if (!wide && (round_double(start) < 0 || round_double(start) >= source_size)) return false;
    out.dmin = int32_t(dmin);
    out.dmax = int32_t(dmax);
    out.start = start;
    out.step = step;
    out.mirrored = mirrored;
    out.source_size = source_size;
    return true;
}

// Normalises the corner order, decides mirroring and clips; false when nothing is drawn.
bool prepare_axis(const axis_rect& r, blit_kind kind, int32_t source_size, int32_t dest_size,
                  blit_axis& out) {
    int64_t d1 = r.d1, d2 = r.d2, s1 = r.s1, s2 = r.s2;
    const bool dest_descending = d1 > d2;
    const bool source_descending = s1 > s2;
    if (dest_descending) std::swap(d1, d2);
    if (source_descending) std::swap(s1, s2);
    const bool mirrored = dest_descending != source_descending;
    if (kind == blit_kind::unscaled)
        return clip_unscaled(s1, s2, d1, d2, mirrored, source_size, dest_size, out);
    return clip_scaled(s1, s2, d1, d2, mirrored && d1 != d2, source_size, dest_size, out);
}

void apply_relative(blit_corners& c, int32_t options, const image_record& source,
                    const image_record& dest) {
    if (options & blit_dest_first_relative) {
        c.dx1 += dest.gx;
        c.dy1 += dest.gy;
    }
    if (options & blit_source_first_relative) {
        c.sx1 += source.gx;
        c.sy1 += source.gy;
    }
    apply_second_relative(c, options);
}

// The cursors move before any check of the rectangles, so a failing call still moves them.
void update_cursors(const blit_corners& c, const given_corners& g, image_record& source,
                    image_record& dest) {
    if (g.d2) {
        dest.gx = float(c.dx2);
        dest.gy = float(c.dy2);
    } else if (g.d1 && g.s2) {
        dest.gx = float(c.dx1 + std::fabs(c.sx2 - c.sx1));
        dest.gy = float(c.dy1 + std::fabs(c.sy2 - c.sy1));
    } else if (g.d1) {
        dest.gx = float(c.dx1 + source.width);
        dest.gy = float(c.dy1 + source.height);
    } else {
        dest.gx = float(dest.width);
        dest.gy = float(dest.height);
    }
    source.gx = g.s2 ? float(c.sx2) : float(source.width);
    source.gy = g.s2 ? float(c.sy2) : float(source.height);
}

bool pair_allowed(const image_record& source, const image_record& dest) {
    if (source.text || dest.text || source.bytes_per_pixel == 2 || dest.bytes_per_pixel == 2)
        return false;
    return !(source.bytes_per_pixel == 4 && dest.bytes_per_pixel == 1);
}

// Overlapping rectangles of one image must read the pixels as they were before the call, so
// the source is a private copy of the image for the length of the blit. The copy is never a
// table slot: it cannot leak when the blit fails, and no handle of the program changes.
void blit_through_copy(image_record& image, int32_t options, const blit_corners& c) {
    if (error_pending()) return;  // copying an image fails while an error waits to be reported
    const size_t bytes = size_t(image.width) * image.height * image.bytes_per_pixel;
    std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[bytes]);
    if (!pixels) return;
    std::memcpy(pixels.get(), image.pixels, bytes);
    image_record copy = image;
    copy.pixels = pixels.get();
    copy.flags = 0;
    blit_records(copy, image, options, c);
}

}  // namespace

given_corners corners_given(int32_t options) {
    given_corners g;
    g.d1 = (options & blit_dest_first) != 0;
    g.d2 = g.d1 && (options & blit_dest_second) != 0;
    g.s1 = (options & blit_source_first) != 0;
    g.s2 = g.s1 && (options & blit_source_second) != 0;
    return g;
}

void apply_second_relative(blit_corners& c, int32_t options) {
    if (options & blit_dest_second_relative) {
        c.dx2 += c.dx1;
        c.dy2 += c.dy1;
    }
    if (options & blit_source_second_relative) {
        c.sx2 += c.sx1;
        c.sy2 += c.sy1;
    }
}

blit_combine combine_for(const image_record& source, const image_record& dest) {
    if (source.bytes_per_pixel == 4)
        return source.blend_off || dest.blend_off ? blit_combine::copy32 : blit_combine::blend32;
    const bool keyed = source.transparent_index >= 0 && source.transparent_index <= 255;
    if (dest.bytes_per_pixel == 1) return keyed ? blit_combine::key8 : blit_combine::copy8;
    return keyed ? blit_combine::palette32_key : blit_combine::palette32;
}

bool prepare_blit(image_record& source, image_record& dest, int32_t options, blit_corners c,
                  blit_job& job) {
    const given_corners g = corners_given(options);
    apply_relative(c, options, source, dest);
    update_cursors(c, g, source, dest);
    if (g.s1 && !g.s2 && !g.d2) {
        signal_error(error_illegal_function_call);
        return false;
    }
    const axis_corners cx{g.d1 ? convert_x(dest, c.dx1) : 0, g.d2 ? convert_x(dest, c.dx2) : 0,
                          g.s1 ? convert_x(source, c.sx1) : 0, g.s2 ? convert_x(source, c.sx2) : 0};
    const axis_corners cy{g.d1 ? convert_y(dest, c.dy1) : 0, g.d2 ? convert_y(dest, c.dy2) : 0,
                          g.s1 ? convert_y(source, c.sy1) : 0, g.s2 ? convert_y(source, c.sy2) : 0};
    const axis_rect rx = complete_axis(g, cx, source.width, dest.width);
    const axis_rect ry = complete_axis(g, cy, source.height, dest.height);
    job.source = &source;
    job.dest = &dest;
    job.kind = rx.same_size && ry.same_size ? blit_kind::unscaled : blit_kind::scaled;
    job.combine = combine_for(source, dest);
    if (!prepare_axis(rx, job.kind, source.width, dest.width, job.x)) return false;
    if (!prepare_axis(ry, job.kind, source.height, dest.height, job.y)) return false;
    if (!source.pixels || !dest.pixels) return false;
    if (source.bytes_per_pixel == 1 && dest.bytes_per_pixel == 4 && !source.palette) return false;
    if (job.combine == blit_combine::blend32) ensure_blend_tables();
    return true;
}

// The source rows 0 .. n - 1 that hold every row the blit reads: n, with one row of margin for a
// scaled sample rounded up.
uint32_t source_rows_read(const blit_job& job) {
    const blit_axis& y = job.y;
    if (job.kind == blit_kind::unscaled) return uint32_t(y.smax) + 1;
    const double last = y.start + y.step * double(y.dmax - y.dmin);
    const double far = std::ceil(std::max(y.start, last)) + 2;
    if (!(far < double(y.source_size))) return uint32_t(y.source_size);
    return far < 0 ? 0 : uint32_t(far);
}

void blit_records(image_record& source, image_record& dest, int32_t options, blit_corners c) {
    blit_job job;
    if (!prepare_blit(source, dest, options, c, job)) return;
    wait_for_rows(source, source_rows_read(job));
    if (path_in_use.load(std::memory_order_relaxed) == blit_path::reference)
        run_blit_reference(job);
    else
        run_blit_fast(job);
}

void put_image(int32_t source, int32_t dest, int32_t options, double dx1, double dy1, double dx2,
               double dy2, double sx1, double sy1, double sx2, double sy2) {
    const blit_corners c{dx1, dy1, dx2, dy2, sx1, sy1, sx2, sy2};
    if ((options & blit_source_handle) && is_hardware_handle(source) &&
        hardware_image_exists(source)) {
        queue_hardware_blit(source, dest, options, c);
        return;
    }
    // The source's rows are waited for once the blit knows which it reads (blit_records).
    image_record* src =
        (options & blit_source_handle) ? resolve_image_unfinished(source) : source_page();
    if (!src) return;
    image_record* dst = (options & blit_dest_handle) ? resolve_image(dest) : dest_page();
    if (!dst) return;
    if (!pair_allowed(*src, *dst)) {
        signal_error(error_illegal_function_call);
        return;
    }
    if (src == dst)
        blit_through_copy(*dst, options, c);
    else
        blit_records(*src, *dst, options, c);
}

void select_blit_path(blit_path path) {
    path_in_use.store(path, std::memory_order_relaxed);
}
blit_path selected_blit_path() {
    return path_in_use.load(std::memory_order_relaxed);
}

}  // namespace orv
