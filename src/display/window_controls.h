// Mouse cursor and window controls: cursor style and visibility, pointer warp, title, position,
// minimising, showing and hiding, desktop size and the resize settings. Program thread only; each
// reaches the window through window requests, never through freeglut directly.
#pragma once

#include <cstdint>

#include "display/desktop_area.h"
#include "strings/rt_string.h"

namespace orv {

// freeglut cursor ids used here.
inline constexpr int32_t cursor_default_arrow = 1;
inline constexpr int32_t cursor_none = 101;

// passed 0: show the cursor again with the current style. Unknown names raise error 5.
inline constexpr int32_t cursor_style_given = 1;
void set_mouse_cursor(const rt_string* name, int32_t passed);
void hide_mouse_cursor();
int32_t current_cursor_style();
// x, y in page coordinates (1-based cells on a text page); error 5 outside the page or without a
// window.
void move_mouse_pointer(float x, float y);
// The window pixel a page coordinate warps to (through the placement of the last render); false
// when the coordinate lies outside the visible page.
bool pointer_warp_position(float x, float y, int32_t& wx, int32_t& wy);
void set_window_title(const rt_string* title);
// Modes of position_window: 0 and 3 are error 5, every other mode centres the window.
inline constexpr int32_t position_window_centred = 1;
inline constexpr int32_t position_window_at = 2;  // its top-left corner at (x, y)
void position_window(int32_t x, int32_t y, int32_t mode);
void iconify_window();
int32_t window_exists();  // 1 or 0
int32_t desktop_width();  // 0 without a window
int32_t desktop_height();
// The monitor holding the pointer, its part of the area free of panels and the window's frame;
// all zero without a window. A waited request, like the desktop size.
desktop_area pointer_desktop_area();
void show_window();
void hide_window();
int32_t window_hidden();  // -1 while hidden, else 0

// Resize setting: on = -1 (allow resizing; scaling 0 none, 1 scaled, 2 smooth), on = 0 forbids it.
void set_resize(int32_t on, int32_t scaling);
int32_t window_resize_event();  // -1 once after each reshape while resizing is allowed, else 0
int32_t window_resize_width();  // size of the last reshape
int32_t window_resize_height();
int32_t picture_width();  // picture size in window pixels (placement of the last render)
int32_t picture_height();

}  // namespace orv
