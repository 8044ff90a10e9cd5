// The blit's fast executor: turns a prepared job into per-axis sample tables (computed by the
// same accumulation as the reference, once per call instead of once per pixel), picks the column
// layout (block span, run list for enlargements, or table) and the pixel op, and runs the row
// driver instantiated for that pair. Program thread only.
#include <vector>

#include "graphics/blend.h"
#include "graphics/blit_internal.h"
#include "graphics/blit_kernels.h"
#include "strings/number_text.h"

namespace orv {

namespace {

using namespace blit_kernels;

// Sample tables reused from call to call (the blit runs on the program thread; thread_local
// keeps test threads apart).
struct scratch_tables {
    std::vector<int32_t> rows;
    std::vector<int32_t> columns;
    std::vector<column_run> runs;
};
scratch_tables& scratch() {
    thread_local scratch_tables tables;
    return tables;
}

// Rows read the position and then advance it; columns start one step back and advance first.
enum class accumulation : uint8_t { read_then_add, add_then_read };

// Source index for every destination index of the axis, in destination order.
void sample_axis(const blit_axis& a, blit_kind kind, accumulation order,
                 std::vector<int32_t>& out) {
    const int32_t n = a.dmax - a.dmin + 1;
    out.resize(size_t(n));
    if (kind == blit_kind::unscaled) {
        for (int32_t i = 0; i < n; ++i) out[size_t(i)] = a.mirrored ? a.smax - i : a.smin + i;
        return;
    }
    double position = order == accumulation::add_then_read ? a.start - a.step : a.start;
    for (int32_t i = 0; i < n; ++i) {
        if (order == accumulation::add_then_read) position += a.step;
        const int32_t s = round_double(position);
        if (order == accumulation::read_then_add) position += a.step;
        out[size_t(a.mirrored ? n - 1 - i : i)] = s;
    }
}

// The entries that sample inside the source. Samples are monotone along an axis, so any that
// fall outside sit at the two ends; they are dropped rather than read.
struct sample_window {
    int32_t first = 0;
    int32_t count = 0;
};
sample_window inside_window(const std::vector<int32_t>& samples, int32_t source_size) {
    int32_t lo = 0;
    int32_t hi = int32_t(samples.size()) - 1;
    auto inside = [&](int32_t i) {
        return samples[size_t(i)] >= 0 && samples[size_t(i)] < source_size;
    };
    while (lo <= hi && !inside(lo)) ++lo;
    while (hi >= lo && !inside(hi)) --hi;
    return sample_window{lo, hi - lo + 1};
}

void build_runs(const int32_t* columns, int32_t count, std::vector<column_run>& runs) {
    runs.clear();
    for (int32_t i = 0; i < count; ++i) {
        if (!runs.empty() && runs.back().source == columns[i])
            ++runs.back().length;
        else
            runs.push_back(column_run{columns[i], 1});
    }
}

template <class Cols>
void run_with_columns(const blit_job& job, const Cols& cols, const row_plan& plan) {
    const image_record& s = *job.source;
    const uint8_t key = uint8_t(s.transparent_index);
    switch (job.combine) {
        case blit_combine::copy32:
            blit_rows(copy_op<uint32_t>{}, cols, plan);
            break;
        case blit_combine::blend32:
            blit_rows(blend_op{get_blend_tables()}, cols, plan);
            break;
        case blit_combine::copy8:
            blit_rows(copy_op<uint8_t>{}, cols, plan);
            break;
        case blit_combine::key8:
            blit_rows(key8_op{key}, cols, plan);
            break;
        case blit_combine::palette32:
            blit_rows(palette_op<false>{s.palette, key}, cols, plan);
            break;
        case blit_combine::palette32_key:
            blit_rows(palette_op<true>{s.palette, key}, cols, plan);
            break;
    }
}

}  // namespace

void blit_axis_samples(const blit_axis& axis, blit_kind kind, blit_axis_role role,
                       std::vector<int32_t>& out) {
    sample_axis(
        axis, kind,
        role == blit_axis_role::rows ? accumulation::read_then_add : accumulation::add_then_read,
        out);
}

void run_blit_fast(const blit_job& job) {
    scratch_tables& t = scratch();
    sample_axis(job.y, job.kind, accumulation::read_then_add, t.rows);
    const sample_window rows = inside_window(t.rows, job.y.source_size);
    if (rows.count <= 0) return;
    const image_record& src = *job.source;
    image_record& dst = *job.dest;
    row_plan plan{dst.pixels,
                  size_t(dst.width) * dst.bytes_per_pixel,
                  src.pixels,
                  size_t(src.width) * src.bytes_per_pixel,
                  job.y.dmin + rows.first,
                  job.x.dmin,
                  t.rows.data() + rows.first,
                  rows.count};
    if (job.kind == blit_kind::unscaled && !job.x.mirrored) {
        run_with_columns(job, span_columns{job.x.smin, job.x.dmax - job.x.dmin + 1}, plan);
        return;
    }
    sample_axis(job.x, job.kind, accumulation::add_then_read, t.columns);
    const sample_window cols = inside_window(t.columns, job.x.source_size);
    if (cols.count <= 0) return;
    plan.first_col += cols.first;
    const int32_t* columns = t.columns.data() + cols.first;
    if (job.kind == blit_kind::scaled) {
        build_runs(columns, cols.count, t.runs);
        // Enlargements (two or more destination pixels per source pixel on average) go by runs.
        if (t.runs.size() * 2 <= size_t(cols.count)) {
            run_with_columns(job, run_columns{t.runs.data(), int32_t(t.runs.size()), cols.count},
                             plan);
            return;
        }
    }
    run_with_columns(job, table_columns{columns, cols.count}, plan);
}

}  // namespace orv
