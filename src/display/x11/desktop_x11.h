// The window thread's questions to the desktop and the names it gives the window: the monitor
// under the pointer (RandR monitors, else Xinerama screens, else the X screen), the work area the
// window manager announces, the window's frame, and the window's class, machine, process and icon.
// Window thread only; the glut layer includes this file.
#pragma once

#include "display/desktop_area.h"

namespace orv {

// The desktop around the pointer for the runtime's window (the window of the current GL
// context); all zero when there is none.
desktop_area read_desktop_area();

// Once, right after the window is created: WM_CLASS ("orvenna", "Orvenna"), WM_CLIENT_MACHINE and
// _NET_WM_PID, so that task bars can name and group the window.
void set_window_identity();

// Once, when the window has first settled at its size: _NET_WM_ICON. A window manager draws the
// icon into the frame it redraws at every size of the growing window, which set earlier would
// slow the growth; later calls change nothing.
void set_window_icon();

// The icon name follows the title (task bars and icon managers show it for a minimised window).
void set_window_icon_name(const char* title);

}  // namespace orv
