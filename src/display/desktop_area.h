// The part of the desktop a new window belongs to: the monitor holding the pointer, that monitor's
// share of the area free of panels, and where a window of a given size goes in it. Plain
// arithmetic on what the window thread read from the X server; any thread.
#pragma once

#include <cstdint>
#include <span>

namespace orv {

// A rectangle of root-window pixels; empty when width or height is 0.
struct screen_box {
    int32_t x = 0, y = 0, width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    bool operator==(const screen_box&) const = default;
};

// The window manager's frame around the client area, in pixels on each side.
struct frame_extents {
    int32_t left = 0, right = 0, top = 0, bottom = 0;
    bool operator==(const frame_extents&) const = default;
};

// The desktop around the pointer, as the window thread found it: the monitor holding the pointer
// (the X screen when the server knows no monitors), the part of that monitor free of panels (the
// monitor itself when the desktop announces no work area) and the frame of the runtime's window
// (zero until the window manager has announced it). All zero without a window.
struct desktop_area {
    screen_box monitor;
    screen_box work;
    frame_extents frame;
};

// The monitor that holds the point: the smallest of those that contain it (a desktop may list a
// monitor for the whole screen beside the ones that split it), else the first one listed; the
// screen when there are no monitors.
screen_box monitor_at(int32_t x, int32_t y, std::span<const screen_box> monitors,
                      screen_box screen);

// The monitor's part of the work area; the monitor itself when there is no work area or the two
// do not meet.
screen_box monitor_work_area(screen_box monitor, screen_box work_area);

// The top-left corner (of the frame) for a window of w x h client pixels: `inset` pixels right of
// and below the area's top-left, moved back as far as needed (never past the area's top-left) to
// keep the framed window inside the area.
struct screen_point {
    int32_t x = 0, y = 0;
    bool operator==(const screen_point&) const = default;
};
screen_point window_corner(screen_box area, frame_extents frame, int32_t w, int32_t h,
                           int32_t inset);

}  // namespace orv
