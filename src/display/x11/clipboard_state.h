// State shared by the clipboard's two sides: the window connection and window (written once by
// the window thread, read by the program thread) and the selection atoms (interned by the program
// thread, read by the window thread's request answers).
#pragma once

#include <X11/Xlib.h>

#include <atomic>

namespace orv {

// Written once by the window thread (release) when it first sees its connection; read by the
// program thread (acquire) before any selection traffic.
extern std::atomic<Display*> x_display;
extern std::atomic<Window> x_window;
// The name of the window's X server (a heap copy), written before x_display is published; the
// program thread opens its clipboard reading connection with it.
extern std::atomic<const char*> x_display_name;

// The four atoms, valid once clipboard_atoms_exist is set (program thread publishes with release;
// the window thread reads with acquire before answering a request).
struct clipboard_atom_set {
    Atom targets = 0, utf8_string = 0, compound_text = 0, clipboard = 0;
};
extern clipboard_atom_set clipboard_atoms;
extern std::atomic<int> clipboard_atoms_exist;

// Window thread: records the connection and window once (later calls change nothing).
void remember_x_connection(Display* display, Window window);

// Park handshake seen from the program thread: stop the window thread inside its idle callback
// before using the connection, and let it go again afterwards. The wait gives up when the process
// starts ending (exit_requested) before the window thread took the request: false, not parked.
bool park_window_thread();
void release_window_thread();

}  // namespace orv
