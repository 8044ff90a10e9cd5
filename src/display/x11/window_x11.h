// The window thread's X11 side of input and the clipboard: capturing the window's connection,
// detectable key auto-repeat, answering other clients' selection requests and reporting the
// pointer crossing the window. Window thread only; the glut layer includes this file.
#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <cstdint>

namespace orv {

// 1 once an X error said that the runtime's window no longer exists. Written by the thread that
// met the error (window thread, or the program thread on the window's connection), read by the
// window thread (the renderer stops drawing into the gone window).
extern std::atomic<int32_t> window_destroyed;

// Call once on the window thread right after the window is created (its GL context current):
// remembers the connection and window for the clipboard, asks the X server for detectable
// auto-repeat, so that a held key gives repeated presses and a single release, and makes a lost
// connection end the process at once.
void x11_window_opened();

// Event hook for an event loop that shows the runtime every X event: stage 1 before freeglut
// handles it, stage 2 after. Stage 1 fills the clipboard's connection and window when still empty
// and answers a selection request; stage 2 turns EnterNotify/LeaveNotify into the keyboard's
// pointer enter/leave handlers. Returns the stage (3 would stop the loop handling the event;
// this hook never asks for that).
int x11_event_hook(XEvent* event, int stage);

// Window thread, at window creation: installs the process's X error handler. An error naming the
// runtime's window as a bad window or drawable (another client destroyed it) sets window_destroyed
// and close_requested, so the orderly exit ends the process; later errors are then ignored.
void install_x_error_handler();

// Any thread that learns that another client destroyed the runtime's window (an X error naming it,
// its DestroyNotify): sets window_destroyed and, the first time, close_requested, and wakes the
// frame thread that carries out the close.
void note_window_destroyed();

// While one of these lives, X errors met by the constructing thread are ignored (the window
// thread's answers to other clients, whose windows may be gone).
struct x_errors_ignored {
    x_errors_ignored();
    ~x_errors_ignored();
    x_errors_ignored(const x_errors_ignored&) = delete;
    x_errors_ignored& operator=(const x_errors_ignored&) = delete;
};

// Window thread: asks the server to send one release per held key instead of a release and a
// press for every auto-repeat. Returns false when the server cannot.
bool enable_detectable_auto_repeat(Display* display);

}  // namespace orv
