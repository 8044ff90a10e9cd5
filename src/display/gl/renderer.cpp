// The display and reshape callbacks: take the newest ready display frame, keep the window at the
// frame's size (or switch full screen), place the picture, draw the software screen, the hardware
// layers and the letterbox bars, and present. Window thread only.
//
// A render runs in four steps: choose (the frame to show, or none), place (window size, placement,
// and which window rows to draw and how to show them), draw rows (the passes, kept inside those
// rows), present (a copy of the rows or a swap, and a record of what the window now holds).
#include "display/gl/renderer.h"

// GLEW must come before any other OpenGL header.
// clang-format off
#include <GL/glew.h>
#include <GL/freeglut.h>
// clang-format on

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "core/control_words.h"
#include "core/dialogs/dialogs.h"
#include "core/process.h"
#include "core/timing.h"
#include "display/display_frames.h"
#include "display/frame_production.h"
#include "display/gl/gl_state.h"
#include "display/picture_rect.h"
#include "display/window_requests.h"
#include "display/window_sizing.h"
#include "display/x11/event_filter.h"

namespace orv {

renderer_statistics renderer_stats;

namespace {

// The passes of a render, in order. The layers take the passes their display positions name:
// the software screen pass software_layer_position (1 by default), the hardware layers
// hardware_layer_position and second_hardware_layer_position.
enum render_pass : int32_t {
    pass_clear = 0,
    pass_first_layer = 1,
    pass_last_layer = 4,
    pass_letterbox = 5,
};

// What a render drew into the window: the frame, at which frame and window size, and with which
// placement.
struct drawn_window {
    int64_t frame_order = 0;
    int32_t frame_width = 0, frame_height = 0, window_width = 0, window_height = 0;
    placement where;
    bool operator==(const drawn_window&) const = default;
};

// The settings the last render placed and sized the picture with; a change draws again.
struct placement_settings {
    int32_t fullscreen_mode = 0, resize_mode = 0, smooth = 0, keep_size = 1;
    bool operator==(const placement_settings&) const = default;
};

// Everything the renderer keeps between callbacks. Window thread only.
struct renderer_state {
    // Window sizing (the reshape callback and size_window).
    int32_t previous_window_width = 640, previous_window_height = 400;
    bool reshape_pending = false;
    bool force_redraw = false;
    window_sizing_state sizing;
    placement_settings rendered_settings;
    // The frame order being rendered (the hardware commands drawn are those of this order).
    int64_t render_order = 0;
    bool rendering = false;  // re-entry guard of the display callback
    int32_t hardware_layer_position = 2;
    int32_t second_hardware_layer_position = 4;
    // Hardware images of the software screen (holding the frame of texture_frame_order, 0 when
    // none) and of the letterbox bars.
    int32_t software_screen_hardware_frame = 0;
    int64_t texture_frame_order = 0;
    int32_t letterbox_image = 0;
    // What the last render left in the back buffer and showed in the window, when both hold the
    // same complete picture (presents that copy a band keep the back buffer); frame_order is the
    // texture's. A new frame that differs from it in a band of rows is then drawn in those rows.
    drawn_window window_holds;
    bool window_holds_valid = false;
    // What the window shows since the last present (frame_order is the frame's own order).
    drawn_window window_shows;
    bool window_shows_valid = false;
    // The first request number of the last present that painted the whole window (0: none yet).
    uint64_t whole_present_serial = 0;
    // The window size at the last present (0: none yet), and whether that present was a copy.
    int32_t presented_width = 0, presented_height = 0;
    bool presented_by_copy = false;
    // The whole present once the window's size or mapping has settled, and whether the render
    // under way is that present (it is swapped, not copied, so that the window is damaged whole).
    settle_timer settle;
    bool settle_render = false;
    bool settled_once = false;  // a settle present was made
    int64_t reshapes = 0;       // reshape callbacks so far
    // The program rests (frame_texture_release) and no new frame came since: the software
    // screen's texture is given back, and again after each render of the frame on screen.
    bool resting = false;
};
renderer_state renderer;

struct row_span {
    int32_t top, bottom;  // window rows, inclusive
};

struct frame_choice {
    display_frame* frame = nullptr;
    bool is_shown_frame = false;  // a re-render of the frame already on screen
};

// The decisions of the place step, taken before anything is drawn.
struct render_plan {
    int32_t frame_width = 0, frame_height = 0;
    int32_t window_width = 0, window_height = 0;
    int32_t software = 0;          // the software screen's pass (0: not shown)
    bool hardware_layers = false;  // hardware commands are drawn in this render
    bool copy_possible = false;    // the window may be shown by copying rows
    bool skip = false;             // nothing on screen would change: no drawing, no present
    row_span rows{0, -1};          // the window rows drawn
    bool band() const { return rows.top > 0 || rows.bottom < window_height - 1; }
};

placement_settings current_settings() {
    return {fullscreen_mode.load(std::memory_order_acquire),
            resize_mode.load(std::memory_order_acquire),
            fullscreen_smooth.load(std::memory_order_acquire),
            keep_window_at_frame_size.load(std::memory_order_acquire)};
}

// Whether the frame on screen must be drawn again for order `order`. An attempt that found the
// page unchanged advances latest_frame_order but changes nothing on screen, so it is not a cause
// by itself; the hardware commands issued for it are.
bool redraw_cause(int64_t order) {
    return renderer.force_redraw || renderer.settle.due(monotonic_ms()) ||
           window_exposed.load(std::memory_order_acquire) != 0 ||
           fullscreen_request.load(std::memory_order_acquire) != -1 ||
           hardware_commands_due(order) || !(current_settings() == renderer.rendered_settings);
}

// ---- Choose ------------------------------------------------------------------------------------

bool choose_frame(frame_choice& choice) {
    // Uncovered parts of the window hold no picture until the frame is drawn again; every render
    // that follows draws the window whole. Damage the server found before it carried out the
    // last whole present (a window that grew is exposed, and the render at its new size may be
    // under way before the Expose is read) is painted over already.
    if (window_exposed.exchange(0, std::memory_order_acq_rel) &&
        window_exposed_serial.load(std::memory_order_relaxed) >= renderer.whole_present_serial)
        renderer.force_redraw = true;
    display_frame* shown = shown_display_frame();
    if (shown && renderer.settle.due(monotonic_ms())) {
        renderer.settle.taken();
        renderer.settle_render = true;
    }
    int64_t shown_order = shown ? shown->order.load(std::memory_order_relaxed) : 0;
    if (display_frame* newest = take_newest_display_frame(shown_order)) {
        choice.frame = newest;
        renderer.render_order = latest_frame_order.load(std::memory_order_acquire);
        return true;
    }
    if (!shown) return false;
    int64_t order = latest_frame_order.load(std::memory_order_acquire);
    if (!renderer.settle_render && !redraw_cause(order)) return false;
    renderer.render_order = order;
    choice.frame = shown;
    choice.is_shown_frame = true;
    return true;
}

// ---- Place -------------------------------------------------------------------------------------

void ask_reshape(int32_t w, int32_t h) {
    glutReshapeWindow(w, h);
    glutPostRedisplay();
    renderer.reshape_pending = true;
}

// Clears the request it acted on, unless a newer one arrived meanwhile.
void consume_fullscreen_request(int32_t request) {
    fullscreen_request.compare_exchange_strong(request, -1, std::memory_order_acq_rel);
}

void size_window(int32_t fw, int32_t fh) {
    int32_t request = fullscreen_request.load(std::memory_order_acquire);
    int32_t mode = fullscreen_mode.load(std::memory_order_relaxed);
    if (request != -1) {
        if (renderer.reshape_pending) return;
        if (mode == 0 && (request == 1 || request == 2)) glutFullScreen();
        if (mode != 0 && request == 0) ask_reshape(fw, fh);
        if (request >= 0 && request <= 2) fullscreen_mode.store(request, std::memory_order_release);
        consume_fullscreen_request(request);
        return;
    }
    if (mode != 0) return;
    window_sizing_input in{fw,
                           fh,
                           window_width.load(std::memory_order_relaxed),
                           window_height.load(std::memory_order_relaxed),
                           renderer.previous_window_width,
                           renderer.previous_window_height,
                           resize_mode.load(std::memory_order_acquire),
                           keep_window_at_frame_size.load(std::memory_order_acquire)};
    window_sizing_action act = decide_window_size(renderer.sizing, in);
    if (act.reshape) ask_reshape(act.width, act.height);
}

bool one_to_one(const placement& p) {
    return p.x_offset == 0 && p.y_offset == 0 && p.scale_x == 1.0f && p.scale_y == 1.0f &&
           p.smooth == 0 && p.letterbox_kind == 0;
}

// Whether drawing the new frame now would change no pixel in the window: the window shows, one to
// one, the previous frame, which filled it exactly, and the new frame only extends that picture
// to the right and below (corner_order), drawn one to one too. A frame that makes the window
// grow is then drawn once, at the new size, when the reshape arrives.
bool window_already_shows(const frame_choice& choice, const render_plan& plan, bool cause) {
    const display_frame& f = *choice.frame;
    if (choice.is_shown_frame || cause || plan.software != pass_first_layer ||
        !renderer.window_shows_valid)
        return false;
    const drawn_window& s = renderer.window_shows;
    const int32_t ww = plan.window_width, wh = plan.window_height;
    return f.corner_order != 0 && f.corner_order == s.frame_order && s.frame_width == ww &&
           s.frame_height == wh && s.window_width == ww && s.window_height == wh &&
           one_to_one(s.where) && one_to_one(current_placement);
}

// The window rows this render draws: all of them, unless the window and the back buffer hold the
// frame the texture holds, drawn the same way, nothing else asks for a whole render, and the new
// frame differs from that frame in a band of rows only. The band reaches a frame row further each
// way (a smoothed picture mixes neighbouring rows) and a window row more for rounding. Decided
// before the passes, while the texture still holds the frame the window shows.
row_span rows_to_draw(const frame_choice& choice, const render_plan& plan, bool whole) {
    const int32_t wh = plan.window_height;
    const row_span all{0, wh - 1};
    const display_frame& f = *choice.frame;
    if (choice.is_shown_frame || whole || !renderer.window_holds_valid ||
        !band_presents_available())
        return all;
    if (f.base_order == 0 || f.base_order != renderer.texture_frame_order) return all;
    const drawn_window wanted{
        renderer.texture_frame_order, f.width, f.height, plan.window_width, wh, current_placement};
    if (renderer.window_holds != wanted) return all;
    const float scale = current_placement.scale_y;
    const int32_t top =
        current_placement.y_offset +
        static_cast<int32_t>(std::floor(static_cast<float>(f.changed_from - 1) * scale)) - 1;
    const int32_t bottom =
        current_placement.y_offset +
        static_cast<int32_t>(std::ceil(static_cast<float>(f.changed_to + 2) * scale)) + 1;
    return {std::max(top, 0), std::min(bottom, wh - 1)};
}

// Keeps the window at the frame's size, places the picture, and decides what is drawn and how it
// is shown.
render_plan place(const frame_choice& choice) {
    render_plan plan;
    plan.frame_width = choice.frame->width;
    plan.frame_height = choice.frame->height;
    const bool cause = redraw_cause(renderer.render_order) || renderer.settle_render;
    renderer.force_redraw = false;
    size_window(plan.frame_width, plan.frame_height);
    renderer.rendered_settings = current_settings();
    plan.window_width = window_width.load(std::memory_order_relaxed);
    plan.window_height = window_height.load(std::memory_order_relaxed);
    current_placement = compute_placement(plan.frame_width, plan.frame_height, plan.window_width,
                                          plan.window_height, fullscreen_mode.load(),
                                          resize_mode.load(), fullscreen_smooth.load());
    publish_placement(current_placement, plan.frame_width, plan.frame_height, plan.window_width,
                      plan.window_height);
    plan.software = software_layer_position.load(std::memory_order_acquire);
    plan.skip = window_already_shows(choice, plan, cause);
    if (plan.skip) return plan;
    plan.hardware_layers = hardware_commands_due(renderer.render_order);
    // A copy shows the band only where the back buffer, the window and this render agree on the
    // size; otherwise the window is drawn whole and swapped.
    plan.copy_possible = !renderer.settle_render && band_presents_available() &&
                         renderer.presented_width == plan.window_width &&
                         renderer.presented_height == plan.window_height &&
                         window_size_is(plan.window_width, plan.window_height);
    plan.rows = rows_to_draw(choice, plan, cause || plan.software == 0 || !plan.copy_possible);
    return plan;
}

// ---- Draw rows ---------------------------------------------------------------------------------

// A new frame of the texture's size replaces only the rows that differ from the frame the texture
// holds (all rows when the producer compared it with another frame); any other frame gets a new
// texture.
void upload_software_screen(const display_frame& f) {
    int64_t order = f.order.load(std::memory_order_relaxed);
    if (renderer.software_screen_hardware_frame) {
        bool partial = f.base_order != 0 && f.base_order == renderer.texture_frame_order;
        int32_t first = partial ? f.changed_from : 0;
        int32_t last = partial ? f.changed_to : f.height - 1;
        if (update_hardware_img_rows(renderer.software_screen_hardware_frame, f.width, f.height,
                                     f.pixels, first, last)) {
            renderer.texture_frame_order = order;
            return;
        }
        free_hardware_img(renderer.software_screen_hardware_frame);
    }
    renderer.software_screen_hardware_frame =
        create_hardware_img(f.width, f.height, f.pixels, hardware_img_upload_now);
    renderer.texture_frame_order = order;
    if (!renderer.software_screen_hardware_frame) {
        show_alert("Invalid software_screen_hardware_frame!!");
        terminate_process(0);
    }
}

// The 1 x 1 transparent image the letterbox bars are drawn with (false when it cannot be made).
bool letterbox_texture() {
    if (!renderer.letterbox_image) {
        uint32_t zero = 0;
        renderer.letterbox_image = create_hardware_img(1, 1, &zero, hardware_img_upload_now);
    }
    return renderer.letterbox_image != 0;
}

// The texture's memory goes back to the driver. texture_frame_order stays: the window and the back
// buffer still hold that frame, so a new frame compared with it is still drawn as a band of rows,
// from a texture then uploaded whole.
void give_back_screen_texture() {
    if (!renderer.software_screen_hardware_frame) return;
    free_hardware_img(renderer.software_screen_hardware_frame);
    renderer.software_screen_hardware_frame = 0;
    if (letterbox_texture()) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 0, 0);
        draw_image_rect({0, 0, 0, 0}, renderer.letterbox_image, window_target, {0, 0, 0, 0}, false,
                        false);
        flush_batch();
        glDisable(GL_SCISSOR_TEST);
    }
    glFinish();
}

