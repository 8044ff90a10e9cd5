// Shared between the request queue (here) and the freeglut window code (glut/): the cache
// refresh hook and the deferred-start completions. Not for use outside the display side.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/wake_event.h"
#include "display/window_requests.h"

namespace orv {

// Reads window x, y, border width and header height from freeglut. Installed by open_window
// (window thread) before window_created is published; null until then.
using window_cache_reader_fn = void (*)(int32_t out[4]);
void set_window_cache_reader(window_cache_reader_fn reader);

// Deferred start: the window thread waits on window_open_request; ensure_window publishes its
// reply completion in window_open_reply before signalling the request.
extern completion window_open_request;
extern std::atomic<completion*> window_open_reply;

// The window thread marks itself (open_window); waited calls made on it run inline instead of
// waiting for themselves.
void mark_window_thread();
bool on_window_thread();

// Signalled by wake_window_thread; the window thread waits on it (with its X connection) in the
// idle callback.
extern wake_event window_thread_wake;

// Test support: empties the queue (deleting fire-and-forget requests) and zeroes the cache.
void reset_window_requests_for_test();

}  // namespace orv
