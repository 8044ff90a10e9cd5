// The renderer: presents the newest display frame in the window with OpenGL, keeps the window at
// the frame's size or in full screen, publishes picture_rect, and owns the hardware images and
// their command list. Window thread only, except where a function says otherwise.
#pragma once

#include <atomic>
#include <cstdint>

#include "display/render_stats.h"

namespace orv {

// freeglut callbacks (registered by open_window).
void reshape_callback(int width, int height);
void display_callback();
// Whether the display callback would draw now: a new frame, or a cause to draw the frame on screen
// again (expose, reshape, full-screen request, a placement setting changed, hardware commands).
bool render_due();
// Carries out the program's ask about the texture of the frame on screen (frame_texture_release):
// gives it back at a long rest (renders of that frame until a new one comes give it back again
// after their present), or uploads it again when the rest is over.
void take_texture_release();
// Whether a present was made once the window's size had settled (the growth is over).
bool window_has_settled();
// How long the window thread may rest before a render falls due by itself (the present once the
// window's size has settled); -1 when none will (no frame is on screen).
int32_t render_wait_ms();

// create_hardware_img's flag bits.
inline constexpr int32_t hardware_img_upload_now = 0;  // uploads at once (window thread only)
// Keeps the pixels and uploads them at the image's first use (any thread); without
// hardware_img_copy_pixels the image takes ownership of the malloc'd buffer.
inline constexpr int32_t hardware_img_defer_upload = 1;
inline constexpr int32_t hardware_img_copy_pixels = 2;  // with a deferred upload: keeps a copy

// Hardware images: small positive handles reused after release. Returns 0 on failure.
int32_t create_hardware_img(int32_t width, int32_t height, uint32_t* pixels, int32_t flags);
void free_hardware_img(int32_t handle);  // window thread only

// A rectangle of pixels by its corners, both inclusive. A corner order reversed against the other
// rectangle of a draw mirrors the picture along that axis.
struct image_rect {
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// The destination handle that names the window.
inline constexpr int32_t window_target = 0;

// Draws rectangle `from` of hardware image `source` into rectangle `to` of the window
// (destination window_target, page coordinates mapped through picture_rect) or of hardware image
// `destination` (through its framebuffer object). blend: mixed by the source's alpha; smooth:
// linear filtering. Window thread only.
void draw_image_rect(image_rect to, int32_t source, int32_t destination, image_rect from,
                     bool blend, bool smooth);
void flush_batch();

// The projection set_gl_mode sets up for the draws that follow.
enum class gl_mode : int32_t {
    none = 0,               // nothing set up: the next draw sets its mode
    two_dimensional = 1,    // orthographic over the render target, in pixels
    three_dimensional = 2,  // reserved for drawing in depth
};
void set_gl_mode(gl_mode mode);

// Start-up, before the program thread runs: registers the hardware-image hooks of the image store
// and the blit's command hook.
void register_renderer_hooks();

}  // namespace orv