void software_screen_pass(const frame_choice& choice, int32_t pass) {
    display_frame& f = *choice.frame;
    // The shown frame's texture is missing when its first render drew nothing (the window
    // already showed it).
    bool reuse = renderer.software_screen_hardware_frame != 0 && choice.is_shown_frame &&
                 renderer.texture_frame_order == f.order.load(std::memory_order_relaxed);
    if (reuse && !find_hardware_img(renderer.software_screen_hardware_frame)) {
        show_alert("Invalid software_screen_hardware_frame!");
        terminate_process(0);
    }
    if (!reuse) upload_software_screen(f);
    const image_rect whole{0, 0, f.width - 1, f.height - 1};
    // Blended when a layer is already underneath.
    draw_image_rect(whole, renderer.software_screen_hardware_frame, window_target, whole,
                    pass > pass_first_layer, current_placement.smooth != 0);
}

// The bars are measured in window pixels: drawn as page rectangles through the picture's scale
// they would round onto its first or last column. An identity placement maps them one to one.
void letterbox_pass(int32_t ww, int32_t wh) {
    if (!letterbox_texture()) return;
    const placement picture_placement = current_placement;
    current_placement = placement{};
    for (const window_band& bar : letterbox_bars(picture_placement, ww, wh)) {
        if (bar.right < bar.left || bar.bottom < bar.top) continue;
        draw_image_rect({bar.left, bar.top, bar.right, bar.bottom}, renderer.letterbox_image,
                        window_target, {0, 0, 0, 0}, false, false);
    }
    current_placement = picture_placement;
}

