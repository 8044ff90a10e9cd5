// set_screen: replacing the screen pages and selecting the active and visual page, with the
// pause handshake that keeps the frame thread from reading pages while they are replaced.
// Program thread only; the pause and frame_compare_valid are shared with the frame thread
// (graphics/display_sync.h).
#include <cstring>

#include "core/control_words.h"
#include "core/errors.h"
#include "graphics/display_sync.h"
#include "graphics/image_store.h"
#include "graphics/image_store_internal.h"

namespace orv {

namespace {

// The mode 13 screen lives in a fixed buffer, as on the machine it imitates.
uint8_t mode13_buffer[64000];

// Frees every page but page 0, then page 0 itself unless the program made it the screen.
void drop_screen_pages() {
    for (uint32_t n = 1; n < page_count(); ++n) {
        image_record* r = image_at(page_slot(int32_t(n)));
        if (!r) continue;
        uint32_t slot = page_slot(int32_t(n));
        free_image_buffers(*r);
        release_image_slot(slot);
    }
    if (image_record* page0 = image_at(page_slot(0))) {
        if (page0_is_program_image) {
            page0->flags &= ~image_is_screen_page;
        } else {
            uint32_t slot = page_slot(0);
            free_image_buffers(*page0);
            release_image_slot(slot);
        }
    }
    reset_page_table(0);
    page0_is_program_image = false;
}

uint32_t make_screen_image(int32_t mode) {
    if (mode == 13) {
        std::memset(mode13_buffer, 0, sizeof(mode13_buffer));
        return wrap_image_buffer(mode13_buffer, 320, 200, 13);
    }
    if (mode == 0) return create_image(80, 25, 0);
    static constexpr struct {
        int32_t mode, width, height;
    } sizes[] = {{1, 320, 200}, {2, 640, 200},  {7, 320, 200},  {8, 640, 200},
                 {9, 640, 350}, {10, 640, 350}, {11, 640, 480}, {12, 640, 480}};
    for (const auto& s : sizes)
        if (s.mode == mode) return create_image(s.width, s.height, mode);
    return 0;
}

// Page 0 becomes `slot`, marked a screen page, and the display, dest and source page.
void install_screen(uint32_t slot, bool program_image) {
    reset_page_table(slot);
    image_at(slot)->flags |= image_is_screen_page;
    page0_is_program_image = program_image;
    set_current_pages(slot, slot, slot);
}

bool replace_screen(int32_t mode, uint32_t image_slot) {
    drop_screen_pages();
    if (image_slot) {
        install_screen(image_slot, true);
    } else {
        uint32_t slot = make_screen_image(mode);
        if (!slot) {
            set_current_pages(0, 0, 0);
            signal_error(error_illegal_function_call);
            return false;
        }
        install_screen(slot, false);
        // A text screen has eight pages from the start.
        if (mode == 0)
            for (int32_t n = 1; n < 8; ++n) ensure_page(n);
    }
    set_active_page(0);
    image_record* dest = dest_page();
    dest->draw_angle = 0.0, dest->draw_scale = 1.0;
    return true;
}

void copy_graphics_state(image_record& to, const image_record& from) {
    auto* first = reinterpret_cast<const char*>(&from.view_x1);
    auto* end = reinterpret_cast<const char*>(&from.draw_scale) + sizeof(from.draw_scale);
    std::memcpy(&to.view_x1, first, size_t(end - first));
}

// Fresh colours and print area for a page that has just been selected.
void reset_page_colours(image_record& r) {
    r.fg_colour = r.draw_colour = default_fg_colour(r.mode);
    r.bg_colour = r.mode == 32 ? 0xFF000000u : 0;
    int32_t rows = text_rows(r);
    r.top_row = 1;
    if (r.cursor_y > rows) r.cursor_y = 1;
    r.bottom_row = default_bottom_row(rows);
}

void select_active_page(int32_t page) {
    image_record* r = ensure_page(page);
    if (!r) return;
    uint32_t slot = slot_of(r);
    if (slot != dest_slot() || slot != source_slot()) {
        set_dest_slot(slot);
        set_source_slot(slot);
        reset_page_colours(*r);
        image_record* previous = image_at(page_slot(active_page()));
        if (page != active_page() && !r->text && previous && previous != r)
            copy_graphics_state(*r, *previous);
    }
    set_active_page(page);
}

void select_visual_page(int32_t page) {
    image_record* r = ensure_page(page);
    if (!r) return;
    uint32_t slot = slot_of(r);
    if (slot == display_slot()) return;
    set_display_slot(slot);
    if (image_record* dest = dest_page()) reset_page_colours(*dest);
}

// A negative mode names an image: its slot, or 0 after error 258.
uint32_t screen_image_slot(int32_t mode) {
    image_record* r = resolve_image(mode);
    return r ? slot_of(r) : 0;
}

}  // namespace

void set_screen(int32_t mode, int32_t active, int32_t visual, int32_t passed) {
    if (error_pending()) return;
    bool mode_given = passed & screen_mode_given;
    bool active_given = passed & screen_active_page_given;
    bool visual_given = passed & screen_visual_page_given;
    uint32_t image_slot = 0;
    if (mode_given && mode < 0) {
        if (!(image_slot = screen_image_slot(mode))) return;
    } else if (mode_given && !is_screen_mode(mode)) {
        return signal_error(error_illegal_function_call);
    }
    image_record* page0 = image_at(page_slot(0));
    bool changes =
        mode_given && (image_slot ? image_slot != page_slot(0) : !page0 || page0->mode != mode);
    if ((active_given && active < 0) || (visual_given && visual < 0))
        return signal_error(error_illegal_function_call);
    // Another screen page (a handle taken with dest_handle while page 1 was the dest) would be
    // freed with the old screen while becoming the new one.
    if (changes && image_slot && (image_at(image_slot)->flags & image_is_screen_page))
        return signal_error(error_illegal_function_call);
    if (!changes && !active_given && !visual_given) return;
    bool paused = changes && pause_frame_production();
    frame_compare_valid.store(0, std::memory_order_release);
    bool ok = !changes || replace_screen(mode, image_slot);
    if (ok && active_given) select_active_page(active);
    if (ok && visual_given && !error_pending()) select_visual_page(visual);
    resume_frame_production(paused);
}

}  // namespace orv
