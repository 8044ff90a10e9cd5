// Cursor and window controls seen from the program thread: argument checks, the kept title and
// cursor style, and the page-to-window mapping of the pointer warp. No window thread runs here:
// requests posted while window_created is set just wait in the queue.
#include "display/window_controls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/control_words.h"
#include "display/picture_rect.h"
#include "display/window_internal.h"
#include "display/window_requests.h"
#include "graphics/image_store.h"
#include "strings/rt_string.h"

namespace orv {
namespace {

// The length comes from the std::string, so a NUL inside the text is kept as an ordinary
// character. An empty string skips the copy and leaves a zero-length result.
rt_string* text(const std::string& s) {
    rt_string* r = str_new_temp(static_cast<uint32_t>(s.size()));
    if (!s.empty()) std::memcpy(r->data, s.data(), s.size());
    return r;
}

// The controls under test read process-wide atomics, so each test starts from the same known
// values: no window, no pending error, windowed mode, and a placement with zero offsets and scale
// 1, where a page pixel maps to the same window pixel.
class window_controls : public ::testing::Test {
   protected:
    void SetUp() override {
        strings_init();
        image_store_init();
        pending_error.store(0);
        window_created.store(false);
        fullscreen_mode.store(0);
        picture_rect.x_offset.store(0);
        picture_rect.y_offset.store(0);
        picture_rect.scale_x.store(1.0f);
        picture_rect.scale_y.store(1.0f);
    }
    void TearDown() override {
        reset_window_requests_for_test();  // the requests posted here are never run
        window_created.store(false);
        pending_error.store(0);
        fullscreen_mode.store(0);
    }
};

TEST_F(window_controls, without_a_window) {
    EXPECT_EQ(window_exists(), 0);
    EXPECT_EQ(desktop_width(), 0);
    EXPECT_EQ(desktop_height(), 0);
    set_mouse_cursor(text("nonsense"), 1);  // returns before looking at the name
    EXPECT_EQ(pending_error.load(), 0u);
    // The unary plus turns each captureless lambda into a plain function pointer. Without it every
    // lambda has its own type and the braced list has no common element type to deduce.
    for (auto op : {+[] { iconify_window(); }, +[] { position_window(1, 1, 2); },
                    +[] { move_mouse_pointer(1, 1); }}) {
        // Cleared before every call, so the 5 must come from this call and not from the one
        // before.
        pending_error.store(0);
        op();
        EXPECT_EQ(pending_error.load(), 5u);
    }
}

TEST_F(window_controls, title_is_kept_for_window_creation_and_cut_at_nul) {
    // The explicit length 13 counts 8 characters, the NUL and 4 more. Without it the std::string
    // would already end at the NUL and the cut would go untested.
    set_window_title(text(std::string("key help\0rest", 13)));
    ASSERT_NE(window_title_copy.load(), nullptr);
    EXPECT_STREQ(window_title_copy.load(), "key help");
    set_window_title(text(""));
    EXPECT_STREQ(window_title_copy.load(), "");
}

TEST_F(window_controls, cursor_names_are_upper_cased_and_matched_exactly) {
    window_created.store(true);
    set_mouse_cursor(text("crosshair"), 1);
    EXPECT_EQ(current_cursor_style(), 9);
    // The trailing space makes the name unknown: error 5 is raised and the style stays at 9.
    set_mouse_cursor(text("crosshair "), 1);
    EXPECT_EQ(pending_error.load(), 5u);
    EXPECT_EQ(current_cursor_style(), 9);
    pending_error.store(0);
    struct row {
        const char* name;
        int32_t id;
    };
    for (row r :
         {row{"DEFAULT", 1}, row{"link", 2}, row{"Text", 8}, row{"vertical", 10},
          row{"HORIZONTAL", 11}, row{"topleft_bottomright", 16}, row{"TOPRIGHT_BOTTOMLEFT", 17},
          row{"wait", 7}, row{"help", 4}, row{"cycle", 5}, row{"move", 5}}) {
        set_mouse_cursor(text(r.name), 1);
        EXPECT_EQ(current_cursor_style(), r.id) << r.name;
    }
    // "cycle" and "move" share id 5, so the style alone cannot show that "move" was recognised;
    // the absence of an error does.
    EXPECT_EQ(pending_error.load(), 0u);
    // Hiding and showing again keeps the last named style.
    set_mouse_cursor(text("crosshair"), 1);
    hide_mouse_cursor();
    set_mouse_cursor(text(""), 0);
    EXPECT_EQ(current_cursor_style(), 9);
}

TEST_F(window_controls, position_window_modes) {
    window_created.store(true);
    // The window exists here, so error 5 can only come from the mode argument.
    position_window(13, 13, 0);
    EXPECT_EQ(pending_error.load(), 5u);
    pending_error.store(0);
    position_window(13, 13, 3);
    EXPECT_EQ(pending_error.load(), 5u);
    pending_error.store(0);
    fullscreen_mode.store(1);
    // In windowed mode, mode 2 without a window raises error 5, so a zero here shows that full
    // screen is checked first.
    window_created.store(false);
    position_window(13, 13, 2);  // full screen: nothing, not even the missing-window error
    EXPECT_EQ(pending_error.load(), 0u);
}

TEST_F(window_controls, warp_position_rounds_half_to_even_and_maps_through_the_placement) {
    set_screen(12, 0, 0, 1);  // 640 x 480 graphics page
    int32_t wx = -1, wy = -1;
    // 0.5 gives 0 and 1.5 gives 2. Rounding halves up would give 1 for the first, and truncation
    // would give 1 for the second.
    ASSERT_TRUE(pointer_warp_position(0.5f, 0, wx, wy));
    EXPECT_EQ(wx, 0);
    ASSERT_TRUE(pointer_warp_position(1.5f, 0, wx, wy));
    EXPECT_EQ(wx, 2);
    EXPECT_FALSE(pointer_warp_position(639.5f, 0, wx, wy));  // rounds to 640: outside
    EXPECT_FALSE(pointer_warp_position(0, -0.6f, wx, wy));
    picture_rect.x_offset.store(60);
    picture_rect.y_offset.store(5);
    picture_rect.scale_x.store(1.8f);
    picture_rect.scale_y.store(1.8f);
    ASSERT_TRUE(pointer_warp_position(3, 10, wx, wy));
    EXPECT_EQ(wx, 60 + 5);  // int(3 * 1.8) = 5
    // Scaling comes before the offset: 10 * 1.8 = 18, plus 5 gives 23.
    EXPECT_EQ(wy, 5 + 18);
}

TEST_F(window_controls, warp_position_on_a_text_page_uses_character_cells) {
    set_screen(0, 0, 0, 1);  // 80 x 25 text, 8 x 16 cells
    int32_t wx = -1, wy = -1;
    // Text positions count from 1 and name the centre of a cell: (1 - 0.5) * 8 = 4 and (1 - 0.5) *
    // 16 = 8.
    ASSERT_TRUE(pointer_warp_position(1, 1, wx, wy));
    EXPECT_EQ(wx, 4);
    EXPECT_EQ(wy, 8);
    // The far edge is still accepted: (80.5 - 0.5) * 8 = 640 and (25.5 - 0.5) * 16 = 400, each one
    // past the last pixel.
    ASSERT_TRUE(pointer_warp_position(80.5f, 25.5f, wx, wy));
    EXPECT_EQ(wx, 639);  // clamped to the last pixel
    EXPECT_EQ(wy, 399);
    // These lie more than half a cell from the nearest centre: 0.4 is below 0.5, and 25.6 is above
    // 25.5.
    EXPECT_FALSE(pointer_warp_position(0.4f, 1, wx, wy));
    EXPECT_FALSE(pointer_warp_position(1, 25.6f, wx, wy));
}

TEST_F(window_controls, resize_setting_and_event) {
    // The first argument is stored inverted: -1 allows resizing and clears the keep-size flag, 0
    // sets it. The second becomes the resize mode.
    set_resize(-1, 1);
    EXPECT_EQ(keep_window_at_frame_size.load(), 0);
    EXPECT_EQ(resize_mode.load(), 1);
    // Set by hand in place of a reshape. The first query returns the event and clears it.
    resize_event.store(-1);
    EXPECT_EQ(window_resize_event(), -1);
    EXPECT_EQ(window_resize_event(), 0);  // once per reshape
    set_resize(0, 0);
    EXPECT_EQ(keep_window_at_frame_size.load(), 1);
    resize_event.store(-1);
    EXPECT_EQ(window_resize_event(), 0);  // resizing not allowed
    set_resize(-1, 3);
    EXPECT_EQ(pending_error.load(), 5u);
}

}  // namespace
}  // namespace orv