void clear_window_pass() {
    set_gl_mode(gl_mode::none);
    forget_gl_state();  // re-selects the window as the target at the next draw
    if (framebuffer_objects_available.load(std::memory_order_relaxed) && glBindFramebufferEXT)
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    // Nothing here enables the depth test, so the depth buffer is never read and clearing it
    // (a write of the whole window's depth every frame) could not change a pixel.
    glClear(GL_COLOR_BUFFER_BIT);
}

void run_passes(const frame_choice& choice, const render_plan& plan) {
    bool walked = false;
    for (int32_t pass = pass_clear; pass <= pass_letterbox; ++pass) {
        if (pass == pass_clear) clear_window_pass();
        if (pass != pass_clear && pass == plan.software) software_screen_pass(choice, pass);
        if (pass != pass_clear && (pass == renderer.hardware_layer_position ||
                                   pass == renderer.second_hardware_layer_position)) {
            walk_hardware_commands(renderer.render_order,
                                   pass == renderer.hardware_layer_position ? first_hardware_layer
                                                                            : second_hardware_layer,
                                   !walked);
            walked = true;
        }
        if (pass == pass_letterbox && current_placement.letterbox_kind != 0)
            letterbox_pass(plan.window_width, plan.window_height);
        flush_batch();
    }
    finish_hardware_commands(renderer.render_order, walked);
}

