// Frames of 32-bit pages (compared with the previous frame row by row, the changed band recorded)
// and of palette pages (converted through the saved palette). Producer thread only.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "core/control_words.h"
#include "display/display_frames.h"
#include "display/frame_producer.h"
#include "display/frame_production.h"
#include "graphics/display_sync.h"

namespace orv {

namespace {

// The previous frame the page is to be compared with; null when a forced refresh or an
// invalidated comparison asks for a whole new frame, or when there is none.
const display_frame* frame_to_compare() {
    if (frame_force_refresh.load(std::memory_order_acquire) != 0) return nullptr;
    if (frame_compare_valid.load(std::memory_order_acquire) != 1) return nullptr;
    return previous_frame();
}

// Fills the frame from the page in one pass and records the rows that differ from prev. Rows are
// compared read-only until the first difference; those equal rows are taken from prev, whose pixels
// they matched. From there each row is copied from the page and the copy, not the page, is
// compared: the page may still be drawn (automatic frames read it on the frame thread), and the
// band must name exactly the rows in which this frame differs from prev. False when nothing
// differs.
bool copy_changed_rows(display_frame& f, const page_view& page, const display_frame& prev) {
    const int32_t width = page.width, rows = page.height;
    const size_t row_bytes = size_t(width) * 4;
    const uint8_t* from = page.pixels;
    const auto* old_rows = reinterpret_cast<const uint8_t*>(prev.pixels);
    int32_t y = 0;
    while (y < rows && std::memcmp(old_rows + size_t(y) * row_bytes, from + size_t(y) * row_bytes,
                                   row_bytes) == 0)
        ++y;
    if (y == rows) return false;
    if (!size_frame(f, width, rows)) return false;
    auto* to = reinterpret_cast<uint8_t*>(f.pixels);
    std::memcpy(to, old_rows, size_t(y) * row_bytes);
    int32_t first = -1, last = -1;
    for (; y < rows; ++y) {
        const size_t at = size_t(y) * row_bytes;
        std::memcpy(to + at, from + at, row_bytes);
        if (std::memcmp(to + at, old_rows + at, row_bytes) != 0) {
            if (first < 0) first = y;
            last = y;
        }
    }
    if (first < 0) return false;
    f.base_order = prev.order.load(std::memory_order_relaxed);
    f.changed_from = first;
    f.changed_to = last;
    // A previous frame that the renderer has not taken yet may never be shown: the renderer skips
    // to the newest. The band then also covers the rows that frame changed against its own base,
    // and names that base, the frame the renderer's texture may still hold. (If the renderer takes
    // prev meanwhile, the base no longer matches its texture and it uploads the whole frame.)
    if (frame_is_ready(prev) && prev.base_order != 0) {
        f.base_order = prev.base_order;
        f.changed_from = std::min(first, prev.changed_from);
        f.changed_to = std::max(last, prev.changed_to);
    }
    return true;
}

// Sets corner_order when the frame is at least as large as the previous frame in both directions
// and its top-left corner equals that frame. The copy, not the page, is compared (the page may
// still be drawn). The previous frame's pixels cannot change meanwhile: only this producer writes
// frames.
void note_grown_corner(display_frame& f) {
    if (frame_force_refresh.load(std::memory_order_acquire) != 0) return;
    const display_frame* prev = previous_frame();
    if (!prev || prev->width > f.width || prev->height > f.height || prev->width <= 0) return;
    const size_t prev_row = size_t(prev->width) * 4;
    for (int32_t y = 0; y < prev->height; ++y)
        if (std::memcmp(f.pixels + size_t(y) * size_t(f.width),
                        prev->pixels + size_t(y) * size_t(prev->width), prev_row) != 0)
            return;
    f.corner_order = prev->order.load(std::memory_order_relaxed);
}

}  // namespace

// The produce_ functions fill the frame from the page and answer whether it is to be published
// (false: the page is unchanged or cannot be shown, and the frame is discarded).
// A previous frame of the same shape is compared row by row and gives the changed band; one of the
// same pixel count but another shape is compared whole and gives none.
bool produce_32(display_frame& f, const page_view& page) {
    const size_t count = size_t(page.width) * size_t(page.height);
    f.base_order = 0;  // every row counts as changed unless a band is found
    f.changed_from = 0;
    f.changed_to = page.height - 1;
    const display_frame* prev = frame_to_compare();
    if (prev && size_t(prev->width) * size_t(prev->height) == count) {
        if (software_layer_position.load(std::memory_order_relaxed) == 0) return false;
        bool changed = prev->width == page.width
                           ? copy_changed_rows(f, page, *prev)
                           : std::memcmp(prev->pixels, page.pixels, count * 4) != 0;
        if (!changed) {
            remember_match(page, prev->order.load(std::memory_order_relaxed));
            return false;
        }
        if (prev->width == page.width) {
            remember_match(page, f.order.load(std::memory_order_relaxed));
            return true;
        }
    }
    if (!size_frame(f, page.width, page.height)) return false;
    std::memcpy(f.pixels, page.pixels, count * 4);
    remember_match(page, f.order.load(std::memory_order_relaxed));
    note_grown_corner(f);
    return true;
}

namespace {

int32_t blink_clock_phase() {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now().time_since_epoch())
                  .count();
    return static_cast<int32_t>((ms >> 9) & 1);
}

bool page_unchanged_palette(const page_view& page, size_t count, size_t palette_bytes) {
    if (producer.saved_indices.size() != count) {
        resize_saved(producer.saved_indices, count);
        return false;
    }
    if (frame_force_refresh.load(std::memory_order_acquire) != 0) return false;
    if (software_layer_position.load(std::memory_order_relaxed) == 0) return true;
    return std::memcmp(producer.saved_indices.data(), page.pixels, count) == 0 &&
           std::memcmp(producer.saved_palette, page.palette, palette_bytes) == 0 &&
           frame_compare_valid.load(std::memory_order_acquire) == 1;
}

}  // namespace

bool produce_palette(display_frame& f, const page_view& page) {
    if (page.mode == 10) mode10_blink_palette(page.palette, blink_clock_phase());
    size_t count = size_t(page.width) * size_t(page.height);
    int32_t bits = page.bits_per_pixel > 8 ? 8 : page.bits_per_pixel;
    size_t palette_bytes = size_t{4} << bits;
    if (page_unchanged_palette(page, count, palette_bytes) ||
        producer.saved_indices.size() != count || !size_frame(f, page.width, page.height)) {
        return false;
    }
    std::memcpy(producer.saved_indices.data(), page.pixels, count);
    std::memcpy(producer.saved_palette, page.palette, palette_bytes);
    for (size_t i = 0; i < count; ++i)
        f.pixels[i] = producer.saved_palette[producer.saved_indices[i]];
    return true;
}

}  // namespace orv
