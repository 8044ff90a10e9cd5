// The blit's working state between the front end (which resolves, completes, mirrors and clips
// the rectangles) and the two executors: the literal per-pixel reference and the fast paths.
// Program thread only; nothing here outlives one put_image call.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/image_store.h"

namespace orv {

// One axis of a blit after normalisation and clipping. The destination range dmin..dmax is
// inside the destination image and not empty.
struct blit_axis {
    int32_t dmin = 0;
    int32_t dmax = -1;
    // The first source sample lands on dmax instead of dmin.
    bool mirrored = false;
    // Unscaled: the source range smin..smax, as long as the destination range and inside the
    // source image; dmin receives smin (mirrored: smax).
    int32_t smin = 0;
    int32_t smax = -1;
    // Scaled: sample positions start, start + step, ... in destination order (first sample on
    // dmin, or on dmax when mirrored); each is rounded to the nearest source index, ties to even.
    double start = 0;
    double step = 0;
    // Pixels of the source on this axis; a scaled sample outside 0..source_size-1 is skipped.
    int32_t source_size = 0;
};

enum class blit_kind : uint8_t { unscaled, scaled };

// How source pixels are combined into the destination.
enum class blit_combine : uint8_t {
    copy32,         // 32-bit to 32-bit with blending off: the whole value
    blend32,        // 32-bit to 32-bit by source alpha
    copy8,          // palette index copied
    key8,           // palette index copied unless it is the transparent index
    palette32,      // the source palette's colour written unchanged
    palette32_key,  // the same, skipping the transparent index
};

struct blit_job {
    const image_record* source = nullptr;
    image_record* dest = nullptr;
    blit_kind kind = blit_kind::unscaled;
    blit_combine combine = blit_combine::copy32;
    blit_axis x;
    blit_axis y;
};

// The eight corner values of a call, in the images' own coordinates.
struct blit_corners {
    double dx1, dy1, dx2, dy2, sx1, sy1, sx2, sy2;
};

// Which corners the option word gives; a second corner counts only with its first corner.
struct given_corners {
    bool d1 = false, d2 = false, s1 = false, s2 = false;
};
given_corners corners_given(int32_t options);
// Second corners given relative to their first corner (blit_dest_second_relative,
// blit_source_second_relative) made absolute; first corners relative to a graphics cursor are
// the caller's, since only software images have one.
void apply_second_relative(blit_corners& c, int32_t options);

// The software blit between two distinct records (the front end has checked the pair).
void blit_records(image_record& source, image_record& dest, int32_t options, blit_corners c);
// Everything blit_records does before drawing: relative corners, the cursors of both images,
// error 5 for a lone first source corner, completion, mirroring and clipping. False when nothing
// is to be drawn; otherwise job describes the pixels to draw.
bool prepare_blit(image_record& source, image_record& dest, int32_t options, blit_corners c,
                  blit_job& job);

// A blit whose source is a live hardware image: queued for the renderer.
void queue_hardware_blit(int32_t source, int32_t dest, int32_t options, const blit_corners& c);

// The combination for a pair of images (the pair is assumed valid: no text, no 32 -> 8).
blit_combine combine_for(const image_record& source, const image_record& dest);

// Runs a prepared job: every destination pixel gets its sample combined as job.combine says.
void run_blit_reference(const blit_job& job);
void run_blit_fast(const blit_job& job);

// The source index of every destination index dmin..dmax of an axis, in destination order (the
// reference's own accumulation; an index outside the source is not drawn). Rows and columns
// accumulate differently, so each axis says which it is.
enum class blit_axis_role : uint8_t { rows, columns };
void blit_axis_samples(const blit_axis& axis, blit_kind kind, blit_axis_role role,
                       std::vector<int32_t>& out);

}  // namespace orv
