// Wake-ups for threads that have nothing to do: a thread blocks on its wake_event (alone, or in a
// poll together with other descriptors) and any thread that gives it work signals it. A signal
// given while nobody waits is kept until the next wait or clear, so no wake-up is lost between a
// check and the wait that follows it.
#pragma once

#include <atomic>
#include <cstdint>

namespace orv {

class wake_event {
   public:
    wake_event();
    wake_event(const wake_event&) = delete;
    wake_event& operator=(const wake_event&) = delete;

    // Any thread: wakes the waiter (or the next wait).
    void signal();
    // The waiting thread: forgets signals given so far. Call it before looking for work; a signal
    // given after it makes the next wait return at once.
    void clear();
    // The waiting thread: blocks until signalled or timeout_ms have passed (-1: no time limit).
    // True when signalled; the signal is consumed.
    bool wait(int32_t timeout_ms);
    // Descriptor that polls readable while a signal is kept; -1 when the system has no eventfd
    // (wait then sleeps in short slices instead).
    int fd() const { return fd_; }

   private:
    int fd_ = -1;
};

// Signalled when the frame thread may have work while it rests: automatic display switched on, a
// close requested (program thread, window thread), a pause of frame production requested or
// ended, the last automatic frame asked for (program thread). Waited on by the frame thread only.
extern wake_event frame_thread_wake;
// Signalled when the timer thread must look at its table again: a timer changed, a pending firing
// was consumed, the table is to be paused, the process is ending. Waited on by the timer thread.
extern wake_event timer_thread_wake;
// Signalled when the program thread may have something to do while it rests for input: a mouse
// message or a key queued (window thread), event_pending set (any thread: an error, a timer
// firing, the orderly exit, the pause key); and when the frame producer answers a hand-shake the
// program thread waits in (graphics/display_sync.h). Waited on by the program thread only.
extern wake_event program_thread_wake;
// 1 while the program thread rests for input (written by the program thread, read by the frame
// thread): it reads nothing then, so the frame thread need not keep the emulated tick count
// fresh. The program thread signals frame_thread_wake when the rest ends.
extern std::atomic<int32_t> program_thread_resting;

}  // namespace orv
