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

// Hardware images: small positive handles reused after release. flags bit 0 defers the upload
// (the pixels are kept; with bit 1 they are copied first, otherwise the image takes ownership of
// a malloc'd buffer); 0 uploads at once (window thread only). Returns 0 on failure.
int32_t create_hardware_img(int32_t width, int32_t height, uint32_t* pixels, int32_t flags);
void free_hardware_img(int32_t handle);  // window thread only

// Draws a source rectangle of a hardware image into the window (destination handle 0, page
// coordinates mapped through picture_rect) or into a hardware image. Window thread only.
void draw_image_rect(int32_t dx1, int32_t dy1, int32_t dx2, int32_t dy2, int32_t source,
                     int32_t destination, int32_t sx1, int32_t sy1, int32_t sx2, int32_t sy2,
                     int32_t blend, int32_t smooth);
void flush_batch();
void set_gl_mode(int32_t mode);

// Start-up, before the program thread runs: registers the hardware-image hooks of the image store
// and the blit's command hook.
void register_renderer_hooks();

}  // namespace orv
