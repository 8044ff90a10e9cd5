// The renderer's windowed sizing rule, kept free of freeglut so that it can be tested: the window
// follows the frame size, and with a scaling resize mode the window keeps the frame's aspect.
// Window thread only.
#pragma once

#include <cstdint>

namespace orv {

struct window_sizing_state {
    int32_t last_frame_width = 640;
    int32_t last_frame_height = 400;
    float frame_aspect = 1.6f;
    float enforced_aspect = 1.6f;
};

struct window_sizing_input {
    int32_t frame_width, frame_height;
    int32_t window_width, window_height;
    int32_t previous_window_width, previous_window_height;  // before the last reshape callback
    int32_t resize_mode;
    int32_t keep_window_at_frame_size;
};

// A reshape to ask freeglut for, if any.
struct window_sizing_action {
    bool reshape = false;
    int32_t width = 0;
    int32_t height = 0;
};

// One render's windowed sizing decision (no full-screen request pending).
window_sizing_action decide_window_size(window_sizing_state& state, const window_sizing_input& in);

// A compositing window manager may drop the damage of a present made while the window is resized
// or mapped, and then shows a stale picture until something else draws. So once the window's size
// (or its mapping) has stayed the same for settle_present_ms, the frame on screen is presented
// whole once more: one present per settling, none at rest.
inline constexpr int64_t settle_present_ms = 250;
struct settle_timer {
    int64_t due_ms = 0;  // when the extra present is due; 0 when none is
    void changed(int64_t now_ms) { due_ms = now_ms + settle_present_ms; }
    bool due(int64_t now_ms) const { return due_ms != 0 && now_ms >= due_ms; }
    void taken() { due_ms = 0; }
    // How long the window thread may rest before the present is due; -1 when none is.
    int32_t wait_ms(int64_t now_ms) const {
        if (due_ms == 0) return -1;
        return due_ms <= now_ms ? 0 : static_cast<int32_t>(due_ms - now_ms);
    }
};

}  // namespace orv
