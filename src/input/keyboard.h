// Keyboard: key events from the window thread become key codes in three buffers that the program
// thread polls (the key-hit queue, the held-key list and the legacy key buffer in low memory).
// The *_event handlers run on the window thread only; the key_* operations on the program thread.
#pragma once

#include <cstdint>

#include "strings/rt_string.h"

namespace orv {

// Modifier bits handed in by the windowing layer with every key event (the same values as
// freeglut's GLUT_ACTIVE_SHIFT, GLUT_ACTIVE_CTRL and GLUT_ACTIVE_ALT).
inline constexpr int key_modifier_shift = 1;
inline constexpr int key_modifier_ctrl = 2;
inline constexpr int key_modifier_alt = 4;

// Start-up, before any other thread runs: builds the key table, empties every buffer and sets the
// legacy buffer's head and tail (needs the low memory of strings_init). Calling it again resets.
void keyboard_init();

// The physical key behind an event: the window system's key number (an X keycode, 0-255), or
// no_physical_key when it is not known.
inline constexpr int32_t no_physical_key = -1;

// ---- Window-thread handlers (the glut layer registers callbacks that call these) --------------
// Character key down/up as freeglut reports it (before the Ctrl correction), with the modifiers.
// A release of a known physical key releases exactly the codes its presses added, whatever the
// modifiers did in between (Space pressed, Ctrl pressed, Space released as character 0).
void keyboard_down(unsigned char key, int modifiers, int32_t physical = no_physical_key);
void keyboard_up(unsigned char key, int modifiers, int32_t physical = no_physical_key);
// freeglut special key numbers (GLUT_KEY_*); numbers outside the special-key table are ignored.
void special_down(int key, int modifiers, int32_t physical = no_physical_key);
void special_up(int key, int modifiers, int32_t physical = no_physical_key);
// The pointer crossed into / out of the window. Leaving releases every held modifier key.
// Idempotent: freeglut reports a crossing twice.
void pointer_enter_event();
void pointer_leave_event();

// ---- Program-thread operations -------------------------------------------------------------
// Oldest key-hit entry's code (negative for a release), removing it; 0 when empty.
int32_t key_hit();
// -1 while the key (or its keypad twin) is held, else 0; error 5 and 0 for code <= 0.
int32_t key_down(int32_t code);
// Oldest keystroke of the legacy buffer as a 1- or 2-byte temporary; empty when none.
rt_string* key_read_text();
// which: 1 legacy buffer, 2 key-hit queue, 3 scan-code log; given = 0 empties all three.
void key_clear(int32_t which, int32_t given);

// -1 while the pointer is inside the window, else 0 (written by the window thread).
int32_t pointer_inside();

// Set at start-up (before the window thread handles events) by the display side: one step of the
// Alt+Enter full-screen cycle; returns false when full-screen switching is disallowed, in which
// case Enter is processed as an ordinary key. Null: Alt+Enter is an ordinary key.
extern bool (*alt_enter_handler)();

// ---- Key processing, exposed for the tests and the window-side glue --------------------------
// Press and release of an already translated key code (window thread).
void key_press(int32_t code);
void key_release(int32_t code);
// The character-key translation: Ctrl correction, then 127 becomes Delete (21248).
int32_t translate_character_key(unsigned char key, int modifiers);
// The special-key table; 0 for numbers not in it.
int32_t translate_special_key(int key);

}  // namespace orv
