// Internals shared by the renderer's files: the hardware-image records, the OpenGL state cache and
// the hardware command list. Window thread only unless a field says otherwise.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "display/picture_rect.h"

namespace orv {

// How a hardware image's texture holds its pixels.
enum class texture_kind : int32_t {
    exact = 0,      // the image's own size
    padded = 1,     // padded to powers of two, the last column and row repeated once
    mipmapped = 2,  // built with mipmaps at the image's size
};

// A hardware image record's life: free -> being_created (claimed by a compare-exchange, by the
// program thread for a deferred creation or by the window thread) -> live -> free (released by
// the window thread).
enum class hardware_img_state : int32_t {
    free = 0,
    live = 1,
    being_created = 2,
};

// One texture-backed image. `state` and the size are read by the program thread (image store
// hooks); everything else belongs to the window thread.
struct hardware_img {
    std::atomic<hardware_img_state> state{hardware_img_state::free};
    std::atomic<int32_t> width{0};
    std::atomic<int32_t> height{0};
    std::atomic<uint8_t> blend_off{0};  // program thread writes, window thread reads
    uint32_t texture = 0;               // 0 while the upload is deferred
    // Made at the image's first use as a drawing target; colour only: nothing draws with the
    // depth test.
    uint32_t framebuffer = 0;
    uint32_t* deferred_pixels = nullptr;  // set by the creator, taken by the window thread
    texture_kind kind = texture_kind::exact;
    int32_t texture_width = 0, texture_height = 0;
    // The texture's parameters as last set (none: not known, the next bind sets them).
    std::optional<int32_t> min_filter, mag_filter, wrap;
};

inline constexpr int32_t hardware_img_capacity = 4096;
// Live record of a handle (1 .. capacity), or null.
hardware_img* find_hardware_img(int32_t handle);

// Placement of the current render (window thread copy of picture_rect).
extern placement current_placement;

// Drops every cached OpenGL state (after a context change or a reshape).
void forget_gl_state();

// Replaces rows first..last of a hardware image's texture with those rows of pixels (the whole
// image, width x height, row by row). False when the image has no exact-size texture of that
// size (the caller then creates a new one).
bool update_hardware_img_rows(int32_t handle, int32_t width, int32_t height, const uint32_t* pixels,
                              int32_t first, int32_t last);

// Whether rows of the back buffer can be copied into the window, leaving the back buffer as it
// was (a software renderer with GLX_MESA_copy_sub_buffer). Needs the window's context current.
bool band_presents_available();
// Shows window rows top..bottom (counted from the top, inclusive) of the back buffer. The driver
// learns a new window size only at a swap, so a window of another size is first shown by a swap.
void copy_window_rows(int32_t top, int32_t bottom, int32_t width, int32_t height);
// The number the window's connection will give its next request.
uint64_t next_request_serial();
// Whether the window is width x height on the server now (one round trip). The driver sizes the
// back buffer by the server's answer when a render starts, which can be ahead of the size the
// window code has been told of while a resize is on its way; rows copied at one size into a
// buffer of another are refused by the server, and that error would end the process.
bool window_size_is(int32_t width, int32_t height);

// The window's two hardware layers, as the destinations of hardware commands name them (a
// positive destination is a hardware image).
enum hardware_layer : int32_t {
    first_hardware_layer = 0,
    second_hardware_layer = -1,
};

// Hardware command list: walked by the renderer's hardware layer passes. A walk draws the
// commands aimed at `layer` (none: a walk that draws on no layer, for the off-window work only).
// first_walk: the first walk of this render.
void walk_hardware_commands(int64_t render_order, std::optional<hardware_layer> layer,
                            bool first_walk);
// Whether commands of render_order or older wait to be walked (they need a render).
bool hardware_commands_due(int64_t render_order);
// After the passes: carries out what the walks of this render left (when no walk ran) and moves
// the walk's start past every command of render_order or older.
void finish_hardware_commands(int64_t render_order, bool walked);

}  // namespace orv
