// Placement of the presented frame in the window, and the renderer's settings that other threads
// write. The renderer (window thread) writes picture_rect at every render; the mouse conversion and
// the pointer warp read it on the program thread without a lock, word by word.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace orv {

// Full-screen modes (fullscreen_mode, fullscreen_request, fullscreen_cycle_only_mode): windowed,
// the frame stretched over the screen, or the frame scaled with square pixels between black bars.
inline constexpr int32_t fullscreen_off = 0;
inline constexpr int32_t fullscreen_stretched = 1;
inline constexpr int32_t fullscreen_square_pixels = 2;
inline constexpr int32_t no_fullscreen_request = -1;
// Scaling of a windowed frame with the window (resize_mode).
inline constexpr int32_t resize_unscaled = 0;
inline constexpr int32_t resize_scaled = 1;
inline constexpr int32_t resize_scaled_smooth = 2;
// Where a placement with square pixels leaves black bars (letterbox_kind): none, columns at the
// left and right, or rows at the top and bottom.
inline constexpr int32_t letterbox_none = 0;
inline constexpr int32_t letterbox_columns = 1;
inline constexpr int32_t letterbox_rows = 2;
// The Alt+Enter cycle's smoothing (fullscreen_smooth_rule): cycled through, always off or always
// on; fullscreen_cycle_both_modes lets the cycle visit both full-screen modes.
inline constexpr int32_t smooth_rule_cycle = 0;
inline constexpr int32_t smooth_rule_off = 1;
inline constexpr int32_t smooth_rule_on = 2;
inline constexpr int32_t fullscreen_cycle_both_modes = 0;

// Each word: written by the window thread (placement step), read by the program thread.
struct picture_rect_words {
    std::atomic<int32_t> x_offset{0};
    std::atomic<int32_t> y_offset{0};
    std::atomic<int32_t> right{0};
    std::atomic<int32_t> bottom{0};
    std::atomic<int32_t> picture_width{0};
    std::atomic<int32_t> picture_height{0};
    std::atomic<float> scale_x{1.0f};
    std::atomic<float> scale_y{1.0f};
    std::atomic<int32_t> smooth{0};
    std::atomic<int32_t> letterbox_kind{0};
    std::atomic<int32_t> scaled{0};
    std::atomic<int32_t> keep_aspect{0};
    std::atomic<int32_t> frame_width{0};  // frame size used by the last render (0 before it)
    std::atomic<int32_t> frame_height{0};
    std::atomic<int32_t> window_width{0};  // window size used by the last render
    std::atomic<int32_t> window_height{0};
};
extern picture_rect_words picture_rect;

// Plain value form of the placement, computed by compute_placement.
struct placement {
    int32_t x_offset = 0, y_offset = 0, right = 0, bottom = 0;
    int32_t picture_width = 0, picture_height = 0;
    float scale_x = 1.0f, scale_y = 1.0f;
    int32_t smooth = 0, letterbox_kind = 0, scaled = 0, keep_aspect = 0;
    bool operator==(const placement&) const = default;
};

// The placement step: frame fw x fh in a window ww x wh, for a full-screen mode, a resize mode and
// the full-screen smoothing setting.
placement compute_placement(int32_t fw, int32_t fh, int32_t ww, int32_t wh, int32_t fullscreen,
                            int32_t resize, int32_t fullscreen_smoothing);
// One black bar of a letterboxed placement, in window pixels, inclusive; empty when right < left
// or bottom < top.
struct window_band {
    int32_t left = 0, top = 0, right = -1, bottom = -1;
};
// The two bars of p (before and after the picture): exactly the window columns (letterbox_columns)
// or rows (letterbox_rows) that the picture leaves uncovered, so that no bar covers a picture
// pixel. Both empty when p has no letterbox.
std::array<window_band, 2> letterbox_bars(const placement& p, int32_t ww, int32_t wh);

// Publishes p (and the sizes used) into picture_rect, word by word. Window thread.
void publish_placement(const placement& p, int32_t fw, int32_t fh, int32_t ww, int32_t wh);

// --- Renderer settings written by other threads (single words) ---------------------------------

// The full-screen mode shown. Window thread writes;
// program thread reads (position_window ignores requests in full screen).
extern std::atomic<int32_t> fullscreen_mode;
// Mode asked for (no_fullscreen_request: none): written by the program thread or the keyboard
// callback through set_fullscreen_request, consumed by the renderer (window thread).
extern std::atomic<int32_t> fullscreen_request;
// Linear filtering in full screen: written by the Alt+Enter cycle / program, read by the renderer.
extern std::atomic<int32_t> fullscreen_smooth;
// 1: the window springs back to the frame size. Program thread writes (through
// set_keep_window_at_frame_size), renderer reads.
extern std::atomic<int32_t> keep_window_at_frame_size;
// The resize mode. Program thread writes (through set_resize_mode), renderer reads.
extern std::atomic<int32_t> resize_mode;
// Set to -1 by every reshape callback (window thread); read and cleared by the program thread.
extern std::atomic<int32_t> resize_event;
// Size of the last reshape callback (window thread writes, program thread reads).
extern std::atomic<int32_t> last_reshape_width;
extern std::atomic<int32_t> last_reshape_height;
// Client size from the last reshape callback (window thread writes, program thread may read).
extern std::atomic<int32_t> window_width;
extern std::atomic<int32_t> window_height;
// Restriction of the Alt+Enter cycle: fullscreen_cycle_both_modes, or the one full-screen mode it
// visits; and its smoothing rule. Program thread writes.
extern std::atomic<int32_t> fullscreen_cycle_only_mode;
extern std::atomic<int32_t> fullscreen_smooth_rule;

// The setters of the words above that another thread may write while the window thread rests:
// each stores its word and wakes the window thread, so that the change is drawn at once. Any
// thread.
void set_fullscreen_request(int32_t mode);         // a full-screen mode, or no_fullscreen_request
void set_keep_window_at_frame_size(int32_t keep);  // 1 or 0
void set_resize_mode(int32_t mode);                // resize_unscaled .. resize_scaled_smooth

// One step of the Alt+Enter cycle (windowed -> 1 -> 1 smooth -> 2 -> 2 smooth -> windowed),
// from the pending request or the current mode. Any thread (the keyboard callback calls it).
void advance_fullscreen_cycle();

}  // namespace orv
