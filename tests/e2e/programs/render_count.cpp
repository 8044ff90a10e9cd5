// Test program: shows a 320 x 200 32-bit page and keeps the window title at
// "steps=S renders=R frames=N" (S steps done, R renders and N newly presented frames counted by the
// renderer). F3 is a step of requests that change nothing on screen: display_now of the unchanged
// page and cursor-style requests, 20 of each; F2 is a step that changes one pixel and presents it.
// Program thread.
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/timing.h"
#include "display/display_frames.h"
#include "display/render_stats.h"
#include "display/window_controls.h"
#include "graphics/image_store.h"
#include "input/keyboard.h"
#include "startup/statement.h"

namespace orv {

namespace {

constexpr int32_t key_f2 = 15360;
constexpr int32_t key_f3 = 15616;

std::string shown_title;

void show_counts(int32_t steps) {
    char text[96];
    std::snprintf(text, sizeof text, "steps=%d renders=%lld frames=%lld", steps,
                  static_cast<long long>(renderer_stats.renders.load()),
                  static_cast<long long>(renderer_stats.new_frames.load()));
    if (shown_title == text) return;
    shown_title = text;
    set_window_title(str_new_cstring(text));
}

}  // namespace

void program_body() {
    statement_scope scope;
    int32_t image = new_image(320, 200, image_mode_32bit, image_mode_given);
    ORV_STMT(1);
    set_screen(image, 0, 0, screen_mode_given);
    ORV_STMT(2);
    auto* px = reinterpret_cast<uint32_t*>(resolve_image(image)->pixels);
    for (uint32_t i = 0; i < 320u * 200u; ++i) px[i] = 0xFF000000u | (i * 2654435761u >> 8);
    display_now();
    ORV_STMT(3);
    int32_t steps = 0;
    for (;;) {
        int32_t k = key_hit();
        if (k == key_f3) {
            for (int i = 0; i < 20; ++i) {
                display_now();
                set_mouse_cursor(str_new_cstring(i % 2 ? "CROSSHAIR" : "DEFAULT"), 1);
                sleep_ms(5);
                ORV_STMT(4);
            }
            ++steps;
        } else if (k == key_f2) {
            px[320 * 100 + 160] ^= 0x00FFFFFFu;
            display_now();
            ++steps;
        }
        show_counts(steps);
        sleep_ms(10);
        ORV_STMT(5);
    }
}

}  // namespace orv
