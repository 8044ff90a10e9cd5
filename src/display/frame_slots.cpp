// The hand-over of the three display frames between the producer (frame thread or program thread)
// and the renderer (window thread): the only code that reads or changes a frame's state word.
// Frame buffers are sized here too.
#include <cstdlib>

#include "display/display_frames.h"
#include "display/frame_producer.h"
#include "display/frame_production.h"

namespace orv {

display_frame display_frames[display_frame_count];

// ---- The producer's side ----

// Claims a frame for writing: a free frame, else the oldest ready one older than n. The renderer
// may take a ready frame at the same moment, so that move is a compare-exchange and a lost race
// picks again. Null when no frame can be had.
display_frame* claim_frame(int64_t n) {
    for (;;) {
        int candidate = -1;
        int64_t candidate_order = 0;
        for (int i = 0; i < display_frame_count; ++i) {
            if (display_frames[i].state.load(std::memory_order_acquire) != frame_ready) continue;
            int64_t o = display_frames[i].order.load(std::memory_order_relaxed);
            if (o < n && (candidate < 0 || o < candidate_order)) {
                candidate = i;
                candidate_order = o;
            }
        }
        // Of the free frames the one with the largest buffer wins (the highest-numbered among
        // equals): a frame whose buffer was given back is taken only when no other is free.
        bool candidate_free = false;
        for (int i = 0; i < display_frame_count; ++i) {
            if (display_frames[i].state.load(std::memory_order_acquire) != frame_free) continue;
            if (!candidate_free || display_frames[i].capacity >= display_frames[candidate].capacity)
                candidate = i;
            candidate_free = true;
        }
        if (candidate < 0) return nullptr;
        int32_t expected = display_frames[candidate].state.load(std::memory_order_acquire);
        if (expected != frame_free && expected != frame_ready) continue;
        if (display_frames[candidate].state.compare_exchange_strong(expected, frame_writing,
                                                                    std::memory_order_acq_rel))
            return &display_frames[candidate];
    }
}

// The newest frame in state 3 or 4 other than the one being written (null when none).
const display_frame* previous_frame() {
    const display_frame* best = nullptr;
    int64_t best_order = 0;
    for (auto& f : display_frames) {
        int32_t s = f.state.load(std::memory_order_acquire);
        if (s != frame_ready && s != frame_on_screen) continue;
        int64_t o = f.order.load(std::memory_order_relaxed);
        if (o > 0 && o > best_order) {
            best = &f;
            best_order = o;
        }
    }
    return best;
}

bool frame_is_ready(const display_frame& f) {
    return f.state.load(std::memory_order_acquire) == frame_ready;
}

void mark_frame_ready(display_frame& f) {
    f.state.store(frame_ready, std::memory_order_release);
}

void mark_frame_free(display_frame& f) {
    f.state.store(frame_free, std::memory_order_release);
}

// Grows the frame's buffer to hold width x height pixels; false when memory runs out. The buffer
// is grown in place where the allocator can: a large buffer is its own mapping, which is extended
// without copying, and the pages it already has are not faulted in again.
bool size_frame(display_frame& f, int32_t width, int32_t height) {
    int64_t bytes = int64_t{width} * height * 4;
    if (f.capacity < bytes) {
        void* grown = std::realloc(f.pixels, static_cast<size_t>(bytes));
        if (!grown) {
            std::free(f.pixels);
            f.pixels = nullptr;
            f.capacity = 0;
            return false;
        }
        f.pixels = static_cast<uint32_t*>(grown);
        f.capacity = bytes;
    }
    f.width = width;
    f.height = height;
    return true;
}

void release_free_frame_buffers() {
    for (auto& f : display_frames) {
        int32_t expected = frame_free;
        if (!f.pixels ||
            !f.state.compare_exchange_strong(expected, frame_writing, std::memory_order_acq_rel))
            continue;
        std::free(f.pixels);
        f.pixels = nullptr;
        f.capacity = 0;
        f.state.store(frame_free, std::memory_order_release);
    }
}

void reset_frame_slots() {
    for (auto& f : display_frames) {
        std::free(f.pixels);
        f.pixels = nullptr;
        f.width = f.height = 0;
        f.capacity = 0;
        f.order.store(0);
        f.base_order = 0;
        f.changed_from = 0;
        f.changed_to = -1;
        f.corner_order = 0;
        f.state.store(frame_free);
    }
}

// ---- The renderer's side (window thread) ----

display_frame* shown_display_frame() {
    display_frame* shown = nullptr;
    for (auto& f : display_frames)
        if (f.state.load(std::memory_order_acquire) == frame_on_screen) shown = &f;
    return shown;
}

namespace {

display_frame* newest_ready_frame(int64_t above) {
    display_frame* newest = nullptr;
    int64_t best = above;
    for (auto& f : display_frames) {
        if (f.state.load(std::memory_order_acquire) != frame_ready) continue;
        int64_t o = f.order.load(std::memory_order_relaxed);
        if (o > best) newest = &f, best = o;
    }
    return newest;
}

// Releases a ready or shown frame older than the one just taken. The producer may be reusing a
// ready frame at this moment, so that move is a compare-exchange; only the renderer holds state 4.
void release_older_frame(display_frame& f) {
    int32_t s = frame_ready;
    if (!f.state.compare_exchange_strong(s, frame_free, std::memory_order_acq_rel) &&
        s == frame_on_screen)
        f.state.store(frame_free, std::memory_order_release);
}

}  // namespace

bool newer_display_frame_ready(int64_t above) {
    return newest_ready_frame(above) != nullptr;
}

display_frame* take_newest_display_frame(int64_t above) {
    for (;;) {
        display_frame* newest = newest_ready_frame(above);
        if (!newest) return nullptr;
        int32_t expected = frame_ready;
        if (!newest->state.compare_exchange_strong(expected, frame_on_screen,
                                                   std::memory_order_acq_rel))
            continue;  // the producer took it back for writing: choose again
        int64_t order = newest->order.load(std::memory_order_relaxed);
        for (auto& f : display_frames)
            if (&f != newest && f.order.load(std::memory_order_relaxed) < order)
                release_older_frame(f);
        return newest;
    }
}

}  // namespace orv
