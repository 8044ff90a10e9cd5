// Xlib wire-to-event filter on the window's connection (see event_filter.h). The filter runs on
// the thread that reads the connection: the window thread, or the clipboard's program thread while
// the window thread is parked; the park handshake orders their use of the kept-event ring.
#include "display/x11/event_filter.h"

#include <poll.h>

#include <atomic>
#include <cstdint>
#include <iterator>

#include "core/control_words.h"
#include "display/x11/clipboard_state.h"
#include "display/x11/window_x11.h"
#include "input/named_keys.h"

// Xlibint.h (for XESetWireToEvent and the wire event type) defines min and max as macros.
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#undef min
#undef max

namespace orv {

std::atomic<int32_t> window_exposed{0};
std::atomic<uint64_t> window_exposed_serial{0};
std::atomic<int32_t> window_geometry_changed{1};
std::atomic<int32_t> window_mapped{0};

namespace {

using wire_to_event_fn = Bool (*)(Display*, XEvent*, xEvent*);

// The event types the filter watches: the close message and what x11_event_hook handles.
constexpr int filtered_types[] = {ClientMessage,  SelectionRequest, SelectionClear,  EnterNotify,
                                  LeaveNotify,    Expose,           ConfigureNotify, ReparentNotify,
                                  PropertyNotify, KeyPress,         KeyRelease,      DestroyNotify,
                                  MapNotify};
// Xlib's own converters, indexed by event type; written once by install_x11_event_filter.
wire_to_event_fn original_converter[LASTEvent] = {};
Atom wm_protocols = None;
Atom wm_delete_window = None;
Atom wm_state = None;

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

// Key events in the order they were read, for the key callbacks to learn the keycode of the event
// freeglut reports (its callbacks carry none). Same writer and reader rules as kept_events.
constexpr uint32_t key_capacity = 128;
XKeyEvent key_events[key_capacity];
uint32_t key_head = 0;
uint32_t key_tail = 0;

void keep_key_event(const XKeyEvent& e) {
    if (key_tail - key_head == key_capacity) ++key_head;
    key_events[key_tail % key_capacity] = e;
    ++key_tail;
}

// Xlib's names of the special-key table's keysyms, row by row (the key, its keypad twin): the
// table writes them as numbers, since the keyboard layer includes no Xlib header.
constexpr KeySym xlib_special_keysyms[][2] = {
    {XK_F1, 0},
    {XK_F2, 0},
    {XK_F3, 0},
    {XK_F4, 0},
    {XK_F5, 0},
    {XK_F6, 0},
    {XK_F7, 0},
    {XK_F8, 0},
    {XK_F9, 0},
    {XK_F10, 0},
    {XK_F11, 0},
    {XK_F12, 0},
    {XK_Left, XK_KP_Left},
    {XK_Up, XK_KP_Up},
    {XK_Right, XK_KP_Right},
    {XK_Down, XK_KP_Down},
    {XK_Prior, XK_KP_Prior},
    {XK_Next, XK_KP_Next},
    {XK_Home, XK_KP_Home},
    {XK_End, XK_KP_End},
    {XK_Insert, XK_KP_Insert},
    {XK_Delete, XK_KP_Delete},
    {NoSymbol, XK_KP_Begin},
    {XK_Shift_L, 0},
    {XK_Shift_R, 0},
    {XK_Control_L, 0},
    {XK_Control_R, 0},
    {XK_Alt_L, 0},
    {XK_Alt_R, 0},
    {XK_Num_Lock, 0},
    {XK_Caps_Lock, 0},
    {XK_Scroll_Lock, 0},
};
constexpr bool special_keysyms_match_xlib() {
    if (std::size(xlib_special_keysyms) != special_keys.size()) return false;
    for (size_t i = 0; i < special_keys.size(); ++i)
        if (special_keys[i].keysym != xlib_special_keysyms[i][0] ||
            special_keys[i].keypad_keysym != xlib_special_keysyms[i][1])
            return false;
    return true;
}
static_assert(special_keysyms_match_xlib());

// Whether freeglut reports this event as the given callback: the text key's first byte, or the
// special key's number, worked out from the event as freeglut does.
bool reported_as(XKeyEvent e, bool special, int key) {
    char text[32];
    KeySym sym = NoSymbol;
    int length = XLookupString(&e, text, sizeof text, &sym, nullptr);
    if (length > 0) return !special && static_cast<unsigned char>(text[0]) == key;
    const int number = special_key_number_of_keysym(static_cast<uint32_t>(sym));
    return special && number != 0 && number == key;
}

bool is_close_message(const XEvent& e) {
    return e.type == ClientMessage && e.xclient.message_type == wm_protocols &&
           static_cast<Atom>(e.xclient.data.l[0]) == wm_delete_window;
}

bool wanted_by_hook(int type) {
    return type == SelectionRequest || type == SelectionClear || type == EnterNotify ||
           type == LeaveNotify;
}

// The window is mapped, or its window manager changed its WM_STATE (a restore from the task bar:
// window managers that iconify by unmapping only their frame send the window no MapNotify).
bool shown_again(const XEvent& e) {
    const Window ours = x_window.load(std::memory_order_acquire);
    if (e.type == MapNotify) return e.xmap.window == ours;
    return e.type == PropertyNotify && e.xproperty.window == ours && e.xproperty.atom == wm_state;
}

Bool filter_event(Display* display, XEvent* event, xEvent* wire) {
    int type = wire->u.u.type & 0x7f;
    wire_to_event_fn convert = type < LASTEvent ? original_converter[type] : nullptr;
    if (!convert || !convert(display, event, wire)) return False;
    if (is_close_message(*event)) {
        window_close_request.fetch_or(1, std::memory_order_acq_rel);
        return False;  // freeglut would destroy the window
    }
    if (event->type == DestroyNotify &&
        event->xdestroywindow.window == x_window.load(std::memory_order_acquire)) {
        // Another client destroyed the window; at rest nothing would be drawn into it to raise
        // the X error that says so. freeglut must not see the event: it would free its window.
        note_window_destroyed();
        return False;
    }
    if (event->type == Expose) {
        if (event->xexpose.serial > window_exposed_serial.load(std::memory_order_relaxed))
            window_exposed_serial.store(event->xexpose.serial, std::memory_order_relaxed);
        window_exposed.store(1, std::memory_order_release);
    }
    if (shown_again(*event)) window_mapped.store(1, std::memory_order_release);
    if (event->type == ConfigureNotify || event->type == ReparentNotify ||
        event->type == PropertyNotify)
        window_geometry_changed.store(1, std::memory_order_release);
    if (wanted_by_hook(event->type)) keep_event(*event);
    if (event->type == KeyPress || event->type == KeyRelease) keep_key_event(event->xkey);
    return True;
}

}  // namespace

void install_x11_event_filter() {
    Display* display = glXGetCurrentDisplay();
    if (!display) return;
    wm_protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    wm_delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    wm_state = XInternAtom(display, "WM_STATE", False);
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
    wait_for_x_event_or(wake_fd, -1);
}

void wait_for_x_event_or(int wake_fd, int32_t timeout_ms) {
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
    int limit = complete ? -1 : 16;
    if (timeout_ms >= 0 && (limit < 0 || timeout_ms < limit)) limit = timeout_ms;
    poll(watch, count, limit);
}

int32_t reported_key_keycode(bool press, bool special, int key) {
    int type = press ? KeyPress : KeyRelease;
    // freeglut reports key events in the order they were read; the ones before the match made no
    // callback (keys it has no report for) and are passed over for good.
    for (uint32_t i = key_head; i != key_tail; ++i) {
        const XKeyEvent& e = key_events[i % key_capacity];
        if (e.type != type || !reported_as(e, special, key)) continue;
        int32_t keycode = static_cast<int32_t>(e.keycode);
        key_head = i + 1;
        return keycode;
    }
    return -1;
}

}  // namespace orv
