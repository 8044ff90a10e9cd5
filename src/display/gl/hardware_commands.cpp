// The hardware command list: the program thread appends commands (a blit from a hardware image,
// the release of one) stamped with the frame order they belong to; the renderer walks them in
// issue order in its hardware layer passes. One producer (program thread), one consumer (window
// thread): the list is linked through atomic next pointers and the consumer frees what it passed.
#include <cstdlib>

#include "core/dialogs/dialogs.h"
#include "core/errors.h"
#include "display/display_frames.h"
#include "display/frame_production.h"
#include "display/gl/gl_state.h"
#include "display/gl/renderer.h"
#include "display/window_requests.h"
#include "graphics/blit.h"
#include "graphics/image_store.h"
#include "graphics/nearest.h"

namespace orv {

namespace {

// What a hardware command does (the numbers are the command kinds of the list).
enum class command_kind : int32_t {
    draw_image_rect = 1,  // draw a rectangle of a hardware image
    free_image = 3,       // release a hardware image
};

struct hgc {
    int64_t order = 0;
    std::atomic<hgc*> next{nullptr};
    command_kind kind = command_kind::draw_image_rect;
    int32_t source = 0;
    int32_t destination = first_hardware_layer;  // a hardware_layer, or > 0 a hardware image
    image_rect from, to;
    bool blend = false, smooth = false;
    bool processed = false;

    // Work that does not draw to the window layers: frees, and draws into hardware images.
    bool off_window() const { return kind == command_kind::free_image || destination > 0; }
};

// `walked` is the last command the renderer has passed (initially a dummy); only the window
// thread reads or frees nodes up to it. `tail` is the producer's (program thread) last node.
hgc* walked = new hgc;
hgc* tail = walked;

void append_command(hgc* c) {
    c->order = next_frame_order.load(std::memory_order_acquire);
    tail->next.store(c, std::memory_order_release);
    tail = c;
    newest_hardware_command_order.store(c->order, std::memory_order_release);
    wake_window_thread();
}

// A blit into a hardware image draws through the image's framebuffer object; a driver without
// them cannot carry it out, and the blit is refused here rather than dropped by the renderer.
void queue_blit(const hardware_blit_command& b) {
    if (b.destination > 0 && framebuffer_objects_available.load(std::memory_order_acquire) == 0) {
        signal_error(error_illegal_function_call);
        return;
    }
    auto* c = new hgc;
    c->kind = command_kind::draw_image_rect;
    c->source = b.source;
    c->destination = b.destination;
    c->from = {nearest_even(b.sx1), nearest_even(b.sy1), nearest_even(b.sx2), nearest_even(b.sy2)};
    c->to = {nearest_even(b.dx1), nearest_even(b.dy1), nearest_even(b.dx2), nearest_even(b.dy2)};
    c->blend = b.blend != 0;
    c->smooth = b.smooth != 0;
    append_command(c);
}

void queue_free(int32_t number) {
    auto* c = new hgc;
    c->kind = command_kind::free_image;
    c->source = number;
    append_command(c);
}

// Work of a command that does not draw to the window layers: frees and image targets.
void carry_out_off_window(hgc& c) {
    if (c.kind == command_kind::free_image) {
        if (find_hardware_img(c.source)) free_hardware_img(c.source);
    } else if (c.kind == command_kind::draw_image_rect && c.destination > 0) {
        draw_image_rect(c.to, c.source, c.destination, c.from, c.blend, c.smooth);
    }
}

void draw_on_window(const hgc& c) {
    if (c.kind != command_kind::draw_image_rect || !find_hardware_img(c.source)) return;
    draw_image_rect(c.to, c.source, window_target, c.from, c.blend, c.smooth);
}

// ---- Image store hooks (program thread) ----

bool hook_exists(int32_t number) {
    return find_hardware_img(number) != nullptr;
}
int32_t hook_width(int32_t number) {
    hardware_img* img = find_hardware_img(number);
    return img ? img->width.load(std::memory_order_relaxed) : 0;
}
int32_t hook_height(int32_t number) {
    hardware_img* img = find_hardware_img(number);
    return img ? img->height.load(std::memory_order_relaxed) : 0;
}
uint8_t hook_blend_off(int32_t number) {
    hardware_img* img = find_hardware_img(number);
    return img ? img->blend_off.load(std::memory_order_relaxed) : 0;
}
void hook_set_blend_off(int32_t number, uint8_t off) {
    if (hardware_img* img = find_hardware_img(number))
        img->blend_off.store(off, std::memory_order_relaxed);
}
int32_t hook_create(int32_t width, int32_t height, const uint32_t* pixels) {
    // Deferred and copied: the window thread uploads at first use.
    return create_hardware_img(width, height, const_cast<uint32_t*>(pixels),
                               hardware_img_defer_upload | hardware_img_copy_pixels);
}

}  // namespace

void walk_hardware_commands(int64_t render_order, std::optional<hardware_layer> layer,
                            bool first_walk) {
    for (hgc* c = walked->next.load(std::memory_order_acquire); c;
         c = c->next.load(std::memory_order_acquire)) {
        if (c->order > render_order) break;
        if (c->order == render_order && !c->off_window() && layer && c->destination == *layer)
            draw_on_window(*c);
        if (first_walk && c->off_window()) carry_out_off_window(*c);
        c->processed = true;
    }
}

bool hardware_commands_due(int64_t render_order) {
    hgc* c = walked->next.load(std::memory_order_acquire);
    return c && c->order <= render_order;
}

void finish_hardware_commands(int64_t render_order, bool walked_this_render) {
    // A walk for a layer no command names: only the off-window work is carried out.
    if (!walked_this_render) walk_hardware_commands(render_order, std::nullopt, true);
    for (;;) {
        hgc* c = walked->next.load(std::memory_order_acquire);
        if (!c || c->order > render_order) break;
        delete walked;  // the producer never looks behind its tail, which is at c or later
        walked = c;
    }
}

void register_renderer_hooks() {
    hardware_image_hooks hooks;
    hooks.exists = hook_exists;
    hooks.width = hook_width;
    hooks.height = hook_height;
    hooks.request_free = queue_free;
    hooks.blend_off = hook_blend_off;
    hooks.set_blend_off = hook_set_blend_off;
    hooks.create_from_pixels = hook_create;
    register_hardware_image_hooks(hooks);
    register_hardware_blit_queue(queue_blit);
}

}  // namespace orv
