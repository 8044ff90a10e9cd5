// The X error handler of the process. Xlib's own handler ends the process with status 1 from
// whichever thread met the error, running the exit handlers and static destructors under the
// program, frame and timer threads. Here an error that names the runtime's window as a bad window
// or drawable means another client destroyed it: the process goes down through the orderly exit
// (status exit_code, 0 for the viewer) and every later error is ignored while it does. Errors met
// while answering another client's selection request concern that client and are ignored. Any
// other error still goes to Xlib's handler. Runs on the thread that read the error.
#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <atomic>

#include "core/control_words.h"
#include "core/wake_event.h"
#include "display/x11/clipboard_state.h"
#include "display/x11/window_x11.h"

namespace orv {

std::atomic<int32_t> window_destroyed{0};

namespace {

// Xlib's handler, kept when ours is installed (window thread, before other X users start).
XErrorHandler xlib_handler = nullptr;
// Set by the window thread around its answers to selection requests.
thread_local bool answering_request = false;

bool names_our_window(const XErrorEvent& e) {
    Window ours = x_window.load(std::memory_order_acquire);
    return ours != 0 && e.resourceid == ours &&
           (e.error_code == BadWindow || e.error_code == BadDrawable);
}

int on_x_error(Display* display, XErrorEvent* e) {
    if (answering_request) return 0;
    if (names_our_window(*e) || window_destroyed.load(std::memory_order_acquire)) {
        note_window_destroyed();
        return 0;
    }
    return xlib_handler ? xlib_handler(display, e) : 0;
}

}  // namespace

void note_window_destroyed() {
    if (window_destroyed.exchange(1, std::memory_order_acq_rel) != 0) return;
    close_requested.store(1, std::memory_order_release);
    frame_thread_wake.signal();  // the frame thread carries out the close, even at rest
}

void install_x_error_handler() {
    XErrorHandler previous = XSetErrorHandler(on_x_error);
    if (previous != on_x_error) xlib_handler = previous;
}

x_errors_ignored::x_errors_ignored() {
    answering_request = true;
}
x_errors_ignored::~x_errors_ignored() {
    answering_request = false;
}

}  // namespace orv
