// Small pure helpers of frame production: the text cursor's rows, the mode 10
// blink palette and the emulated timer-tick count. Called by the frame producer and the frame
// thread.
#include <atomic>
#include <cstddef>

#include "display/frame_production.h"

namespace orv {

namespace {

// The unclipped rows of the cursor shape; false when the shape draws nothing.
bool cursor_shape_rows(int32_t f, int32_t l, int32_t h, int32_t& from, int32_t& to) {
    int32_t e = h == 16 ? 14 : h - 1;
    if (l == 0) {
        from = to = 0;
        return f == 0;
    }
    if (f > l) {
        from = l, to = h - 1;
    } else if (f == l) {
        from = to = f <= 3 ? f : e;
    } else if (f <= 1) {
        from = f, to = l <= 3 ? l : h - 1;
    } else if (f == 2) {
        if (l == 3)
            from = 2, to = 3;
        else if (l == 4)
            from = e - 2, to = e;
        else
            from = 2, to = h - 1;
    } else if (l - f <= 2) {
        from = e - (l - f), to = e;
    } else {
        from = h - h / 2, to = h - 1;
    }
    return true;
}

}  // namespace

bool text_cursor_rows(int32_t first, int32_t last, int32_t h, int32_t& row_from, int32_t& row_to) {
    if (!cursor_shape_rows(first, last, h, row_from, row_to)) return false;
    if (row_from < 0) row_from = 0;
    if (row_to > h - 1) row_to = h - 1;
    return row_from < h && row_from <= row_to;
}

void mode10_blink_palette(uint32_t* palette, int32_t phase) {
    static constexpr uint32_t shades[3] = {0x00000000u, 0x00808080u, 0x00FFFFFFu};
    for (int i = 0; i < 4; ++i) {
        uint32_t k = palette[i + 4] % 9;  // attribute numbers 0-8; others wrap rather than overrun
        palette[i] = shades[phase ? k % 3 : k / 3];
    }
}

namespace {

uint32_t timer_ticks_at(int64_t day_milliseconds) {
    return static_cast<uint32_t>(static_cast<double>(day_milliseconds % 86400000) * 0.0182);
}

}  // namespace

int32_t ms_until_next_timer_tick(int64_t day_milliseconds) {
    const uint32_t now = timer_ticks_at(day_milliseconds);
    int32_t wait = 1;
    while (timer_ticks_at(day_milliseconds + wait) == now) ++wait;  // at most 55 steps
    return wait;
}

void store_timer_ticks(uint8_t* low_memory, int64_t day_milliseconds) {
    uint32_t ticks = timer_ticks_at(day_milliseconds);
    // The program thread may read these bytes at any time: store each one atomically.
    auto put = [low_memory](size_t at, uint32_t value) {
        std::atomic_ref<uint8_t>(low_memory[at])
            .store(static_cast<uint8_t>(value), std::memory_order_relaxed);
    };
    put(0x46C, ticks);
    put(0x46D, ticks >> 8);
    put(0x46E, ticks >> 16);
}

}  // namespace orv
