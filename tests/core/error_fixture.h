// The one helper every test program uses to look at the runtime's error: the pending error number,
// taken and cleared together with event_pending, so that one test can check several calls.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/control_words.h"

namespace orv::test {

inline uint32_t take_error() {
    uint32_t e = pending_error.exchange(0);
    event_pending.store(0);
    return e;
}

}  // namespace orv::test
