// put_masked_stretch: every screen pixel under the square is computed once from the picture
// sample and the mask sample that the three blits would bring to its temporary pixel, by the same
// combination rules in the same order. The blits' own preparation gives the sample positions, so
// clipping and rounding are theirs. A call first fills a plan from them (which picture and mask
// sample each screen row and column shows, and how the samples combine), then stamps the rows
// from the plan alone. Rows are cut into runs of one mask value; a run where the
// mask lets an opaque stretch through is a gather from one picture row, and a screen row that
// repeats the picture and mask rows of the row above copies the runs it wrote from them alone.
// Program thread only.
#include "graphics/blit_masked.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "core/control_words.h"
#include "graphics/blend.h"
#include "graphics/blit.h"
#include "graphics/blit_internal.h"
#include "graphics/drawing_internal.h"
#include "graphics/image_store.h"

namespace orv {

namespace {

constexpr uint32_t rgb_bits = 0x00FFFFFFu;
constexpr uint32_t alpha_bits = 0xFF000000u;

// The record a handle names, or null; never raises an error and never creates a page.
image_record* existing_image(int32_t handle) {
    if (handle >= 0) {
        const uint32_t slot = page_slot(handle);
        return slot ? image_at(slot) : nullptr;
    }
    if (is_hardware_handle(handle)) return nullptr;
    const int64_t slot = -int64_t(handle);
    if (slot >= int64_t(image_high_water())) return nullptr;
    image_record* r = image_at(uint32_t(slot));
    if (r && r->valid) wait_for_all_rows(*r);
    return r && r->valid ? r : nullptr;
}

bool plain_32bit(const image_record* r) {
    return r && !r->text && r->bytes_per_pixel == 4 && r->pixels;
}

// The record new_image(size, size, 32) would make, without pixels to draw into: only its size,
// pixel format and coordinate state take part in preparing the blits.
image_record stand_in_temporary(int32_t size) {
    static uint8_t never_touched;
    image_record r{};
    r.valid = 1;
    r.width = uint16_t(size);
    r.height = uint16_t(size);
    r.bytes_per_pixel = 4;
    r.bits_per_pixel = 32;
    r.mode = uint16_t(image_mode_32bit);
    r.colour_mask = 0xFFFFFFFFu;
    r.transparent_index = -1;
    r.pixels = &never_touched;
    return r;
}

// For every destination index 0..dest_size-1 of an axis, the source index drawn there (-1: none).
void destination_map(const blit_job* job, const blit_axis* axis, blit_axis_role role,
                     int32_t dest_size, std::vector<int32_t>& samples, std::vector<int32_t>& out) {
    out.assign(size_t(dest_size), -1);
    if (!job) return;
    blit_axis_samples(*axis, job->kind, role, samples);
    for (int32_t i = 0; i <= axis->dmax - axis->dmin; ++i) {
        const int32_t s = samples[size_t(i)];
        if (s >= 0 && s < axis->source_size) out[size_t(axis->dmin + i)] = s;
    }
}

const uint32_t* row_of(const image_record& r, int32_t y) {
    return reinterpret_cast<const uint32_t*>(r.pixels) + size_t(y) * r.width;
}

// How each of the three blits combines (blending by source alpha, or a plain copy).
struct combination {
    blend_tables tables;
    bool blend_stretch, blend_mask, blend_stamp;
    uint32_t key_rgb;

