// The renderer's counters, readable without the renderer's OpenGL side: benchmarks and test
// programs show them. The window thread writes them; any thread reads.
#pragma once

#include <atomic>
#include <cstdint>

namespace orv {

// Read-only counters for benchmarks and diagnostics: the window thread increments them (relaxed),
// any thread may read them. callbacks: display_callback entries; renders: passes that drew the
// window; new_frames: renders that took a newly produced frame; render_us: wall time spent in
// those renders, from the frame choice to the return of the buffer swap.
struct renderer_statistics {
    std::atomic<int64_t> callbacks{0};
    std::atomic<int64_t> renders{0};
    std::atomic<int64_t> new_frames{0};
    std::atomic<int64_t> render_us{0};
};
extern renderer_statistics renderer_stats;

}  // namespace orv