void draw_rows(const frame_choice& choice, const render_plan& plan) {
    if (plan.band()) {
        glEnable(GL_SCISSOR_TEST);  // the clear and every pass stay inside the band
        glScissor(0, plan.window_height - 1 - plan.rows.bottom, plan.window_width,
                  plan.rows.bottom - plan.rows.top + 1);
    }
    run_passes(choice, plan);
    if (plan.band()) glDisable(GL_SCISSOR_TEST);
}

// ---- Present -----------------------------------------------------------------------------------

// Shows what was drawn and records what the window and the back buffer now hold.
void present(const frame_choice& choice, const render_plan& plan) {
    const int32_t ww = plan.window_width, wh = plan.window_height;
    const bool presented = !(suspended.load(std::memory_order_acquire) & 1);
    // A copy keeps the back buffer for the next band; a window of a new size is shown by a swap,
    // at which the driver learns the size. The size is asked again after drawing: a resize that
    // reached the server meanwhile makes this a swap, and the next render a whole one.
    const bool by_copy = plan.copy_possible && window_size_is(ww, wh);
    if (presented) {
        if (!plan.band()) renderer.whole_present_serial = next_request_serial();
        if (by_copy) {
            copy_window_rows(plan.rows.top, plan.rows.bottom, ww, wh);
        } else {
            glutSwapBuffers();
            if (plan.copy_possible) renderer.force_redraw = true;
        }
        renderer.presented_width = ww;
        renderer.presented_height = wh;
        renderer.presented_by_copy = by_copy;
    }
    // Hardware layers are drawn for one frame order only, so a picture with them is drawn whole
    // again, as is one without the software screen.
    renderer.window_holds_valid =
        presented && by_copy && !plan.hardware_layers && plan.software != 0;
    renderer.window_holds = {renderer.texture_frame_order,
                             plan.frame_width,
                             plan.frame_height,
                             ww,
                             wh,
                             current_placement};
    renderer.window_shows = {choice.frame->order.load(std::memory_order_relaxed),
                             plan.frame_width,
                             plan.frame_height,
                             ww,
                             wh,
                             current_placement};
    renderer.window_shows_valid = presented;
}

