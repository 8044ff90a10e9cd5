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

}  // namespace orv
