// The program thread's rest between passes of a loop that found nothing to do: it blocks until
// input is queued, a statement event is pending, or a time limit runs out. Program thread only.
#pragma once

#include <cstdint>

namespace orv {

// Returns at once when a mouse message, a key hit or a keystroke is already queued or
// event_pending is set; otherwise blocks until one of them arrives or timeout_ms have passed
// (-1: no time limit). Consumes nothing: the caller's next reads find the input.
void wait_for_input(int32_t timeout_ms);

// What a long rest gives back (main installs the display's: the spare frame's buffer, the heap's
// free memory), set before the program thread starts. It runs on the program thread once a rest
// has lasted long_rest_ms, so that a pointer that only pauses between moves does not pay for it.
using long_rest_hook = void (*)();
void register_long_rest_hook(long_rest_hook hook);
// What the end of a rest takes up again (main installs the display's: the renderer's texture of
// the frame on screen, uploaded again while the program draws its answer to the input). It runs
// on the program thread whenever a rest that blocked ends with input waiting, so it must be
// cheap when no long rest came before.
void register_rest_end_hook(long_rest_hook hook);
constexpr int32_t long_rest_ms = 1000;

}  // namespace orv