    // The temporary pixel from its picture sample s (when has_s) and mask sample k (when has_k).
    uint32_t temporary(bool has_s, uint32_t s, bool has_k, uint32_t k) const {
        uint32_t t = 0;
        if (has_s) t = blend_stretch ? blend_over(tables, 0, s) : s;
        if (has_k) t = blend_mask ? blend_over(tables, t, k) : k;
        return (t & rgb_bits) == key_rgb ? key_rgb : t;
    }
    uint32_t stamp(uint32_t d, uint32_t t) const {
        return blend_stamp ? blend_over(tables, d, t) : t;
    }
    // A temporary pixel that replaces the screen pixel whatever it was.
    bool replaces(uint32_t t) const { return !blend_stamp || (t & alpha_bits) == alpha_bits; }
    // A temporary pixel that leaves the screen pixel as it was.
    bool leaves(uint32_t t) const { return blend_stamp && (t & alpha_bits) == 0; }
};

// A stretch of screen columns under one mask value (or under no mask sample).
struct mask_run {
    int32_t from, to;  // screen column indexes, to exclusive
    bool has_k;
    uint32_t k;
};

// What drawing a run did to the screen.
enum class run_effect : uint8_t {
    mixed,      // some pixels depend on what the screen held
    replaced,   // every pixel written from the samples alone
    untouched,  // every pixel left as it was
};

// Everything the rows need, worked out once per call from the three blits' preparations: how the
// samples combine, which picture and mask row each screen row shows, and which picture and mask
// column each screen column shows. Screen columns are counted from first_x as indexes from 0.
// The vectors keep their memory from call to call (one plan per thread).
struct stretch_plan {
    combination c{};
    const image_record* picture = nullptr;
    const image_record* mask = nullptr;
    image_record* screen = nullptr;
    int32_t first_x = 0;                // the screen column of index 0
    int32_t first_y = 0, last_y = -1;   // the screen rows the stamp covers
    std::vector<int32_t> temp_rows;     // per screen row: the temporary's row, or -1
    std::vector<int32_t> picture_rows;  // per temporary row: the picture row, or -1
    std::vector<int32_t> mask_rows;     // per temporary row: the mask row, or -1
    int32_t columns = 0;
    std::vector<int32_t> picture_col;         // per screen column index: picture column, or -1
    std::vector<int32_t> mask_col;            // per screen column index: mask column, or -1
    int32_t masked_from = 0, masked_to = -1;  // the columns with a mask column (empty: from > to)
    // By mask column from mask_col[masked_from] on: the first screen column index showing it or a
    // later one.
    std::vector<int32_t> first_column;
    // Set-up only: the sample positions of one axis, and the temporary's columns.
    std::vector<int32_t> samples, picture_cols, mask_cols, temp_cols;
};

// Searches go a block of pixels at a time with loops of a fixed length, which the compiler turns
// into vector compares.
constexpr int32_t search_block = 16;

// The first index from `from` (up to `end`) whose pixel is not k.
int32_t end_of_equal(const uint32_t* row, int32_t from, int32_t end, uint32_t k) {
    int32_t e = from;
    for (; e + search_block <= end; e += search_block) {
        uint32_t differs = 0;
        for (int32_t j = 0; j < search_block; ++j) differs |= row[e + j] != k;
        if (differs) break;
    }
    while (e < end && row[e] == k) ++e;
    return e;
}

// Cuts a screen row into runs of one mask value. The mask columns of the screen columns never
// decrease, and the columns without one lie at the two ends, so the runs are found along the mask
// row itself.
void runs_of_mask_row(const stretch_plan& p, int32_t mask_row, std::vector<mask_run>& runs) {
    runs.clear();
    if (mask_row < 0 || p.masked_from > p.masked_to) {
        runs.push_back(mask_run{0, p.columns, false, 0});
        return;
    }
    if (p.masked_from > 0) runs.push_back(mask_run{0, p.masked_from, false, 0});
    const uint32_t* k_row = row_of(*p.mask, mask_row);
    const int32_t* first_column = p.first_column.data();
    const int32_t first = p.mask_col[size_t(p.masked_from)];
    const int32_t last = p.mask_col[size_t(p.masked_to)];
    for (int32_t c = first; c <= last;) {
        const uint32_t k = k_row[c];
        const int32_t e = end_of_equal(k_row, c + 1, last + 1, k);
        const int32_t to = e > last ? p.masked_to + 1 : first_column[e - first];
        const int32_t from = first_column[c - first];
        if (from < to) runs.push_back(mask_run{from, to, true, k});
        c = e;
    }
    if (p.masked_to + 1 < p.columns) runs.push_back(mask_run{p.masked_to + 1, p.columns, false, 0});
}

// Pixel by pixel, for any run.
run_effect draw_run_per_pixel(const stretch_plan& p, const uint32_t* s_row, const mask_run& run,
                              uint32_t* out) {
    const combination& c = p.c;
    const int32_t* picture_col = p.picture_col.data();
    bool all_replaced = true, all_left = true;
    for (int32_t i = run.from; i < run.to; ++i) {
        const bool has_s = s_row && picture_col[i] >= 0;
        const uint32_t t = c.temporary(has_s, has_s ? s_row[picture_col[i]] : 0, run.has_k, run.k);
        all_replaced &= c.replaces(t);
        all_left &= c.leaves(t);
        if (!c.leaves(t)) out[i] = c.stamp(out[i], t);
    }
    if (all_replaced) return run_effect::replaced;
    return all_left ? run_effect::untouched : run_effect::mixed;
}

// The mask decides the run alone: one temporary value for all of it.
bool mask_decides(const combination& c, const mask_run& run) {
    return run.has_k && (!c.blend_mask || (run.k & alpha_bits) == alpha_bits);
}
// The mask lets the stretched picture through unchanged.
bool mask_passes(const combination& c, const mask_run& run) {
    return !run.has_k || (c.blend_mask && (run.k & alpha_bits) == 0);
}

// Whether every picture pixel from column first to last of the row is opaque and not the key:
// each then reaches the screen as it is, whatever the blending.
bool opaque_unkeyed(const uint32_t* s_row, int32_t first, int32_t last, uint32_t key_rgb) {
    if (first > last) std::swap(first, last);
    uint32_t all = alpha_bits, keyed = 0;
    int32_t i = first;
    for (; i + search_block <= last + 1; i += search_block)
        for (int32_t j = 0; j < search_block; ++j) {
            all &= s_row[i + j];
            keyed |= (s_row[i + j] & rgb_bits) == key_rgb;
        }
    for (; i <= last; ++i) {
        all &= s_row[i];
        keyed |= (s_row[i] & rgb_bits) == key_rgb;
    }
    return (all & alpha_bits) == alpha_bits && !keyed;
}

run_effect draw_run(const stretch_plan& p, const uint32_t* s_row, const mask_run& run,
                    uint32_t* out) {
    const combination& c = p.c;
    if (mask_decides(c, run)) {
        const uint32_t t = c.temporary(false, 0, true, run.k);
        if (c.leaves(t)) return run_effect::untouched;
        if (c.replaces(t)) {
            std::fill(out + run.from, out + run.to, t);
            return run_effect::replaced;
        }
        for (int32_t i = run.from; i < run.to; ++i) out[i] = c.stamp(out[i], t);
        return run_effect::mixed;
    }
    const int32_t* picture_col = p.picture_col.data();
    if (mask_passes(c, run) && s_row && picture_col[run.from] >= 0 &&
        picture_col[run.to - 1] >= 0 &&
        opaque_unkeyed(s_row, picture_col[run.from], picture_col[run.to - 1], c.key_rgb)) {
        for (int32_t i = run.from; i < run.to; ++i) out[i] = s_row[picture_col[i]];
        return run_effect::replaced;
    }
    return draw_run_per_pixel(p, s_row, run, out);
}

// The row loop's memory: the runs of the last mask row cut, and what the row above did with each,
// so that a screen row repeating the picture and mask rows of the row above copies the runs it
// wrote from the samples alone and skips the ones it left.
struct stamp_memory {
    std::vector<mask_run> runs;
    int32_t runs_row = -2;
    int32_t picture_row = -2;
    int32_t mask_row = -2;
    std::vector<run_effect> effects;  // per run
    const uint32_t* out = nullptr;    // the row above's first pixel, null before the first row
};

// One screen row from its picture row pr and mask row mr (each -1 when the temporary's row has
// none).
void stamp_row(const stretch_plan& p, int32_t pr, int32_t mr, uint32_t* out, stamp_memory& m) {
    if (mr != m.runs_row) {
        runs_of_mask_row(p, mr, m.runs);
        m.runs_row = mr;
    }
    const bool repeats = m.out && pr == m.picture_row && mr == m.mask_row;
    const uint32_t* s_row = pr >= 0 ? row_of(*p.picture, pr) : nullptr;
    m.effects.resize(m.runs.size());
    for (size_t r = 0; r < m.runs.size(); ++r) {
        const mask_run& run = m.runs[r];
        if (repeats && m.effects[r] == run_effect::untouched) continue;
        if (repeats && m.effects[r] == run_effect::replaced) {
            std::memcpy(out + run.from, m.out + run.from,
                        size_t(run.to - run.from) * sizeof(uint32_t));
            continue;
        }
        m.effects[r] = draw_run(p, s_row, run, out);
    }
    m.picture_row = pr;
    m.mask_row = mr;
    m.out = out;
}

// Stamps every screen row the plan covers.
void stamp_rows(const stretch_plan& p, stamp_memory& m) {
    m.runs_row = m.picture_row = m.mask_row = -2;
    m.out = nullptr;
    for (int32_t y = p.first_y; y <= p.last_y; ++y) {
        const int32_t ty = p.temp_rows[size_t(y)];
        if (ty < 0) continue;
        uint32_t* out =
            reinterpret_cast<uint32_t*>(p.screen->pixels) + size_t(y) * p.screen->width + p.first_x;
        stamp_row(p, p.picture_rows[size_t(ty)], p.mask_rows[size_t(ty)], out, m);
    }
}

// The screen columns first_x.. with their picture and mask columns, the columns with a mask
// column, and the first screen column of each mask column.
void plan_columns(const blit_axis& stamp_x, stretch_plan& p) {
    p.first_x = stamp_x.dmin;
    p.columns = stamp_x.dmax - stamp_x.dmin + 1;
    p.picture_col.assign(size_t(p.columns), -1);
    p.mask_col.assign(size_t(p.columns), -1);
    for (int32_t i = 0; i < p.columns; ++i) {
        const int32_t tx = p.temp_cols[size_t(p.first_x + i)];
        if (tx < 0) continue;
        p.picture_col[size_t(i)] = p.picture_cols[size_t(tx)];
        p.mask_col[size_t(i)] = p.mask_cols[size_t(tx)];
    }
    p.masked_from = 0;
    p.masked_to = p.columns - 1;
    while (p.masked_from < p.columns && p.mask_col[size_t(p.masked_from)] < 0) ++p.masked_from;
    while (p.masked_to >= p.masked_from && p.mask_col[size_t(p.masked_to)] < 0) --p.masked_to;
    p.first_column.clear();
    if (p.masked_from > p.masked_to) return;
    const int32_t first = p.mask_col[size_t(p.masked_from)];
    const size_t span = size_t(p.mask_col[size_t(p.masked_to)] - first + 1);
    p.first_column.assign(span, -1);
    for (int32_t i = p.masked_to; i >= p.masked_from; --i)
        p.first_column[size_t(p.mask_col[size_t(i)] - first)] = i;
    for (size_t k = span - 1; k-- > 0;)  // a column no screen column shows: the next one's
        if (p.first_column[k] < 0) p.first_column[k] = p.first_column[k + 1];
}

// Fills the plan from the blits' preparations, which run in the calls' order so that each moves
// the cursors its call moves. False when the stamp onto the screen draws nothing.
bool plan_masked_stretch(const masked_stretch& m, image_record& picture, image_record& mask,
                         image_record& screen, stretch_plan& p) {
    image_record temp = stand_in_temporary(m.size);
    blit_job stretch, masking, stamp;
    const bool stretched =
        prepare_blit(picture, temp, blit_both_handles | blit_source_rect,
                     blit_corners{0, 0, 0, 0, m.sx1, m.sy1, m.sx2, m.sy2}, stretch);
    const bool masked =
        prepare_blit(mask, temp, blit_both_handles, blit_corners{0, 0, 0, 0, 0, 0, 0, 0}, masking);
    if (!prepare_blit(temp, screen, blit_both_handles | blit_dest_first,
                      blit_corners{m.dx, m.dy, 0, 0, 0, 0, 0, 0}, stamp))
        return false;

    p.picture = &picture;
    p.mask = &mask;
    p.screen = &screen;
    p.c = combination{};
    p.c.blend_stretch = combine_for(picture, temp) == blit_combine::blend32;
    p.c.blend_mask = combine_for(mask, temp) == blit_combine::blend32;
    p.c.blend_stamp = combine_for(temp, screen) == blit_combine::blend32;
    p.c.key_rgb = m.key & rgb_bits;
    if (p.c.blend_stretch || p.c.blend_mask || p.c.blend_stamp) ensure_blend_tables();
    p.c.tables = get_blend_tables();

    const int32_t size = m.size;
    const blit_job* stretch_job = stretched ? &stretch : nullptr;
    const blit_job* masking_job = masked ? &masking : nullptr;
    destination_map(stretch_job, &stretch.y, blit_axis_role::rows, size, p.samples, p.picture_rows);
    destination_map(stretch_job, &stretch.x, blit_axis_role::columns, size, p.samples,
                    p.picture_cols);
    destination_map(masking_job, &masking.y, blit_axis_role::rows, size, p.samples, p.mask_rows);
    destination_map(masking_job, &masking.x, blit_axis_role::columns, size, p.samples, p.mask_cols);
    destination_map(&stamp, &stamp.y, blit_axis_role::rows, screen.height, p.samples, p.temp_rows);
    destination_map(&stamp, &stamp.x, blit_axis_role::columns, screen.width, p.samples,
                    p.temp_cols);
    p.first_y = stamp.y.dmin;
    p.last_y = stamp.y.dmax;
    plan_columns(stamp.x, p);
    return true;
}

struct scratch_space {
    stretch_plan plan;
    stamp_memory memory;
};
scratch_space& scratch() {
    thread_local scratch_space s;
    return s;
}

}  // namespace

bool masked_stretch_possible(const masked_stretch& m) {
    if (error_pending()) return false;
    const image_record* picture = existing_image(m.picture);
    const image_record* mask = existing_image(m.mask);
    const image_record* screen = existing_image(m.screen);
    if (!plain_32bit(picture) || !plain_32bit(mask) || !plain_32bit(screen)) return false;
    if (screen == picture || screen == mask || picture == mask) return false;
    return m.size > 0 && m.size <= 65535;
}

bool put_masked_stretch(const masked_stretch& m) {
    if (!masked_stretch_possible(m)) return false;
    scratch_space& w = scratch();
    if (plan_masked_stretch(m, *existing_image(m.picture), *existing_image(m.mask),
                            *existing_image(m.screen), w.plan))
        stamp_rows(w.plan, w.memory);
    return true;
}

bool restore_picture_window(const picture_window& w) {
    if (error_pending()) return false;
    image_record* picture = existing_image(w.picture);
    image_record* screen = existing_image(w.screen);
    if (!plain_32bit(picture) || !plain_32bit(screen) || picture == screen) return false;
    if (screen->console || screen->coord_mode != 0 || dest_page() != screen) return false;
    if (w.scroll_x != std::floor(w.scroll_x) || w.scroll_y != std::floor(w.scroll_y)) return false;
    const clip_rect area{std::max(w.x1, 0), std::max(w.y1, 0),
                         std::min(w.x2, int32_t(screen->width) - 1),
                         std::min(w.y2, int32_t(screen->height) - 1)};
    if (area.x1 > area.x2 || area.y1 > area.y2) return true;
    fill_rect_raw(*screen, area, screen->bg_colour);
    // The window's copy is unscaled, so each screen pixel takes the picture pixel at the same
    // offset, and a part of it is that copy clipped the same way. Its cursor moves are undone.
    const float picture_gx = picture->gx, picture_gy = picture->gy;
    const float screen_gx = screen->gx, screen_gy = screen->gy;
    blit_records(*picture, *screen, blit_both_handles | blit_dest_rect | blit_source_rect,
                 blit_corners{double(area.x1), double(area.y1), double(area.x2), double(area.y2),
                              w.scroll_x + area.x1, w.scroll_y + area.y1, w.scroll_x + area.x2,
                              w.scroll_y + area.y2});
    picture->gx = picture_gx, picture->gy = picture_gy;
    screen->gx = screen_gx, screen->gy = screen_gy;
    return true;
}

}  // namespace orv
