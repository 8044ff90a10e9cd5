// Shared set-up for the image store and drawing tests (see image_fixture.h).
#include "graphics/image_fixture.h"

#include "core/control_words.h"
#include "graphics/display_sync.h"

namespace orv::test {

void image_store_test::SetUp() {
    take_error();
    // With no frame thread marked as running, no pause is requested, so the set_screen call below
    // cannot wait for an answer that nobody gives.
    frame_thread_running.store(0);
    display_pause.store(display_pause_state::idle);
    image_store_init();
    set_screen(0, 0, 0, screen_mode_given);
    ASSERT_EQ(take_error(), 0u);
}

void image_store_test::TearDown() {
    take_error();
    register_hardware_image_hooks({});
    // SetUp leaves auto_display alone, so a test that turned it off has to be undone here for the
    // next one.
    auto_display.store(auto_display_mode::on);
    frame_thread_running.store(0);
}

int32_t image_store_test::make_dest(int32_t width, int32_t height, int32_t mode) {
    int32_t h = new_image(width, height, mode, image_mode_given);
    // EXPECT, because ASSERT needs a void function; after a failure the handle still goes on to
    // set_dest.
    EXPECT_LT(h, -1);
    set_dest(h);
    return h;
}

image_record& image_store_test::record(int32_t handle) {
    return *resolve_image(handle);
}

uint32_t image_store_test::pixel32(int32_t handle, int32_t x, int32_t y) {
    image_record& r = record(handle);
    // The index counts whole 32-bit pixels, and neither coordinate is checked against the image.
    return reinterpret_cast<uint32_t*>(r.pixels)[y * r.width + x];
}

uint8_t image_store_test::pixel8(int32_t handle, int32_t x, int32_t y) {
    image_record& r = record(handle);
    return r.pixels[y * r.width + x];
}

void image_store_test::fill32(int32_t handle, uint32_t colour) {
    image_record& r = record(handle);
    for (int i = 0; i < r.width * r.height; ++i) reinterpret_cast<uint32_t*>(r.pixels)[i] = colour;
}

}  // namespace orv::test
