// eventfd-backed wake-ups (see wake_event.h).
#include "core/wake_event.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

#include "core/timing.h"

namespace orv {

wake_event frame_thread_wake;
wake_event timer_thread_wake;
wake_event program_thread_wake;
std::atomic<int32_t> program_thread_resting{0};

wake_event::wake_event() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

void wake_event::signal() {
    if (fd_ < 0) return;
    uint64_t one = 1;
    // A full counter (never reached in practice) still leaves the descriptor readable.
    while (write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void wake_event::clear() {
    if (fd_ < 0) return;
    uint64_t count = 0;
    while (read(fd_, &count, sizeof count) < 0 && errno == EINTR) {
    }
}

bool wake_event::wait(int32_t timeout_ms) {
    if (fd_ < 0) {
        // Without eventfd: rest in slices short enough for a close to be noticed promptly.
        sleep_ms(timeout_ms >= 0 && timeout_ms < 16 ? static_cast<uint32_t>(timeout_ms) : 16u);
        return false;
    }
    pollfd p{fd_, POLLIN, 0};
    int r = poll(&p, 1, timeout_ms);
    if (r <= 0) return false;
    clear();
    return true;
}

}  // namespace orv
