// Cursor style and visibility, pointer warp, window title, position, minimising, showing and
// hiding, desktop size and the resize settings. Program thread only: every change is a window
// request that the window thread runs at its next idle pass; the size queries wait for it.
#include "display/window_controls.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "core/control_words.h"
#include "core/errors.h"
#include "display/picture_rect.h"
#include "display/window_requests.h"
#include "graphics/image_store.h"
#include "strings/rt_string.h"

namespace orv {

namespace {

// Program thread only: the style that showing the cursor again restores.
int32_t cursor_style = cursor_default_arrow;

struct cursor_name {
    const char* name;
    int32_t id;
};
// Tried in this order; MOVE has no shape of its own and shares CYCLE's.
constexpr cursor_name cursor_names[] = {
    {"DEFAULT", 1},
    {"LINK", 2},
    {"TEXT", 8},
    {"CROSSHAIR", 9},
    {"VERTICAL", 10},
    {"HORIZONTAL", 11},
    {"TOPLEFT_BOTTOMRIGHT", 16},
    {"TOPRIGHT_BOTTOMLEFT", 17},
    {"WAIT", 7},
    {"HELP", 4},
    {"CYCLE", 5},
    {"MOVE", 5},
};

bool has_window() {
    return window_created.load(std::memory_order_acquire);
}

// Cursor id of an upper-cased name, or 0 when the name is not a style.
int32_t cursor_id(const rt_string* upper) {
    for (const cursor_name& c : cursor_names) {
        size_t n = std::strlen(c.name);
        if (static_cast<size_t>(upper->length) == n && std::memcmp(upper->data, c.name, n) == 0)
            return c.id;
    }
    return 0;
}

// NUL-terminated heap copy of a runtime string, cut at its first NUL byte.
char* c_copy(const rt_string* s) {
    size_t n = s ? static_cast<size_t>(s->length) : 0;
    const void* nul = n ? std::memchr(s->data, 0, n) : nullptr;
    if (nul) n = static_cast<size_t>(static_cast<const uint8_t*>(nul) - s->data);
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (!copy) return nullptr;
    if (n) std::memcpy(copy, s->data, n);
    copy[n] = 0;
    return copy;
}

// Page pixel of a coordinate on the visible page; false when it lies outside.
bool page_pixel(float x, float y, int32_t& px, int32_t& py) {
    const image_record* page = display_page();
    if (!page) return false;
    if (!page->text) {
        px = round_single(x);
        py = round_single(y);
        return px >= 0 && px < page->width && py >= 0 && py < page->height;
    }
    int32_t cw = font_width(page->font), ch = font_height(page->font);
    if (x < 0.5f || x > page->width + 0.5f || y < 0.5f || y > page->height + 0.5f) return false;
    px = round_single(static_cast<float>(cw) * (x - 0.5f));
    py = round_single(static_cast<float>(ch) * (y - 0.5f));
    px = px < 0 ? 0 : px > page->width * cw - 1 ? page->width * cw - 1 : px;
    py = py < 0 ? 0 : py > page->height * ch - 1 ? page->height * ch - 1 : py;
    return true;
}

}  // namespace

void set_mouse_cursor(const rt_string* name, int32_t passed) {
    if (error_pending() || !has_window()) return;
    if (!(passed & cursor_style_given)) {
        post_set_cursor(cursor_style);
        return;
    }
    rt_string* upper = str_new_temp(static_cast<uint32_t>(name->length));
    if (name->length) std::memcpy(upper->data, name->data, static_cast<size_t>(name->length));
    upper = str_ucase(upper);
    int32_t id = cursor_id(upper);
    if (!id) {
        signal_error(error_illegal_function_call);
        return;
    }
    cursor_style = id;
    post_set_cursor(id);
}

void hide_mouse_cursor() {
    if (has_window()) post_set_cursor(cursor_none);
}

int32_t current_cursor_style() {
    return cursor_style;
}

bool pointer_warp_position(float x, float y, int32_t& wx, int32_t& wy) {
    int32_t px = 0, py = 0;
    if (!page_pixel(x, y, px, py)) return false;
    float sx = picture_rect.scale_x.load(std::memory_order_acquire);
    float sy = picture_rect.scale_y.load(std::memory_order_acquire);
    wx = static_cast<int32_t>(static_cast<float>(px) * sx) +
         picture_rect.x_offset.load(std::memory_order_acquire);
    wy = static_cast<int32_t>(static_cast<float>(py) * sy) +
         picture_rect.y_offset.load(std::memory_order_acquire);
    return true;
}

void move_mouse_pointer(float x, float y) {
    if (error_pending()) return;
    int32_t wx = 0, wy = 0;
    if (!has_window() || !pointer_warp_position(x, y, wx, wy)) {
        signal_error(error_illegal_function_call);
        return;
    }
    post_warp_pointer(wx, wy);
}

void set_window_title(const rt_string* title) {
    if (error_pending()) return;
    char* copy = c_copy(title);
    if (!copy) return;
    // The window thread reads the copy only while creating the window, when this thread is
    // either not running yet or waiting in ensure_window, so the old copy can be freed here.
    std::free(window_title_copy.exchange(copy, std::memory_order_acq_rel));
    if (has_window()) post_set_window_title(copy);
}

void position_window(int32_t x, int32_t y, int32_t mode) {
    if (error_pending()) return;
    if (mode == 0 || mode == 3) {
        signal_error(error_illegal_function_call);
        return;
    }
    if (fullscreen_mode.load(std::memory_order_acquire) != fullscreen_off) return;
    if (!has_window()) {
        signal_error(error_illegal_function_call);
        return;
    }
    if (mode == position_window_at) {
        post_position_window(x, y);
        return;
    }
    int32_t sw = -1;
    while ((sw = window_get(glut_screen_width)) == -1) {
    }
    int32_t sh = window_get(glut_screen_height);
    int32_t ww = window_get(glut_window_width);
    int32_t wh = window_get(glut_window_height);
    post_position_window((sw - ww) / 2, (sh - wh) / 2);
}

void iconify_window() {
    if (has_window())
        post_iconify_window();
    else
        signal_error(error_illegal_function_call);
}

int32_t window_exists() {
    return has_window() ? 1 : 0;
}

int32_t desktop_width() {
    return has_window() ? window_get(glut_screen_width) : 0;
}

int32_t desktop_height() {
    return has_window() ? window_get(glut_screen_height) : 0;
}

desktop_area pointer_desktop_area() {
    return has_window() ? window_desktop_area() : desktop_area{};
}

void show_window() {
    start_hidden.store(0, std::memory_order_release);
    ensure_window();
    post_show_window();
}

void hide_window() {
    if (start_hidden.load(std::memory_order_acquire)) return;
    ensure_window();
    post_hide_window();
    start_hidden.store(1, std::memory_order_release);
}

int32_t window_hidden() {
    return start_hidden.load(std::memory_order_acquire) ? -1 : 0;
}

void set_resize(int32_t on, int32_t scaling) {
    if (error_pending()) return;
    if (scaling < resize_unscaled || scaling > resize_scaled_smooth) {
        signal_error(error_illegal_function_call);
        return;
    }
    set_keep_window_at_frame_size(on ? 0 : 1);
    set_resize_mode(scaling);
}

int32_t window_resize_event() {
    if (keep_window_at_frame_size.load(std::memory_order_acquire) != 0) return 0;
    return resize_event.exchange(0, std::memory_order_acq_rel) ? -1 : 0;
}

int32_t window_resize_width() {
    return last_reshape_width.load(std::memory_order_acquire);
}
int32_t window_resize_height() {
    return last_reshape_height.load(std::memory_order_acquire);
}
int32_t picture_width() {
    return picture_rect.picture_width.load(std::memory_order_acquire);
}
int32_t picture_height() {
    return picture_rect.picture_height.load(std::memory_order_acquire);
}

}  // namespace orv
