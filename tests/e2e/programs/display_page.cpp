// Test program: makes a 32-bit image of a known pattern the screen and presents it with
// display_now. ORV_DISPLAY_WIDTH/HEIGHT size the page (320 x 200 by default); ORV_DISPLAY_TITLE
// is set as the window title first; ORV_DISPLAY_HIDDEN starts without a window, which the body
// then shows (so the title is set before the window exists). F2 redraws the pattern shifted by
// one colour step; F3 redraws only rows 90 to 109 one colour step further each time, and
// ORV_DISPLAY_BAND_SHIFT starts those rows that many steps on. F4 makes two hardware images, a
// 40 x 30 pattern (shifted 100 steps) and an opaque green 80 x 60, draws the first into the second
// at (10, 20) and the second onto the window's first hardware layer at (100, 20). F5 allows
// resizing the window (unscaled) and then sets the title "resizable", F6 puts the window back to
// the page size, F7 asks for full screen (stretched); each writes its setting half a second after
// the key, when the window thread has long gone back to rest. Program thread, except the static
// start-up switch.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/timing.h"
#include "display/display_frames.h"
#include "display/picture_rect.h"
#include "display/window_controls.h"
#include "display/window_requests.h"
#include "graphics/blit.h"
#include "graphics/image_store.h"
#include "input/keyboard.h"
#include "startup/startup.h"
#include "startup/statement.h"

namespace orv {

namespace {

// Runs before main: a program built to start without a visible window sets start_hidden this early.
const bool hidden_start = [] {
    if (std::getenv("ORV_DISPLAY_HIDDEN")) start_hidden.store(1);
    return true;
}();

int32_t env_int(const char* name, int32_t fallback) {
    const char* v = std::getenv(name);
    return v ? std::atoi(v) : fallback;
}

// The same formula as the test's expectation: every pixel distinct in at least one channel.
void draw_pattern(image_record* r, uint32_t shift) {
    auto* px = reinterpret_cast<uint32_t*>(r->pixels);
    for (uint32_t y = 0; y < r->height; ++y)
        for (uint32_t x = 0; x < r->width; ++x)
            px[y * r->width + x] = 0xFF000000u | (((x * 7 + shift) & 0xFF) << 16) |
                                   (((y * 5) & 0xFF) << 8) | ((x ^ y) & 0xFF);
}

constexpr uint32_t band_top = 90, band_bottom = 109;

void draw_band(image_record* r, uint32_t shift) {
    auto* px = reinterpret_cast<uint32_t*>(r->pixels);
    for (uint32_t y = band_top; y <= band_bottom && y < r->height; ++y)
        for (uint32_t x = 0; x < r->width; ++x)
            px[y * r->width + x] = 0xFF000000u | (((x * 7 + shift) & 0xFF) << 16) |
                                   (((y * 5) & 0xFF) << 8) | ((x ^ y) & 0xFF);
}

// A hardware image drawn into another one, and that one onto the window.
void draw_hardware_images() {
    int32_t small = new_image(40, 30, image_mode_32bit, image_mode_given);
    draw_pattern(resolve_image(small), 100);
    int32_t large = new_image(80, 60, image_mode_32bit, image_mode_given);
    image_record* r = resolve_image(large);
    auto* px = reinterpret_cast<uint32_t*>(r->pixels);
    for (uint32_t i = 0; i < r->width * r->height; ++i) px[i] = 0xFF00FF00u;
    int32_t hardware_small = copy_image(small, image_mode_hardware, image_mode_given);
    int32_t hardware_large = copy_image(large, image_mode_hardware, image_mode_given);
    put_image(hardware_small, hardware_large, blit_both_handles | blit_dest_first, 10, 20, 0, 0, 0,
              0, 0, 0);
    put_image(hardware_large, 0, blit_source_handle | blit_dest_first, 100, 20, 0, 0, 0, 0, 0, 0);
    display_now();
}

}  // namespace

void program_body() {
    statement_scope scope;
    if (const char* title = std::getenv("ORV_DISPLAY_TITLE")) {
        set_window_title(str_new_cstring(title));
        ORV_STMT(1);
    }
    if (hidden_start && start_hidden.load()) {
        show_window();
        ORV_STMT(2);
    }
    int32_t image = new_image(env_int("ORV_DISPLAY_WIDTH", 320), env_int("ORV_DISPLAY_HEIGHT", 200),
                              image_mode_32bit, image_mode_given);
    ORV_STMT(3);
    set_screen(image, 0, 0, screen_mode_given);
    ORV_STMT(4);
    uint32_t shift = 0;
    auto band_shift = static_cast<uint32_t>(env_int("ORV_DISPLAY_BAND_SHIFT", 0));
    draw_pattern(resolve_image(image), shift);
    draw_band(resolve_image(image), band_shift);
    display_now();
    ORV_STMT(5);
    for (;;) {
        int32_t k = key_hit();
        if (k == 15360) {  // F2
            shift += 1;
            draw_pattern(resolve_image(image), shift);
            display_now();
        }
        if (k == 15616) {  // F3
            band_shift += 1;
            draw_band(resolve_image(image), band_shift);
            display_now();
        }
        if (k == 15872) draw_hardware_images();  // F4
        if (k == 16128 || k == 16384 || k == 16640) sleep_ms(500);
        if (k == 16128) {  // F5; the title tells the test that resizing is allowed now
            set_resize(-1, resize_unscaled);
            set_window_title(str_new_cstring("resizable"));
        }
        if (k == 16384) set_resize(0, resize_unscaled);                // F6
        if (k == 16640) set_fullscreen_request(fullscreen_stretched);  // F7
        sleep_ms(10);
        ORV_STMT(6);
    }
}

}  // namespace orv