// The window shows the new frame already (window_already_shows): it is on screen without a render.
void take_without_drawing(const frame_choice& choice, const render_plan& plan) {
    renderer.window_shows = {choice.frame->order.load(std::memory_order_relaxed),
                             plan.frame_width,
                             plan.frame_height,
                             plan.window_width,
                             plan.window_height,
                             current_placement};
    renderer.window_holds_valid = false;
}

void count_render(const frame_choice& choice, std::chrono::steady_clock::time_point started) {
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - started);
    renderer_stats.render_us.fetch_add(us.count(), std::memory_order_relaxed);
    renderer_stats.renders.fetch_add(1, std::memory_order_relaxed);
    if (!choice.is_shown_frame) renderer_stats.new_frames.fetch_add(1, std::memory_order_relaxed);
}

void render(const frame_choice& choice) {
    const auto started = std::chrono::steady_clock::now();
    const render_plan plan = place(choice);
    const bool settle_render = renderer.settle_render;
    renderer.settle_render = false;
    renderer.settled_once = renderer.settled_once || settle_render;
    if (!choice.is_shown_frame) renderer.resting = false;
    if (plan.skip) {
        take_without_drawing(choice, plan);
        return;
    }
    draw_rows(choice, plan);
    present(choice, plan);
    if (renderer.resting) give_back_screen_texture();
    count_render(choice, started);
}

