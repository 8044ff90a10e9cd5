// The viewer's screen size: the window factor chosen from the width of the monitor the window
// opens on, fitted to that monitor's work area, the growing window's corner, and the one set of
// viewer variables. Program thread only.
#include "startup/statement.h"
#include "strings/number_text.h"
#include "viewer/program_statements.h"
#include "viewer/viewer.h"

// The statement ends (ORV_END) stand in one column at the right, apart from the statements, so
// that the end of each statement is seen at a glance; the formatter leaves the statements as they
// are.
// clang-format off
namespace orv {

viewer_state viewer;

namespace {

// Desktop widths (pixels) and the window factor each range gets: up to 1650 a factor of 10, up to
// 2879 a factor of 14 (tested as two ranges split at 1919), above that 25.
constexpr int32_t small_desktop_widest = 1650;
constexpr int32_t split_width = 1919;
constexpr int32_t medium_desktop_widest = 2879;
constexpr float small_factor = 10, medium_factor = 14, large_factor = 25;

}  // namespace

float choose_window_factor(int32_t (*desktop_width_query)()) {
    statement_scope scope;
    float factor = 0;
    if (ORV_IF(desktop_width_query() <= small_desktop_widest)) {
        factor = small_factor;                                              ORV_END;
    }
    if (ORV_IF(desktop_width_query() > medium_desktop_widest)) {
        factor = large_factor;                                              ORV_END;
    }
    {
        int32_t above = truth(desktop_width_query() > split_width);
        int32_t below = truth(desktop_width_query() <= medium_desktop_widest);
        if (ORV_IF(is_true(above & below))) {
            factor = medium_factor;                                         ORV_END;
        }
    }
    {
        // 1651 to 1919 pixels would otherwise leave the screen a text page on which the picture
        // copy fails: such a desktop gets the 1568 x 980 screen, which it holds with room to spare.
        int32_t above = truth(desktop_width_query() > small_desktop_widest);
        int32_t below = truth(desktop_width_query() <= split_width);
        if (ORV_IF(is_true(above & below))) {
            factor = medium_factor;                                         ORV_END;
        }
    }
    return factor;
}

// clang-format on
namespace {

int32_t step_width(float f) {
    return round_single(f * window_step_width);
}
int32_t step_height(float f) {
    return round_single(f * window_step_height);
}

bool fits(float f, const desktop_area& d) {
    const int64_t w = int64_t{step_width(f)} + d.frame.left + d.frame.right;
    const int64_t h = int64_t{step_height(f)} + d.frame.top + d.frame.bottom;
    return w <= d.work.width && h <= d.work.height;
}

}  // namespace

float fitting_window_factor(float factor, const desktop_area& desktop) {
    if (desktop.work.empty()) return factor;
    float f = factor;
    while (f > first_window_factor && !fits(f, desktop)) f -= 1;
    return f;
}

screen_point grown_window_corner(float factor, const desktop_area& desktop) {
    if (desktop.work.empty()) return {window_corner_inset, window_corner_inset};
    return window_corner(desktop.work, desktop.frame, step_width(factor), step_height(factor),
                         window_corner_inset);
}

}  // namespace orv
// clang-format on
