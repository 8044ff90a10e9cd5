// Xlib wire-to-event filter on the window's connection (see event_filter.h). The filter runs on
// the thread that reads the connection: the window thread, or the clipboard's program thread while
// the window thread is parked; the park handshake orders their use of the kept-event ring.
#include "display/x11/event_filter.h"

#include <poll.h>

#include <atomic>
#include <cstdint>

#include "core/control_words.h"
#include "display/x11/window_x11.h"

// Xlibint.h (for XESetWireToEvent and the wire event type) defines min and max as macros.
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#undef min
#undef max

namespace orv {

std::atomic<int32_t> window_exposed{0};
std::atomic<int32_t> window_geometry_changed{1};

namespace {

using wire_to_event_fn = Bool (*)(Display*, XEvent*, xEvent*);

// The event types the filter watches: the close message and what x11_event_hook handles.
constexpr int filtered_types[] = {ClientMessage,   SelectionRequest, SelectionClear,
                                  EnterNotify,     LeaveNotify,      Expose,
                                  ConfigureNotify, ReparentNotify,   PropertyNotify};
// Xlib's own converters, indexed by event type; written once by install_x11_event_filter.
wire_to_event_fn original_converter[LASTEvent] = {};
Atom wm_protocols = None;
Atom wm_delete_window = None;

// Kept events: written by the connection's reader, read by the window thread's idle callback.
// Only one thread reads the connection at a time (park handshake), so the ring needs no lock.
constexpr uint32_t kept_capacity = 64;
XEvent kept_events[kept_capacity];
uint32_t kept_head = 0;  // next to service
uint32_t kept_tail = 0;  // next free

void keep_event(const XEvent& e) {
    if (kept_tail - kept_head == kept_capacity) ++kept_head;  // full: the oldest gives way
    kept_events[kept_tail % kept_capacity] = e;
    ++kept_tail;
}

bool is_close_message(const XEvent& e) {
    return e.type == ClientMessage && e.xclient.message_type == wm_protocols &&
           static_cast<Atom>(e.xclient.data.l[0]) == wm_delete_window;
}

bool wanted_by_hook(int type) {
    return type == SelectionRequest || type == SelectionClear || type == EnterNotify ||
           type == LeaveNotify;
}

Bool filter_event(Display* display, XEvent* event, xEvent* wire) {
    int type = wire->u.u.type & 0x7f;
    wire_to_event_fn convert = type < LASTEvent ? original_converter[type] : nullptr;
    if (!convert || !convert(display, event, wire)) return False;
    if (is_close_message(*event)) {
        window_close_request.fetch_or(1, std::memory_order_acq_rel);
        return False;  // freeglut would destroy the window
    }
    if (event->type == Expose) window_exposed.store(1, std::memory_order_release);
    if (event->type == ConfigureNotify || event->type == ReparentNotify ||
        event->type == PropertyNotify)
        window_geometry_changed.store(1, std::memory_order_release);
    if (wanted_by_hook(event->type)) keep_event(*event);
    return True;
}

}  // namespace

void install_x11_event_filter() {
    Display* display = glXGetCurrentDisplay();
    if (!display) return;
    wm_protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    wm_delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    for (int type : filtered_types) {
        original_converter[type] = XESetWireToEvent(display, type, filter_event);
        // Xlib hands back null when no converter was set; its default is _XWireToEvent.
        if (!original_converter[type]) original_converter[type] = _XWireToEvent;
    }
}

void service_x11_events() {
    while (kept_head != kept_tail) {
        XEvent e = kept_events[kept_head % kept_capacity];
        ++kept_head;
        x11_event_hook(&e, 1);
        x11_event_hook(&e, 2);
    }
}

void wait_for_x_event_or(int wake_fd) {
    Display* display = glXGetCurrentDisplay();
    pollfd watch[2];
    nfds_t count = 0;
    if (display) {
        // Flushes the output buffer and reads what has arrived: an event that Xlib already holds
        // would never make the connection readable again.
        if (XPending(display) > 0) return;
        watch[count++] = pollfd{ConnectionNumber(display), POLLIN, 0};
    }
    if (wake_fd >= 0) watch[count++] = pollfd{wake_fd, POLLIN, 0};
    bool complete = display && wake_fd >= 0;
    poll(watch, count, complete ? -1 : 16);
}

}  // namespace orv
