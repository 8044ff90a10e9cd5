// wait_for_input: the program thread blocks on program_thread_wake, which every queued input and
// every raised statement event signal. Program thread only.
#include "input/input_wait.h"

#include <atomic>

#include "core/control_words.h"
#include "core/wake_event.h"
#include "input/key_buffers.h"
#include "input/mouse.h"

namespace orv {

namespace {

// Written once at start-up, before the program thread starts; read by the program thread.
std::atomic<long_rest_hook> rest_hook{nullptr};
std::atomic<long_rest_hook> rest_end_hook{nullptr};

bool input_waiting() {
    return mouse_messages_waiting() || key_hits_waiting() || legacy_keys_waiting() ||
           event_pending.load(std::memory_order_acquire) != 0;
}

}  // namespace

void wait_for_input(int32_t timeout_ms) {
    // Cleared before looking: input queued from here on leaves the event signalled, so the wait
    // below cannot miss it.
    program_thread_wake.clear();
    if (input_waiting()) return;
    program_thread_resting.store(1, std::memory_order_release);
    const long_rest_hook hook = rest_hook.load(std::memory_order_acquire);
    if (hook && (timeout_ms < 0 || timeout_ms > long_rest_ms)) {
        if (!program_thread_wake.wait(long_rest_ms)) {
            hook();
            program_thread_wake.wait(timeout_ms < 0 ? -1 : timeout_ms - long_rest_ms);
        }
    } else {
        program_thread_wake.wait(timeout_ms);
    }
    program_thread_resting.store(0, std::memory_order_release);
    // The frame thread may have stopped keeping the tick count while this thread rested.
    frame_thread_wake.signal();
    const long_rest_hook end = rest_end_hook.load(std::memory_order_acquire);
    if (end && input_waiting()) end();
}

void register_long_rest_hook(long_rest_hook hook) {
    rest_hook.store(hook, std::memory_order_release);
}

void register_rest_end_hook(long_rest_hook hook) {
    rest_end_hook.store(hook, std::memory_order_release);
}

}  // namespace orv
