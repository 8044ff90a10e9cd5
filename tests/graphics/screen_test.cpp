// set_screen: screen modes, program images as the screen, active and visual pages, and the
// pause handshake with a stand-in frame thread.
#include <atomic>
#include <thread>

#include "graphics/display_sync.h"
#include "graphics/image_fixture.h"
#include "graphics/image_store.h"

namespace orv::test {
namespace {

class screen_test : public image_store_test {};

TEST_F(screen_test, start_up_screen_is_an_80x25_text_page_with_eight_pages) {
    // Handle 0 resolves to the current screen, here the text screen that SetUp has just made.
    const image_record& r = record(0);
    EXPECT_EQ(r.width, 80);
    EXPECT_EQ(r.height, 25);
    EXPECT_EQ(r.text, 1);
    EXPECT_EQ(r.font, 16u);
    EXPECT_EQ(r.bottom_row, 24);
    EXPECT_NE(r.flags & image_is_screen_page, 0u);
    EXPECT_EQ(page_count(), 8u);
    EXPECT_EQ(display_handle(), dest_handle());
    EXPECT_EQ(display_handle(), source_handle());
    // A handle is the negated slot number. The slot is unsigned, so it is cast before the minus
    // sign; otherwise the negation would wrap to a large positive value.
    EXPECT_EQ(display_handle(), -int32_t(page_slot(0)));
    EXPECT_EQ(display_record.load(), &r);
    // The last of the eight pages already has an image, with the palette of page 0, although
    // nothing has selected it yet.
    EXPECT_EQ(image_at(page_slot(7))->palette, r.palette);
}

struct screen_mode_case {
    int32_t mode, width, height;
};

TEST_F(screen_test, every_screen_mode_has_its_size) {
    const screen_mode_case cases[] = {{1, 320, 200},  {2, 640, 200},  {7, 320, 200},
                                      {8, 640, 200},  {9, 640, 350},  {10, 640, 350},
                                      {11, 640, 480}, {12, 640, 480}, {13, 320, 200}};
    for (const auto& c : cases) {
        set_screen(c.mode, 0, 0, screen_mode_given);
        // ASSERT stops the test here, since after a refused mode the checks below would look at
        // the screen of the previous case.
        ASSERT_EQ(take_error(), 0u) << "mode " << c.mode;
        EXPECT_EQ(image_width(0, image_handle_given), c.width) << "mode " << c.mode;
        EXPECT_EQ(image_height(0, image_handle_given), c.height) << "mode " << c.mode;
        EXPECT_EQ(record(0).mode, c.mode);
        // These modes start with a single page, unlike the eight of the text screen; more are
        // added with ensure_page.
        EXPECT_EQ(page_count(), 1u) << "mode " << c.mode;
    }
}

TEST_F(screen_test, refused_modes_and_pages_leave_the_screen_unchanged) {
    const struct {
        int32_t mode, active, visual, passed;
    } cases[] = {{3, 0, 0, screen_mode_given},
                 {6, 0, 0, screen_mode_given},
                 {14, 0, 0, screen_mode_given},
                 {32, 0, 0, screen_mode_given},
                 {256, 0, 0, screen_mode_given},
                 {12, -1, 0, screen_mode_given | screen_active_page_given},
                 {12, 0, -2, screen_mode_given | screen_visual_page_given}};
    // Taken once before the loop, because no case may replace the screen. The last two cases pair
    // the valid mode 12 with a negative page, so the pages have to be checked before the switch:
    // otherwise the mode would read 12 instead of 0.
    uint32_t screen = page_slot(0);
    for (const auto& c : cases) {
        set_screen(c.mode, c.active, c.visual, c.passed);
        EXPECT_EQ(take_error(), 5u) << "mode " << c.mode;
        EXPECT_EQ(page_slot(0), screen);
        EXPECT_EQ(record(0).mode, 0);
    }
}

TEST_F(screen_test, mode_13_screen_is_cleared_when_set_again) {
    set_screen(13, 0, 0, screen_mode_given);
    record(0).pixels[100] = 9;
    // Passing through the text screen makes the next call a real change of mode, after which the 9
    // must be gone.
    set_screen(0, 0, 0, screen_mode_given);
    set_screen(13, 0, 0, screen_mode_given);
    EXPECT_EQ(record(0).pixels[100], 0);
}

TEST_F(screen_test, program_image_as_screen_cannot_be_freed_until_replaced) {
    int32_t h = new_image(100, 50, 32, image_mode_given);
    // Program image handles are below -1, so the same argument can carry either a mode number or
    // an image.
    set_screen(h, 0, 0, screen_mode_given);
    EXPECT_EQ(take_error(), 0u);
    EXPECT_EQ(display_handle(), h);
    EXPECT_EQ(dest_handle(), h);
    EXPECT_EQ(image_width(0, image_handle_given), 100);
    free_image(h, image_handle_given);
    // Taking the error also clears it, so the check after the second free_image sees only what
    // came later.
    EXPECT_EQ(take_error(), 5u);
    int32_t other = new_image(10, 10, 32, image_mode_given);
    set_screen(other, 0, 0, screen_mode_given);
    // Being replaced takes the page flag off the image but does not free it; it belongs to the
    // program again, which can now free it.
    EXPECT_EQ(record(h).flags & image_is_screen_page, 0u);
    free_image(h, image_handle_given);
    EXPECT_EQ(take_error(), 0u);
}

TEST_F(screen_test, a_screen_page_other_than_page_0_cannot_become_the_screen) {
    set_screen(13, 0, 0, screen_mode_given);
    // A positive number selects a page of the current screen, and dest_handle then gives the
    // negative handle of that page.
    set_dest(1);
    int32_t page1 = dest_handle();
    set_screen(page1, 0, 0, screen_mode_given);
    EXPECT_EQ(take_error(), 5u);
    EXPECT_EQ(record(0).mode, 13);
}

TEST_F(screen_test, active_page_becomes_dest_and_source_with_reset_colours) {
    set_screen(12, 0, 0, screen_mode_given);
    record(0).view_x1 = 7;  // a graphics setting of the previously active page
    // The last argument says which of the others count. The mode bit is not among them, so the
    // leading 0 does not switch to the text screen.
    set_screen(0, 2, 0, screen_active_page_given | screen_visual_page_given);
    EXPECT_EQ(take_error(), 0u);
    image_record* page2 = image_at(page_slot(2));
    ASSERT_NE(page2, nullptr);
    EXPECT_EQ(dest_handle(), -int32_t(page_slot(2)));
    EXPECT_EQ(source_handle(), dest_handle());
    EXPECT_EQ(display_handle(), -int32_t(page_slot(0)));
    EXPECT_EQ(active_page(), 2);
    EXPECT_EQ(page2->fg_colour, 15u);
    // The view setting is carried over from page 0, while the foreground colour starts again at
    // 15.
    EXPECT_EQ(page2->view_x1, 7);
}

TEST_F(screen_test, visual_page_becomes_the_display_page) {
    set_screen(13, 0, 0, screen_mode_given);
    set_screen(0, 0, 1, screen_visual_page_given);
    EXPECT_EQ(take_error(), 0u);
    EXPECT_EQ(display_handle(), -int32_t(page_slot(1)));
    EXPECT_EQ(display_record.load(), image_at(page_slot(1)));
    // Only the visual page was given, so drawing still goes to page 0 while page 1 is shown.
    EXPECT_EQ(dest_handle(), -int32_t(page_slot(0)));
}

TEST_F(screen_test, replacing_the_screen_frees_the_old_pages) {
    set_screen(13, 0, 0, screen_mode_given);
    ensure_page(3);
    // The slot has to be read before the switch, after which page numbers refer to the new screen.
    uint32_t old_page3 = page_slot(3);
    set_screen(12, 0, 0, screen_mode_given);
    EXPECT_EQ(page_count(), 1u);
    // The old slot can still be looked up after the switch; valid is 0 once its image has been
    // freed.
    EXPECT_EQ(image_at(old_page3)->valid, 0);
}

// A stand-in frame thread: acknowledges each pause request and counts them.
class pause_acknowledger {
   public:
    pause_acknowledger() : thread_([this] { run(); }) {}
    ~pause_acknowledger() {
        // The flag must be set before the join, or run would never return. Without the join,
        // destroying a running std::thread would end the whole test program.
        stop_.store(true);
        thread_.join();
    }
    int pauses() const { return pauses_.load(); }

