// Mouse: button, motion and wheel events from the window thread become mouse messages in a queue
// of 65,536 that the program thread walks with mouse_input and questions with mouse_x, mouse_y,
// mouse_button and mouse_wheel. *_event handlers: window thread only; mouse_*: program thread.
#pragma once

#include <cstdint>

namespace orv {

// Start-up, before any other thread runs: zero-fills the queue and builds the device list.
void mouse_init();

// ---- Window-thread handlers (the glut layer registers callbacks that call these) --------------
// freeglut's button numbering (0 left, 1 middle, 2 right, 3/4 wheel away/toward the user, ...)
// and state (0 down, 1 up); other states are ignored.
void mouse_button_event(int button, int state, int x, int y);
// Motion and passive motion share this handler.
void mouse_motion_event(int x, int y);
// freeglut's wheel callback: direction > 0 away from the user, < 0 toward; the wheel number is
// ignored.
void mouse_wheel_event(int wheel, int direction, int x, int y);

// ---- Program-thread operations -------------------------------------------------------------
// device/given: the optional device number (given = 1); omitted means the default mouse device.
// A given number that is not a live mouse device of the device list raises error 258 and answers 0.
int32_t mouse_input(int32_t device = 0, int32_t given = 0);  // -1 when it advanced, else 0
float mouse_x(int32_t device = 0, int32_t given = 0);        // page pixels (text: column)
float mouse_y(int32_t device = 0, int32_t given = 0);        // page pixels (text: row)
// n = 1 left, 2 right, 3 middle: -1 when down in the current message; n <= 0 raises error 5.
int32_t mouse_button(int32_t n, int32_t device = 0, int32_t given = 0);
int32_t mouse_wheel(int32_t device = 0, int32_t given = 0);       // -1 away, 1 toward, else 0
int32_t mouse_movement_x(int32_t device = 0, int32_t given = 0);  // dx of the current message
int32_t mouse_movement_y(int32_t device = 0, int32_t given = 0);
// True when a message after the current one is queued (the next mouse_input would advance).
bool mouse_messages_waiting();

// The default mouse device is entry 2 of the device list (core/devices.h).
inline constexpr int32_t mouse_device_number = 2;

// ---- Conversion, exposed for the tests -------------------------------------------------------
// One axis of the window-to-page conversion. cell_size 0: graphics page, the answer is the page
// pixel; otherwise a text page with page_size character cells of cell_size pixels, and the answer
// is the 1-based cell.
float convert_mouse_axis(int32_t window_pos, int32_t offset, float scale, int32_t frame_size,
                         int32_t page_size, int32_t cell_size);

}  // namespace orv