// A map of the window (a restore from the task bar) settles like a reshape.
// The window's first map comes before its first reshapes, which settle it anyway.
void note_window_mapped() {
    if (window_mapped.exchange(0, std::memory_order_acq_rel) && renderer.settled_once)
        renderer.settle.changed(monotonic_ms());
}

}  // namespace

void reshape_callback(int width, int height) {
    renderer.previous_window_width = window_width.load(std::memory_order_relaxed);
    renderer.previous_window_height = window_height.load(std::memory_order_relaxed);
    window_width.store(width, std::memory_order_release);
    window_height.store(height, std::memory_order_release);
    last_reshape_width.store(width, std::memory_order_release);
    last_reshape_height.store(height, std::memory_order_release);
    resize_event.store(-1, std::memory_order_release);
    renderer.reshape_pending = false;
    renderer.force_redraw = true;
    // The first reshape gives the window its size at creation: it is settled by the first
    // present, and a present more then would only compete with the program's start.
    if (++renderer.reshapes > 1) renderer.settle.changed(monotonic_ms());
    renderer.window_holds_valid = false;
    renderer.window_shows_valid = false;
    // The driver reads the window's size again only at a swap. After copies it would draw the next
    // picture at the old size, so the back buffer, which holds the picture on screen, is swapped
    // in now: the window keeps what it shows, and the next render has the new size.
    if (renderer.presented_by_copy &&
        (width != renderer.presented_width || height != renderer.presented_height)) {
        glutSwapBuffers();
        renderer.presented_by_copy = false;
    }
    flush_batch();
    set_gl_mode(gl_mode::none);
}

bool render_due() {
    note_window_mapped();
    display_frame* shown = shown_display_frame();
    int64_t shown_order = shown ? shown->order.load(std::memory_order_relaxed) : 0;
    if (newer_display_frame_ready(shown_order)) return true;
    return shown && redraw_cause(latest_frame_order.load(std::memory_order_acquire));
}

void take_texture_release() {
    if (frame_texture_release.load(std::memory_order_acquire) == frame_texture_ask::none) return;
    const int32_t ask =
        frame_texture_release.exchange(frame_texture_ask::none, std::memory_order_acq_rel);
    if (ask == frame_texture_ask::give_back) {
        renderer.resting = true;
        give_back_screen_texture();
        malloc_trim(0);
        return;
    }
    if (ask != frame_texture_ask::take_up || !renderer.resting) return;
    renderer.resting = false;
    // The texture again holds the frame the window shows, so the program's answer to the input is
    // drawn from it as a band of rows, without a whole upload on its way to the screen. A frame
    // that came meanwhile makes its own upload.
    display_frame* shown = shown_display_frame();
    if (!shown || renderer.software_screen_hardware_frame) return;
    const int64_t order = shown->order.load(std::memory_order_relaxed);
    if (newer_display_frame_ready(order) || renderer.texture_frame_order != order) return;
    upload_software_screen(*shown);
}

bool window_has_settled() {
    return renderer.settled_once;
}

int32_t render_wait_ms() {
    // Without a frame on screen there is nothing to present again; the first frame is drawn
    // whole anyway.
    if (!shown_display_frame()) return -1;
    return renderer.settle.wait_ms(monotonic_ms());
}

void display_callback() {
    renderer_stats.callbacks.fetch_add(1, std::memory_order_relaxed);
    if (renderer.rendering) return;
    renderer.rendering = true;
    frame_choice choice;
    if (choose_frame(choice)) render(choice);
    renderer.rendering = false;
}

}  // namespace orv
