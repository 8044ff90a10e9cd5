// put_image: the one general blit. Copies a rectangle of one image into a rectangle of another,
// scaling by nearest pixel, mirroring, clipping and blending; a hardware source is handed to the
// renderer as a queued command. Program thread only.
#pragma once

#include <cstdint>

#include "graphics/image_store.h"

namespace orv {

// Bits of put_image's option word.
inline constexpr int32_t blit_dest_first = 1;           // (dx1, dy1) given
inline constexpr int32_t blit_dest_first_relative = 2;  // ... plus the destination's cursor
inline constexpr int32_t blit_dest_second = 4;          // (dx2, dy2) given
inline constexpr int32_t blit_source_handle = 8;
inline constexpr int32_t blit_dest_second_relative = 16;  // ... plus the first corner
inline constexpr int32_t blit_dest_handle = 32;
inline constexpr int32_t blit_source_first = 64;  // (sx1, sy1) given
inline constexpr int32_t blit_smooth = 128;       // hardware blits only
inline constexpr int32_t blit_source_first_relative = 256;
inline constexpr int32_t blit_source_second = 512;
inline constexpr int32_t blit_source_second_relative = 1024;
// The usual combinations: both handles (40), and the two corners of a rectangle. With both
// rectangles (621) a picture window is copied; with the source rectangle only (616) it is stretched
// over the whole destination; with a first destination corner only (41) the source lands there
// unscaled.
inline constexpr int32_t blit_both_handles = blit_source_handle | blit_dest_handle;
inline constexpr int32_t blit_dest_rect = blit_dest_first | blit_dest_second;
inline constexpr int32_t blit_source_rect = blit_source_first | blit_source_second;

// Corners not given are passed as 0. Raises error 5 or 258 as documented with the option bits;
// does not test for an already pending error on entry.
void put_image(int32_t source, int32_t dest, int32_t options, double dx1, double dy1, double dx2,
               double dy2, double sx1, double sy1, double sx2, double sy2);

// ---- Hardware source: hand-off to the renderer ------------------------------------------------
// One "draw an image rectangle" command (hardware command kind 1). The queue hook stamps it with
// the display side's current frame order when it appends it.
struct hardware_blit_command {
    int32_t source;       // hardware image number (handle + hardware_handle_base)
    int32_t destination;  // 0 first window layer, -1 second layer, > 0 hardware image number
    float sx1, sy1, sx2, sy2;
    float dx1, dy1, dx2, dy2;
    uint8_t smooth;  // option bit 128
    uint8_t blend;   // 0 when the source, or a hardware destination, has blending off
};
// Registered by the display side at start-up, before the program thread runs; called on the
// program thread. Without it a blit from a hardware image is error 258.
using hardware_blit_queue = void (*)(const hardware_blit_command& command);
void register_hardware_blit_queue(hardware_blit_queue queue);

// ---- Test switch ------------------------------------------------------------------------------
// automatic: each call picks its fast path; reference: every call takes the literal per-pixel
// path (tests compare the two).
enum class blit_path : uint8_t { automatic, reference };
void select_blit_path(blit_path path);
blit_path selected_blit_path();

}  // namespace orv
