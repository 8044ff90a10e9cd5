// Display frames: snapshots of the visible page converted to 32-bit pixels, produced by the frame
// thread (automatic display) or by display_now on the program thread, presented by the renderer on
// the window thread. Three records change hands through their atomic state words only.
#pragma once

#include <atomic>
#include <cstdint>

#include "graphics/display_sync.h"  // auto_display, frame_done and the pause hand-shake

namespace orv {

inline constexpr int32_t frame_free = 1;
inline constexpr int32_t frame_writing = 2;
inline constexpr int32_t frame_ready = 3;
inline constexpr int32_t frame_on_screen = 4;
inline constexpr int display_frame_count = 3;

// pixels, width, height, capacity and the changed rows are written by the producer only while state
// is 2 and read by the renderer only while state is 3 or 4; every state change is a release store
// (or a compare-exchange for the contested 3 -> 2 / 3 -> 4 / 3 -> 1 moves) and every read an
// acquire load.
struct display_frame {
    std::atomic<int32_t> state{frame_free};
    std::atomic<int64_t> order{0};  // written by the producer at 1/3 -> 2, read by both sides
    uint32_t* pixels = nullptr;     // 0xAARRGGBB words, top row first, no padding
    int32_t width = 0;
    int32_t height = 0;
    int64_t capacity = 0;  // bytes allocated in pixels; grows, never shrinks
    // The rows that differ from the frame of order base_order (0: compared with none, every row
    // counts as changed), a band that may be wider than the rows that differ. The renderer updates
    // only these rows of a texture that holds that frame.
    int64_t base_order = 0;
    int32_t changed_from = 0;  // first changed row
    int32_t changed_to = -1;   // last changed row
    // A frame larger than its predecessor (or as large) whose top-left corner holds exactly the
    // pixels of the frame of this order, its predecessor (0: not so, or not known). A window still
    // showing that frame at its size then shows this one correctly until it is made larger.
    int64_t corner_order = 0;
};
extern display_frame display_frames[display_frame_count];

// Producer side (frame thread or program thread) writes both; the renderer reads
// latest_frame_order.
extern std::atomic<int64_t> next_frame_order;
extern std::atomic<int64_t> latest_frame_order;
// Set by the renderer / keyboard (window thread) or the program thread; cleared by the producer.
extern std::atomic<int32_t> frame_force_refresh;
// What the renderer is asked to do with its texture of the frame on screen. Set by the program
// thread (give_back_resting_memory, take_up_resting_memory), taken by the renderer (window thread,
// exchange); a later ask replaces one not yet taken, whose effect it undoes anyway.
namespace frame_texture_ask {
inline constexpr int32_t none = 0;
// The program has rested a second: give the texture back (the frame keeps its pixels; a render
// that needs the texture uploads it whole).
inline constexpr int32_t give_back = 1;
// The rest is over: upload the frame on screen again now, while the program draws its answer.
inline constexpr int32_t take_up = 2;
}  // namespace frame_texture_ask
extern std::atomic<int32_t> frame_texture_release;
// Advanced by the frame thread about every 32 ms; read by the producer for the text blink phase.
extern std::atomic<uint32_t> frame_tick;
// Slot of the software screen in the display order (0 = not shown); program thread writes,
// producer and renderer read.
extern std::atomic<int32_t> software_layer_position;
// 1: attribute bit 7 blinks; 0: 16 background colours. Program thread writes, producer reads.
extern std::atomic<int32_t> text_blink_mode;

// One production attempt from the visible page (frame thread, or the display_now caller).
void produce_frame();
// Program thread: presents the current page now and leaves automatic display off.
void display_now();
// display_now for a caller that has not written the visible page since its previous display_now
// returned. The attempt then ends as one that finds the page unchanged, without comparing it,
// whenever the outcome is certain: the same 32-bit page, a valid comparison, no forced refresh,
// and the frame that matched the page then still the newest on its way to the screen. Anything
// else makes it a plain display_now.
void display_now_untouched();
// The program rests and nothing is being shown anew: the free frames give their buffers back and
// the heap its free memory, as after the start-up's automatic frames, and the renderer is asked
// to give back its texture of the frame on screen (frame_texture_release). Program thread, while
// automatic display is off (the frame thread produces, and owns the buffers, while it is on); a
// rest after which no frame was produced gives back no more buffers, and the texture is asked
// back once until the end of a rest asks it up again.
void give_back_resting_memory();
// A rest ended with input waiting: when a long rest asked the renderer to give back its texture,
// it is asked to upload it again (program thread).
void take_up_resting_memory();
void auto_display_on();
// -1 while automatic display is on, else 0.
int32_t auto_display_state();
// Program thread: waits for the next automatic attempt, or produces one itself when automatic
// display is off.
void wait_for_frame();

// The frame thread's loop, ending in the orderly exit (does not return). Started by
// run_window_loop.
[[noreturn]] void frame_thread_main();

// Releases every frame buffer and resets the records and the saved copies to their start-up values.
// For tests only: call it while no other thread touches the frames.
void reset_display_frames_for_test();

}  // namespace orv