   private:
    void run() {
        while (!stop_.load()) {
            // Counted before the answer: the program thread goes on as soon as it has it.
            if (display_pause.load() == display_pause_state::requested) {
                ++pauses_;
                // The answer moves the state on from requested, so a later turn of the loop does
                // not count the same request twice.
                acknowledge_pause_request();
            }
            std::this_thread::yield();
        }
    }
    std::atomic<bool> stop_{false};
    std::atomic<int> pauses_{0};
    // Declared last because members are initialised in this order: run reads stop_ and pauses_ as
    // soon as the thread starts.
    std::thread thread_;
};

TEST_F(screen_test, replacing_the_screen_pauses_the_frame_thread_and_clears_comparison) {
    // A pause is requested only with automatic frames on and the frame thread marked as running.
    // SetUp clears the second, so it is set here, and the acknowledger must exist before
    // set_screen waits for its answer.
    auto_display.store(auto_display_mode::on);
    frame_thread_running.store(1);
    pause_acknowledger frame_thread;
    int32_t h = new_image(64, 32, 32, image_mode_given);
    frame_compare_valid.store(1);
    set_screen(h, 0, 0, screen_mode_given);
    EXPECT_EQ(frame_thread.pauses(), 1);
    // set_screen has already ended the pause by the time it returns.
    EXPECT_EQ(display_pause.load(), display_pause_state::idle);
    EXPECT_EQ(frame_compare_valid.load(), 0);
    // The same handle again, without page arguments: no pause, nothing touched.
    frame_compare_valid.store(1);
    set_screen(h, 0, 0, screen_mode_given);
    EXPECT_EQ(frame_thread.pauses(), 1);
    EXPECT_EQ(frame_compare_valid.load(), 1);
    EXPECT_EQ(take_error(), 0u);
}

TEST_F(screen_test, no_pause_is_requested_while_frames_are_not_automatic) {
    auto_display.store(auto_display_mode::off);
    // Marked as running although no thread exists, so that auto_display being off is the only
    // thing that prevents the pause.
    frame_thread_running.store(1);
    set_screen(13, 0, 0,
               screen_mode_given);  // would spin forever if it waited for an acknowledgement
    EXPECT_EQ(display_pause.load(), display_pause_state::idle);
    EXPECT_EQ(record(0).mode, 13);
}

}  // namespace
}  // namespace orv::test
