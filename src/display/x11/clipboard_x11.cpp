// Window-thread side of the clipboard: remembers the window's X connection, answers selection
// requests from other clients with the text of cut buffer 0, and passes pointer crossings to the
// keyboard. Window thread only.
#include <GL/glx.h>
#include <X11/Xatom.h>

#include <cstring>

#include "core/process.h"
#include "display/x11/clipboard_state.h"
#include "display/x11/window_x11.h"
#include "input/keyboard.h"

namespace orv {

std::atomic<Display*> x_display{nullptr};
std::atomic<Window> x_window{0};
std::atomic<const char*> x_display_name{nullptr};

void remember_x_connection(Display* display, Window window) {
    if (!display || !window || x_display.load(std::memory_order_acquire)) return;
    x_window.store(window, std::memory_order_relaxed);
    // Kept for the life of the process: the clipboard opens its reading connection with it.
    x_display_name.store(strdup(DisplayString(display)), std::memory_order_relaxed);
    x_display.store(display, std::memory_order_release);
}

namespace {

bool connection_known = false;  // window thread only

// The X server has gone (killed, or the session ended). Xlib's own handler calls exit, whose
// static destructors would free the runtime's tables under the program, frame and timer threads;
// the process ends at once instead, with the status Xlib uses. Runs on whichever thread was using
// the connection.
int on_connection_lost(Display*) {
    terminate_process(1);
}

void capture_connection() {
    if (connection_known) return;
    Display* display = glXGetCurrentDisplay();
    Window window = static_cast<Window>(glXGetCurrentDrawable());
    if (!display || !window) return;  // no current window: the event hook fills them later
    connection_known = true;
    remember_x_connection(display, window);
    enable_detectable_auto_repeat(display);
}

// Stores the text of cut buffer 0 in the requestor's property, typed as the request's target.
void store_cut_buffer(Display* display, const XSelectionRequestEvent& request, Atom property) {
    int length = 0;
    char* bytes = XFetchBytes(display, &length);
    XChangeProperty(display, request.requestor, property, request.target, 8, PropModeReplace,
                    reinterpret_cast<unsigned char*>(bytes ? bytes : const_cast<char*>("")),
                    bytes ? length : 0);
    if (bytes) XFree(bytes);
}

void answer_selection_request(Display* display, const XSelectionRequestEvent& request) {
    XSync(display, False);  // errors of earlier requests still reach the usual handler
    // The requestor window belongs to another client and may be gone (or never have existed) by
    // the time the reply is written: its errors are that client's, not ours.
    x_errors_ignored ignored;
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    // Clients from before the property field existed leave it None: the target names the property.
    reply.property = request.property != None ? request.property : request.target;
    const clipboard_atom_set& a = clipboard_atoms;
    bool atoms = clipboard_atoms_exist.load(std::memory_order_acquire) != 0;
    if (atoms && request.target == a.targets) {
        Atom list[3] = {a.utf8_string, a.compound_text, XA_STRING};
        XChangeProperty(display, request.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(list), 3);
    } else if (request.target == XA_STRING ||
               (atoms && (request.target == a.utf8_string || request.target == a.compound_text))) {
        store_cut_buffer(display, request, reply.property);
    } else {
        reply.property = None;  // refusal
    }
    XSendEvent(display, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
    XSync(display, False);
}

}  // namespace

void x11_window_opened() {
    XSetIOErrorHandler(on_connection_lost);
    install_x_error_handler();
    capture_connection();
}

int x11_event_hook(XEvent* event, int stage) {
    if (!event) return stage;
    if (stage == 1) {
        remember_x_connection(event->xany.display, event->xany.window);
        if (event->type == SelectionRequest)
            answer_selection_request(event->xany.display, event->xselectionrequest);
    } else if (stage == 2) {
        if (event->type == EnterNotify)
            pointer_enter_event();
        else if (event->type == LeaveNotify)
            pointer_leave_event();
    }
    return stage;
}

}  // namespace orv
