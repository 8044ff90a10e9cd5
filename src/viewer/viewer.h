// The magnifier viewer: its variables (one set for the whole run) and its own procedures, the
// round magnifier, the status text and the day-count clock. Program thread only: the program body
// and everything it calls run there, and no other thread touches anything declared here.
#pragma once

#include <cstdint>

#include "display/desktop_area.h"
#include "strings/rt_string.h"

namespace orv {

// What the last hover redraw left on the screen, while nothing else has drawn on it since: the
// picture window at the scroll position and, when `factor` is above 1, the magnifier of that
// factor, size, scale and mask around the pointer position (x, y). A hover redraw that would draw
// all of it again draws nothing: the screen already holds those pixels.
struct hover_screen {
    bool held = false;
    float scroll_x = 0, scroll_y = 0;
    int16_t factor = 1;
    int16_t size = 0;
    float scale = 0;
    int32_t mask = 0;
    float x = 0, y = 0;
    bool operator==(const hover_screen&) const = default;
};

// The viewer's variables, with the widths their arithmetic depends on: 16-bit wrap-around for the
// sizes and factors, single-precision floats for positions, a 64-bit activity time and an
// unsigned 64-bit idle count that wraps when the clock goes back.
struct viewer_state {
    rt_string* program_dir = nullptr;
    rt_string* picture_path = nullptr;
    rt_string* typed_key = nullptr;
    rt_string* key = nullptr;
    int32_t picture = 0;
    float picture_scale = 0;
    int16_t scope_size = 0;
    int16_t mag_factor = 0;
    float scroll_step = 0;
    float base_rate = 0;
    float window_factor = 0;
    // The monitor holding the pointer at start, its part of the work area and the window's frame.
    desktop_area desktop;
    int32_t screen_image = 0;
    int16_t mask_size = 0;
    int16_t mask_radius = 0;
    int32_t scope_mask = 0;
    // The mask whose disc has been keyed to transparent; keying it again finds nothing to change,
    // so the one-pass magnifier skips it. Nothing draws into the mask after it is built.
    int32_t keyed_mask = 0;
    float screen_max_x = 0, screen_max_y = 0;
    float picture_max_x = 0, picture_max_y = 0;
    float scroll_x = 0, scroll_y = 0;
    float number_width = 0;
    float last_mouse_x = 0, last_mouse_y = 0;
    int64_t last_activity = 0;
    float activity_level = 0;
    uint64_t idle_seconds = 0;
    float left_button = 0, right_button = 0, middle_button = 0;
    float wheel_step = 0;
    int16_t mouse_message_read = 0;
    hover_screen hover_shown;
    // Set by a wait-loop pass whose hover redraw drew nothing: the screen already showed it.
    bool pass_drew_nothing = false;
};

// The one instance, read by the procedures below (show_scope reads the scroll position,
// format_grouped the field width, the status lines the picture size).
extern viewer_state viewer;

// Names of the fixed texts.
inline constexpr const char default_picture_name[] =
    "60dfcf94-841f-4e50-849a-163c0242efda_sharpen.webp.png";
inline constexpr const char key_help_title[] =
    "Orvenna (Quillomark) r.1; 'Q'-Quit; 'Z'..'M'-MagFactor; '1'..'9'-ScrollStep; "
    "Space+MouseMove=Arrows; MouseWheel-MagScopeSize";

// ---- Command line ------------------------------------------------------------------------------

// The viewer's answer to its command line before the window opens (main's answer_command_line):
// "--help" or "-h" first prints the usage, "--version" the version, both on standard output, and
// answer true (the process ends with status 0). A command line that names a file is the picture
// whatever it looks like, and one that names none is said in one line on standard error before
// the picture choice goes on (false).
bool answer_viewer_command_line(int argc, char** argv);

// ---- Magnifier ----------------------------------------------------------------------------------

// (x - a) / (b - a) * (d - c) + c, every step in single precision.
float map_range(float x, float a, float b, float c, float d);
// A filled disc drawn on the dest page as one-pixel-high boxes, in 16-bit arithmetic.
void fill_circle(int16_t cx, int16_t cy, int16_t radius, uint32_t colour);
// The 600 x 600 mask (opaque magenta around an opaque black disc) made once at start-up from
// viewer.scope_size; sets mask_size, mask_radius and scope_mask, and leaves page 0 the dest page.
void build_scope_mask();
// Draws the magnifier around the current mouse message's position on page 0.
void show_scope(int16_t factor, int32_t picture, int16_t size, float scale, int32_t mask);

// ---- Status text --------------------------------------------------------------------------------

// x as comma-grouped digits in a zero-padded field of viewer.number_width characters (a new
// temporary); digits that do not fit are dropped from the left.
rt_string* format_grouped(float x);
// The picture size line and the scroll position line over the screen page.
void print_status_lines();

// ---- Clock --------------------------------------------------------------------------------------

// Seconds since 1970-01-01 of local time, from the date and time texts, with every February 28
// days long and no leap days.
int64_t epoch_seconds();
// The same count from a "MM-DD-YYYY" and a "HH:MM:SS" text, taken like assignments (temporaries
// passed in are consumed).
int64_t epoch_seconds_from(rt_string* date, rt_string* time);

// ---- Screen size --------------------------------------------------------------------------------

// The window factor for the width of the monitor the window opens on: asks the query anew for
// each of its tests. 10 up to 1650 pixels, 14 above that up to 2879, 25 above 2879 (the screen is
// 112 x 70 times the factor).
float choose_window_factor(int32_t (*desktop_width_query)());

// The window grows from factor 6 to the chosen factor, one factor a step, as a picture of
// 112 x 70 pixels times the factor, with its top-left corner 13 pixels right of and below the
// top-left of the monitor's work area.
inline constexpr float first_window_factor = 6;
inline constexpr float window_step_width = 112, window_step_height = 70;
inline constexpr int32_t window_corner_inset = 13;

// The factor to grow to on this desktop: the table's factor when its window, with the frame,
// fits the work area; otherwise the largest step of the growth that fits (the first step when
// none does). Without a work area (no window) the table's factor.
float fitting_window_factor(float factor, const desktop_area& desktop);

// Where the growing window's corner goes: 13 pixels into the work area, moved back as needed to
// keep the framed window of the final factor inside it; (13, 13) without a work area.
screen_point grown_window_corner(float factor, const desktop_area& desktop);

}  // namespace orv
