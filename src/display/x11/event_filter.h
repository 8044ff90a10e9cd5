// The runtime's hook into the window's X event stream. freeglut offers no per-event hook, so an
// Xlib wire-to-event filter on the window's connection sees every event as it is read: it turns
// the window manager's close message into bit 0 of window_close_request (freeglut never sees it,
// so the window is not destroyed) and keeps copies of the events the input and clipboard side
// handle (selection traffic, pointer crossing) for the window thread's idle callback, and the key
// events, so that the key callbacks can tell which physical key they report.
#pragma once

#include <atomic>
#include <cstdint>

namespace orv {

// Set by the filter when part of the window must be painted again (an Expose event); read and
// cleared by the renderer, which then redraws the frame on screen even though nothing is new.
// Written by the connection's reader, read by the window thread.
extern std::atomic<int32_t> window_exposed;
// The largest serial among the Expose events read (the number of the last request of this
// connection the server had carried out when it found the damage). Written by the connection's
// reader before window_exposed is set, read by the window thread.
extern std::atomic<uint64_t> window_exposed_serial;

// Set by the filter when the window may have moved, been resized or reparented, or had a property
// changed (the window manager's frame extents among them); read and cleared by the window thread
// before it refreshes its cached window position and border sizes. Written by the connection's
// reader, read by the window thread.
extern std::atomic<int32_t> window_geometry_changed;

// Set by the filter when the window is mapped or its WM_STATE changes (shown again after it was
// iconified); read and cleared by the renderer, which presents the whole frame once more when the
// window has settled. Written by the connection's reader, read by the window thread.
extern std::atomic<int32_t> window_mapped;

// Window thread (idle callback): as wait_for_x_event_or, but returns after timeout_ms at the
// latest (-1: no limit).
void wait_for_x_event_or(int wake_fd, int32_t timeout_ms);

// Window thread, once, right after the window is created (its GL context current).
void install_x11_event_filter();

// Window thread, inside a key callback: the X keycode of the key event freeglut is reporting
// (a press or a release, through the character callback with the byte `key`, or the special
// callback with the special key number `key`), found among the key events read so far; -1 when
// none matches.
int32_t reported_key_keycode(bool press, bool special, int key);

// Window thread (idle callback): runs x11_event_hook stages 1 and 2 on every kept event, oldest
// first. Events are kept by whichever thread reads the connection: the window thread, or the
// clipboard's thread while the window thread is parked.
void service_x11_events();

// Window thread (idle callback): sends what Xlib holds for the server and returns once an event is
// queued or can be read from the window's connection, or wake_fd polls readable. With no
// connection (or no wake_fd) it waits at most 16 ms.
void wait_for_x_event_or(int wake_fd);

}  // namespace orv
