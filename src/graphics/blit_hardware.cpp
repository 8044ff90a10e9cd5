// put_image with a hardware source: nothing is drawn here; the completed rectangles go to the
// renderer as a queued "draw an image rectangle" command, in the order of the program's calls.
// Program thread only (the hook is registered before the program thread starts).
#include <atomic>
#include <cmath>

#include "core/errors.h"
#include "graphics/blit.h"
#include "graphics/blit_internal.h"

namespace orv {

namespace {

// Written once by the display side at start-up; read by the program thread.
std::atomic<hardware_blit_queue> queue_hook{nullptr};

struct float_rect_axis {
    double d1, d2, s1, s2;
};

// Missing corners completed from the image sizes, as for a software blit but without clipping.
float_rect_axis complete_unclipped(const given_corners& g, double d1, double d2, double s1,
                                   double s2, double source_size, double dest_size) {
    float_rect_axis r{0, dest_size - 1, 0, source_size - 1};
    if (g.s2) {
        r.s1 = s1;
        r.s2 = s2;
    } else if (g.s1) {
        r.s1 = s1;
        r.s2 = s1 + std::fabs(d2 - d1);
    }
    if (g.d2) {
        r.d1 = d1;
        r.d2 = d2;
    } else if (g.d1) {
        r.d1 = d1;
        r.d2 = d1 + (g.s2 ? std::fabs(s2 - s1) : source_size - 1);
    }
    return r;
}

struct hardware_target {
    int32_t code = 0;  // 0 first layer, -1 second layer, > 0 hardware image number
    int32_t width = 0;
    int32_t height = 0;
    bool blend_off = false;
};

// The destination of a hardware blit; false after raising the error.
bool resolve_target(int32_t dest, int32_t options, hardware_target& t) {
    const bool given = (options & blit_dest_handle) != 0;
    if (!given || dest == 0 || dest == 1) {
        const image_record* page = display_page();
        t.code = given && dest == 1 ? -1 : 0;
        t.width = page ? page->width : 0;
        t.height = page ? page->height : 0;
        return true;
    }
    if (dest > 1) {
        signal_error(error_illegal_function_call);
        return false;
    }
    if (!is_hardware_handle(dest) || !hardware_image_exists(dest)) {
        signal_error(error_invalid_handle);
        return false;
    }
    const hardware_image_hooks& hooks = hardware_hooks();
    t.code = hardware_number(dest);
    t.width = hooks.width ? hooks.width(t.code) : 0;
    t.height = hooks.height ? hooks.height(t.code) : 0;
    t.blend_off = hooks.blend_off && hooks.blend_off(t.code) != 0;
    return true;
}

}  // namespace

void register_hardware_blit_queue(hardware_blit_queue queue) {
    queue_hook.store(queue, std::memory_order_release);
}

// A hardware image has no graphics cursor, so only the relative-to-first-corner bits apply.
void queue_hardware_blit(int32_t source, int32_t dest, int32_t options, const blit_corners& c) {
    const hardware_blit_queue queue = queue_hook.load(std::memory_order_acquire);
    if (!queue) {
        signal_error(error_invalid_handle);
        return;
    }
    hardware_target target;
    if (!resolve_target(dest, options, target)) return;
    const given_corners g = corners_given(options);
    if (g.s1 && !g.s2 && !g.d2) {
        signal_error(error_illegal_function_call);
        return;
    }
    blit_corners k = c;
    apply_second_relative(k, options);
    const hardware_image_hooks& hooks = hardware_hooks();
    const int32_t number = hardware_number(source);
    const double sw = hooks.width ? hooks.width(number) : 0;
    const double sh = hooks.height ? hooks.height(number) : 0;
    const float_rect_axis x = complete_unclipped(g, k.dx1, k.dx2, k.sx1, k.sx2, sw, target.width);
    const float_rect_axis y = complete_unclipped(g, k.dy1, k.dy2, k.sy1, k.sy2, sh, target.height);
    hardware_blit_command command;
    command.source = number;
    command.destination = target.code;
    command.sx1 = float(x.s1);
    command.sy1 = float(y.s1);
    command.sx2 = float(x.s2);
    command.sy2 = float(y.s2);
    command.dx1 = float(x.d1);
    command.dy1 = float(y.d1);
    command.dx2 = float(x.d2);
    command.dy2 = float(y.d2);
    command.smooth = (options & blit_smooth) ? 1 : 0;
    const bool source_blend_off = hooks.blend_off && hooks.blend_off(number) != 0;
    command.blend = source_blend_off || target.blend_off ? 0 : 1;
    queue(command);
}

}  // namespace orv
