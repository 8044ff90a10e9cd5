// Mouse: the handlers are called as the window thread would and the queue is walked as the
// program thread would; the window-to-page conversion is checked on its own and through mouse_x.
#include "input/mouse.h"

#include <gtest/gtest.h>

#include "core/control_words.h"
#include "display/picture_rect.h"
#include "graphics/image_store.h"
#include "input/input_fixture.h"

namespace orv::test {
namespace {

using mouse = input_test;

constexpr int down = 0, up = 1;
constexpr int left_button = 0, middle_button = 1, right_button = 2;

TEST_F(mouse, nothing_happened) {
    EXPECT_EQ(mouse_input(), 0);
    EXPECT_EQ(mouse_button(1), 0);
    EXPECT_EQ(mouse_wheel(), 0);
}

TEST_F(mouse, click_without_movement_gives_press_then_release) {
    mouse_button_event(left_button, down, 5, 6);
    mouse_button_event(left_button, up, 5, 6);
    EXPECT_EQ(mouse_input(), -1);
    EXPECT_EQ(mouse_button(1), -1);
    EXPECT_EQ(mouse_input(), -1);
    EXPECT_EQ(mouse_button(1), 0);
    EXPECT_EQ(mouse_input(), 0);
    EXPECT_EQ(mouse_button(1), 0);  // the current message stays the last one read
}

TEST_F(mouse, buttons_are_numbered_left_right_middle) {
    mouse_button_event(right_button, down, 0, 0);
    ASSERT_EQ(mouse_input(), -1);
    EXPECT_EQ(mouse_button(1), 0);
    EXPECT_EQ(mouse_button(2), -1);
    EXPECT_EQ(mouse_button(3), 0);
    mouse_button_event(middle_button, down, 0, 0);
    ASSERT_EQ(mouse_input(), -1);
    EXPECT_EQ(mouse_button(2), -1);  // still held: buttons carry over from the newest message
    EXPECT_EQ(mouse_button(3), -1);
    EXPECT_EQ(mouse_button(4), 0);
    EXPECT_EQ(pending_error.load(), 0u);
    EXPECT_EQ(mouse_button(0), 0);
    EXPECT_EQ(pending_error.load(), 5u);
}

TEST_F(mouse, other_button_states_are_ignored) {
    mouse_button_event(left_button, 2, 0, 0);
    EXPECT_EQ(mouse_input(), 0);
}

// Each wheel step is a pair of messages, the first carrying the pulse, through either path.
TEST_F(mouse, wheel_steps_give_pulse_pairs) {
    struct step {
        const char* name;
        void (*send)();
        int32_t pulse;
    };
    const step steps[] = {
        {"wheel away", [] { mouse_wheel_event(0, 1, 3, 4); }, -1},
        {"wheel toward", [] { mouse_wheel_event(0, -1, 3, 4); }, 1},
        {"button 3",
         [] {
             mouse_button_event(3, down, 3, 4);
             mouse_button_event(3, up, 3, 4);
         },
         -1},
        {"button 4",
         [] {
             mouse_button_event(4, down, 3, 4);
             mouse_button_event(4, up, 3, 4);
         },
         1},
    };
    for (const step& s : steps) {
        s.send();
        ASSERT_EQ(mouse_input(), -1) << s.name;
        EXPECT_EQ(mouse_wheel(), s.pulse) << s.name;
        ASSERT_EQ(mouse_input(), -1) << s.name;
        EXPECT_EQ(mouse_wheel(), 0) << s.name;
        EXPECT_EQ(mouse_input(), 0) << s.name;
    }
    mouse_wheel_event(0, 0, 3, 4);
    EXPECT_EQ(mouse_input(), 0);
}

TEST_F(mouse, motion_gives_a_moving_message_and_a_resting_one) {
    mouse_motion_event(10, 20);
    mouse_motion_event(7, 25);
    const int32_t expected[][2] = {{10, 20}, {0, 0}, {-3, 5}, {0, 0}};
    for (const auto& e : expected) {
        ASSERT_EQ(mouse_input(), -1);
        EXPECT_EQ(mouse_movement_x(), e[0]);
        EXPECT_EQ(mouse_movement_y(), e[1]);
    }
    EXPECT_EQ(mouse_input(), 0);
}

TEST_F(mouse, dragging_keeps_the_left_button_in_every_motion_message) {
    mouse_button_event(left_button, down, 0, 0);
    mouse_motion_event(1, 1);
    mouse_motion_event(2, 2);
    int messages = 0;
    while (mouse_input()) {
        EXPECT_EQ(mouse_button(1), -1);
        ++messages;
    }
    EXPECT_EQ(messages, 5);
}

TEST_F(mouse, device_numbers) {
    mouse_button_event(left_button, down, 0, 0);
    EXPECT_EQ(mouse_input(mouse_device_number, 1), -1);
    EXPECT_EQ(mouse_button(1, mouse_device_number, 1), -1);
    EXPECT_EQ(pending_error.load(), 0u);
    EXPECT_EQ(mouse_input(7, 1), 0);
    EXPECT_EQ(pending_error.load(), 258u);
}

TEST_F(mouse, queue_wraps_and_a_slow_reader_loses_old_messages) {
    for (int i = 0; i < 70000; ++i) mouse_button_event(left_button, i % 2 ? up : down, i % 1000, 0);
    // The writer never looks at the reader: after a wrap the reader sees only the newest lap.
    int read = 0;
    while (mouse_input()) ++read;
    EXPECT_EQ(read, 70000 - 65536);
}

// One axis of the conversion: window pixel, offset, scale, frame size, page size, cell size.
TEST(mouse_conversion, window_to_page_pixel) {
    struct row {
        int32_t window, offset;
        float scale;
        int32_t frame, page, cell;
        float expected;
    };
    const row rows[] = {
        {0, 0, 2.0f, 320, 320, 0, 0},      {1, 0, 2.0f, 320, 320, 0, 0},  // f = 0.25 rounds to 0
        {2, 0, 2.0f, 320, 320, 0, 1},      {3, 0, 2.0f, 320, 320, 0, 1},  // f = 0.75 rounds to 1
        {10, 0, 1.0f, 640, 640, 0, 10},    {1, 0, 0.5f, 640, 640, 0, 2},
        {3, 0, 0.5f, 640, 640, 0, 6},  // 2.5 and 6.5: ties to even
        {5, 0, 0.5f, 640, 640, 0, 10},     {0, 0, 0.5f, 640, 640, 0, 0},  // 10.5 -> 10; 0.5 -> 0
        {3, 10, 1.0f, 640, 640, 0, 0},                                    // left of the picture
        {900, 10, 1.0f, 640, 640, 0, 639},                                // right of the picture
        {900, 0, 1.0f, 640, 500, 0, 499},                                // page narrower than frame
        {10, 0, 1.0f, 0, 640, 0, -1},                                    // before the first frame
        {0, 0, 1.0f, 640, 80, 8, 1},       {7, 0, 1.0f, 640, 80, 8, 1},  // text page: columns
        {8, 0, 1.0f, 640, 80, 8, 2},       {5000, 0, 1.0f, 5000, 80, 8, 80},
        {24, 0, 1.0f, 400, 25, 16, 2},
    };
    for (const row& r : rows) {
        EXPECT_EQ(convert_mouse_axis(r.window, r.offset, r.scale, r.frame, r.page, r.cell),
                  r.expected)
            << "window " << r.window << " offset " << r.offset << " scale " << r.scale;
    }
}

TEST_F(mouse, mouse_x_and_y_use_the_placement_and_the_visible_page) {
    image_store_init();
    set_screen(12, 0, 0, 1);  // a 640 x 480 graphics page becomes visible
    image_record* page = display_page();
    ASSERT_NE(page, nullptr);
    picture_rect.x_offset.store(0);
    picture_rect.y_offset.store(0);
    picture_rect.scale_x.store(2.0f);
    picture_rect.scale_y.store(0.5f);
    picture_rect.frame_width.store(page->width);
    picture_rect.frame_height.store(page->height);
    mouse_motion_event(2, 3);
    ASSERT_EQ(mouse_input(), -1);
    EXPECT_EQ(mouse_x(), 1.0f);
    EXPECT_EQ(mouse_y(), 6.0f);
    picture_rect.scale_x.store(1.0f);
    picture_rect.scale_y.store(1.0f);
    picture_rect.frame_width.store(0);
    picture_rect.frame_height.store(0);
}

}  // namespace
}  // namespace orv::test
