// The placement of the frame in the window (picture_rect), the windowed sizing rule and the
// full-screen settings. The renderer computes and publishes on the window thread; the settings are
// single words written by the program thread or the keyboard callback.
#include <cstdlib>
#include <iterator>

#include "display/display_frames.h"
#include "display/picture_rect.h"
#include "display/window_requests.h"
#include "display/window_sizing.h"

namespace orv {

// Works out where a frame lands in the window, what size a window should take and which
// full-screen step comes next. compute_placement turns the frame size, window size and modes into
// a placement, letterbox_bars derives the uncovered bands from it, and publish_placement copies it
// into picture_rect for other threads. decide_window_size stands apart and works on state its
// caller keeps between calls. The setters store a value before waking the window thread, so the
// woken thread finds it.
picture_rect_words picture_rect;
std::atomic<int32_t> fullscreen_mode{fullscreen_off};
std::atomic<int32_t> fullscreen_request{no_fullscreen_request};
std::atomic<int32_t> fullscreen_smooth{0};
// At 1, decide_window_size brings a window of another size back to the frame's size; at 0 it does
// so only when the frame size changes.
std::atomic<int32_t> keep_window_at_frame_size{1};
std::atomic<int32_t> resize_mode{resize_unscaled};
std::atomic<int32_t> resize_event{0};
std::atomic<int32_t> last_reshape_width{0};
std::atomic<int32_t> last_reshape_height{0};
std::atomic<int32_t> window_width{640};
std::atomic<int32_t> window_height{400};
std::atomic<int32_t> fullscreen_cycle_only_mode{fullscreen_cycle_both_modes};
std::atomic<int32_t> fullscreen_smooth_rule{smooth_rule_cycle};

namespace {

// right and bottom are inclusive, so a 640 by 400 picture ends at 639 and 399.
void place_unscaled(placement& p, int32_t w, int32_t h) {
    p.x_offset = p.y_offset = 0;
    p.right = w - 1;
    p.bottom = h - 1;
    p.picture_width = w;
    p.picture_height = h;
    p.scale_x = p.scale_y = 1.0f;
}

// Full height with bars left and right. A 640x400 frame in a 1920x1080 window has a = 1.6, so pw
// is 1728, x_offset is 960 - 864 = 96, right is 1823 and both scales are 2.7.
void place_pillar_box(placement& p, float a, int32_t fw, int32_t fh, int32_t ww, int32_t wh) {
    int32_t pw = static_cast<int32_t>(a * static_cast<float>(wh));
    p.x_offset = ww / 2 - pw / 2;
    p.right = pw + p.x_offset - 1;
    p.picture_width = p.right - p.x_offset + 1;
    p.y_offset = 0;
    p.bottom = wh - 1;
    p.picture_height = wh;
    p.letterbox_kind = letterbox_columns;
    // Taken from the truncated pixel width rather than from a, so it matches the pixels really
    // covered and may differ slightly from scale_y.
    p.scale_x = static_cast<float>(p.picture_width) / static_cast<float>(fw);
    p.scale_y = static_cast<float>(wh) / static_cast<float>(fh);
}

// Full width with bars above and below. A 640x400 frame in a 1280x1024 window gives ph = 1280 /
// 1.6 = 800, y_offset = 512 - 400 = 112, bottom = 911 and both scales 2.
void place_letter_box(placement& p, float a, int32_t fw, int32_t fh, int32_t ww, int32_t wh) {
    int32_t ph = static_cast<int32_t>(static_cast<float>(ww) / a);
    p.y_offset = wh / 2 - ph / 2;
    p.bottom = ph + p.y_offset - 1;
    p.picture_height = p.bottom - p.y_offset + 1;
    p.x_offset = 0;
    p.right = ww - 1;
    p.picture_width = ww;
    p.letterbox_kind = letterbox_rows;
    p.scale_x = static_cast<float>(ww) / static_cast<float>(fw);
    p.scale_y = static_cast<float>(p.picture_height) / static_cast<float>(fh);
}

}  // namespace

// Full screen overrides the resize mode: it scales even under resize_unscaled and takes its
// smoothing from fullscreen_smoothing.
placement compute_placement(int32_t fw, int32_t fh, int32_t ww, int32_t wh, int32_t fullscreen,
                            int32_t resize, int32_t fullscreen_smoothing) {
    placement p;
    if (fullscreen != fullscreen_off) {
        p.scaled = 1;
        p.keep_aspect = fullscreen == fullscreen_square_pixels;
        p.smooth = fullscreen_smoothing;
    } else if (resize == resize_unscaled) {
        place_unscaled(p, fw, fh);
        return p;
    } else {
        p.scaled = 1;
        p.smooth = resize == resize_scaled_smooth;
    }
    // At equal sizes each frame pixel meets one window pixel, so smoothing is switched off, while
    // scaled keeps the 1 set above.
    if (fw == ww && fh == wh) {
        place_unscaled(p, ww, wh);
        p.smooth = 0;
        return p;
    }
    if (fw <= 0 || fh <= 0 || ww <= 0 || wh <= 0) {  // nothing sensible to scale: draw 1:1
        place_unscaled(p, fw, fh);
        return p;
    }
    // Both heights are positive by now, so the divisions are defined. A frame aspect below the
    // window's leaves columns free, one above it leaves rows free, and equal aspects fill the
    // window.
    float a = static_cast<float>(fw) / static_cast<float>(fh);
    float b = static_cast<float>(ww) / static_cast<float>(wh);
    if (p.keep_aspect && a < b) {
        place_pillar_box(p, a, fw, fh, ww, wh);
    } else if (p.keep_aspect && a > b) {
        place_letter_box(p, a, fw, fh, ww, wh);
    } else {
        // Wanted only for the rectangle covering the whole window; the scales of 1 it sets are
        // replaced just below.
        place_unscaled(p, ww, wh);
        p.scale_x = static_cast<float>(ww) / static_cast<float>(fw);
        p.scale_y = static_cast<float>(wh) / static_cast<float>(fh);
    }
    return p;
}

// Bands have inclusive corners. With x_offset 96 and right 1823 in a window 1920 wide, they span
// columns 0 to 95 and 1824 to 1919. An offset of 0 makes the first band end at -1, which is empty.
std::array<window_band, 2> letterbox_bars(const placement& p, int32_t ww, int32_t wh) {
    std::array<window_band, 2> bars{};
    if (p.letterbox_kind == letterbox_columns) {
        bars[0] = {0, 0, p.x_offset - 1, wh - 1};
        bars[1] = {p.right + 1, 0, ww - 1, wh - 1};
    } else if (p.letterbox_kind == letterbox_rows) {
        bars[0] = {0, 0, ww - 1, p.y_offset - 1};
        bars[1] = {0, p.bottom + 1, ww - 1, wh - 1};
    }
    return bars;
}

// Each word is stored on its own, so a reader on another thread may meet values from two
// successive placements.
void publish_placement(const placement& p, int32_t fw, int32_t fh, int32_t ww, int32_t wh) {
    constexpr auto r = std::memory_order_release;
    picture_rect.x_offset.store(p.x_offset, r);
    picture_rect.y_offset.store(p.y_offset, r);
    picture_rect.right.store(p.right, r);
    picture_rect.bottom.store(p.bottom, r);
    picture_rect.picture_width.store(p.picture_width, r);
    picture_rect.picture_height.store(p.picture_height, r);
    picture_rect.scale_x.store(p.scale_x, r);
    picture_rect.scale_y.store(p.scale_y, r);
    picture_rect.smooth.store(p.smooth, r);
    picture_rect.letterbox_kind.store(p.letterbox_kind, r);
    picture_rect.scaled.store(p.scaled, r);
    picture_rect.keep_aspect.store(p.keep_aspect, r);
    picture_rect.frame_width.store(fw, r);
    picture_rect.frame_height.store(fh, r);
    picture_rect.window_width.store(ww, r);
    picture_rect.window_height.store(wh, r);
}

namespace {

// Which side of a user-resized window is kept when the window is given the frame's aspect.
bool keep_height_side(const window_sizing_input& in) {
    int32_t dw = std::abs(in.window_width - in.previous_window_width);
    int32_t dh = std::abs(in.window_height - in.previous_window_height);
    // If one side moved, that side is kept; if neither did, the width is. When both moved, the
    // larger change wins and a tie keeps the height.
    if (dw == 0) return dh != 0;
    if (dh == 0) return false;
    return !(dh < dw);
}

}  // namespace

// The caller must pass the same state on every call, since it holds the last frame size and the
// aspect last asked for. At most one reshape is returned, and the aspect rule goes before the
// frame-size rule.
window_sizing_action decide_window_size(window_sizing_state& s, const window_sizing_input& in) {
    window_sizing_action act;
    bool frame_changed =
        in.frame_width != s.last_frame_width || in.frame_height != s.last_frame_height;
    if (frame_changed) {
        s.last_frame_width = in.frame_width;
        s.last_frame_height = in.frame_height;
        // A frame without height counts as square, which avoids a division by zero.
        s.frame_aspect = in.frame_height > 0 ? static_cast<float>(in.frame_width) /
                                                   static_cast<float>(in.frame_height)
                                             : 1.0f;
    }
    if (in.resize_mode != resize_unscaled && in.window_height > 0) {
        float window_aspect =
            static_cast<float>(in.window_width) / static_cast<float>(in.window_height);
        // Whole pixels often cannot hit the frame's aspect exactly: at aspect 1.6 a width of 801
        // gets height 500, which is 1.602. Remembering that result as enforced_aspect stops the
        // same window from being reshaped again on the next call.
        if (window_aspect != s.enforced_aspect && s.frame_aspect != window_aspect) {
            act.reshape = true;
            // For a 640x400 frame, dragging the width from 640 to 800 at height 400 keeps the
            // width and asks for 800 / 1.6 = 500 rows.
            if (keep_height_side(in)) {
                act.width =
                    static_cast<int32_t>(s.frame_aspect * static_cast<float>(in.window_height));
                act.height = in.window_height;
            } else {
                act.width = in.window_width;
                act.height =
                    static_cast<int32_t>(static_cast<float>(in.window_width) / s.frame_aspect);
            }
            // Truncation can yield 0 for an extreme aspect; the floor of 1 also keeps the division
            // below defined.
            if (act.width < 1) act.width = 1;
            if (act.height < 1) act.height = 1;
            s.enforced_aspect = static_cast<float>(act.width) / static_cast<float>(act.height);
            return act;
        }
    }
    bool size_differs = in.window_width != in.frame_width || in.window_height != in.frame_height;
    if (size_differs && (frame_changed || in.keep_window_at_frame_size == 1)) {
        act.reshape = true;
        act.width = in.frame_width;
        act.height = in.frame_height;
    }
    return act;
}

namespace {

struct fullscreen_step {
    int32_t mode, smooth;
};
// The order in which advance_fullscreen_cycle walks, wrapping from the last entry to off. Off has
// one entry, as smoothing has no meaning there.
constexpr fullscreen_step fullscreen_cycle[] = {{fullscreen_off, 0},
                                                {fullscreen_stretched, 0},
                                                {fullscreen_stretched, 1},
                                                {fullscreen_square_pixels, 0},
                                                {fullscreen_square_pixels, 1}};

bool step_allowed(const fullscreen_step& s) {
    // Off passes whatever the limits are, so the search in advance_fullscreen_cycle finds a step.
    if (s.mode == fullscreen_off) return true;
    int32_t only = fullscreen_cycle_only_mode.load(std::memory_order_relaxed);
    if (only != fullscreen_cycle_both_modes && s.mode != only) return false;
    int32_t rule = fullscreen_smooth_rule.load(std::memory_order_relaxed);
    return !(rule == smooth_rule_off && s.smooth) && !(rule == smooth_rule_on && !s.smooth);
}

}  // namespace

void set_fullscreen_request(int32_t mode) {
    fullscreen_request.store(mode, std::memory_order_release);
    // The window thread may be asleep in its idle callback, where a store alone would not rouse
    // it.
    wake_window_thread();
}

void set_keep_window_at_frame_size(int32_t keep) {
    keep_window_at_frame_size.store(keep, std::memory_order_release);
    wake_window_thread();
}

void set_resize_mode(int32_t mode) {
    resize_mode.store(mode, std::memory_order_release);
    wake_window_thread();
}

void advance_fullscreen_cycle() {
    // A request still pending counts as the current mode, so a second key press moves on from the
    // first even before the window thread has acted.
    int32_t request = fullscreen_request.load(std::memory_order_acquire);
    int32_t current = request != no_fullscreen_request
                          ? request
                          : fullscreen_mode.load(std::memory_order_acquire);
    int32_t smooth =
        current == fullscreen_off ? 0 : fullscreen_smooth.load(std::memory_order_relaxed);
    size_t n = std::size(fullscreen_cycle);
    // A combination missing from the table is treated as off, entry 0.
    size_t at = 0;
    for (size_t i = 0; i < n; ++i)
        if (fullscreen_cycle[i].mode == current && fullscreen_cycle[i].smooth == smooth) at = i;
    // Step n comes back to the starting entry. With only the stretched mode allowed and smoothing
    // forced on, the cycle alternates between off and {fullscreen_stretched, 1}.
    for (size_t step = 1; step <= n; ++step) {
        const fullscreen_step& next = fullscreen_cycle[(at + step) % n];
        if (!step_allowed(next)) continue;
        // Stored before the request, so a thread that acquires the new mode also sees its
        // smoothing.
        fullscreen_smooth.store(next.smooth, std::memory_order_release);
        if (next.mode != current) set_fullscreen_request(next.mode);
        break;
    }
    // A step that changes only the smoothing posts no request, so the refresh and wake here are
    // what get it noticed.
    frame_force_refresh.store(1, std::memory_order_release);
    wake_window_thread();
}

}  // namespace orv
