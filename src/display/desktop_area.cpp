// The monitor holding the pointer, its share of the work area, and the window's corner in it.
// Pure arithmetic; any thread.
#include "display/desktop_area.h"

#include <algorithm>
#include <cstdint>

namespace orv {

namespace {

bool contains(const screen_box& b, int32_t x, int32_t y) {
    return !b.empty() && x >= b.x && y >= b.y && x - b.x < b.width && y - b.y < b.height;
}

int64_t area(const screen_box& b) {
    return static_cast<int64_t>(b.width) * b.height;
}

// Places a span of `size` pixels `inset` into [start, start + length), moved back so that it ends
// inside, but not before start.
int32_t place_in(int32_t start, int32_t length, int64_t size, int32_t inset) {
    int64_t at = static_cast<int64_t>(start) + inset;
    int64_t last_fitting = static_cast<int64_t>(start) + length - size;
    at = std::min(at, last_fitting);
    return static_cast<int32_t>(std::max<int64_t>(at, start));
}

}  // namespace

screen_box monitor_at(int32_t x, int32_t y, std::span<const screen_box> monitors,
                      screen_box screen) {
    const screen_box* best = nullptr;
    for (const screen_box& m : monitors)
        if (contains(m, x, y) && (!best || area(m) < area(*best))) best = &m;
    if (best) return *best;
    for (const screen_box& m : monitors)
        if (!m.empty()) return m;
    return screen;
}

screen_box monitor_work_area(screen_box monitor, screen_box work_area) {
    if (work_area.empty()) return monitor;
    int64_t left = std::max(monitor.x, work_area.x), top = std::max(monitor.y, work_area.y);
    int64_t right = std::min(static_cast<int64_t>(monitor.x) + monitor.width,
                             static_cast<int64_t>(work_area.x) + work_area.width);
    int64_t bottom = std::min(static_cast<int64_t>(monitor.y) + monitor.height,
                              static_cast<int64_t>(work_area.y) + work_area.height);
    if (right <= left || bottom <= top) return monitor;
    return {static_cast<int32_t>(left), static_cast<int32_t>(top),
            static_cast<int32_t>(right - left), static_cast<int32_t>(bottom - top)};
}

screen_point window_corner(screen_box area, frame_extents frame, int32_t w, int32_t h,
                           int32_t inset) {
    int64_t framed_w = static_cast<int64_t>(w) + frame.left + frame.right;
    int64_t framed_h = static_cast<int64_t>(h) + frame.top + frame.bottom;
    return {place_in(area.x, area.width, framed_w, inset),
            place_in(area.y, area.height, framed_h, inset)};
}

}  // namespace orv
