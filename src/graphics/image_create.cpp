// Creating, copying and freeing images: the record of each mode with its default palette, font
// and colours, and the runtime operations new_image, copy_image and free_image.
// Program thread only.
#include <cstdlib>
#include <cstring>

#include "core/control_words.h"
#include "core/errors.h"
#include "graphics/blend.h"
#include "graphics/image_store.h"
#include "graphics/image_store_internal.h"

namespace orv {
namespace {

// One row per supported mode, giving the values fill_record copies into a new record. Bytes per
// pixel is not held here: fill_record and make_image both derive it from the mode number, so the
// two must agree.
struct mode_info {
    int32_t mode;
    uint8_t bits;
    uint32_t font;
    uint32_t fg;
};

// A mode missing from this table cannot be created, since make_image refuses it. As an example of
// a row, mode 13 gives 8 bits per pixel, font 8 and foreground 15.
constexpr mode_info mode_table[] = {{0, 16, 16, 7}, {1, 2, 8, 3},     {2, 1, 8, 1},
                                    {7, 4, 8, 15},  {8, 4, 8, 15},    {9, 4, 14, 15},
                                    {10, 2, 14, 3}, {11, 1, 16, 1},   {12, 4, 16, 15},
                                    {13, 8, 8, 15}, {256, 8, 16, 15}, {32, 32, 16, 0xFFFFFFFFu}};

const mode_info* find_mode(int32_t mode) {
    for (const mode_info& m : mode_table)
        if (m.mode == mode) return &m;
    return nullptr;
}

// width * height * bytes, or 0 when the product does not fit.
size_t buffer_size(int32_t width, int32_t height, int32_t bytes) {
    size_t size;
    // At the largest size, 65535 x 65535 at 4 bytes, the product is 17179344900, which a 32-bit
    // size_t cannot hold. Both multiplications are therefore checked.
    if (__builtin_mul_overflow(size_t(width), size_t(height), &size) ||
        __builtin_mul_overflow(size, size_t(bytes), &size))
        return 0;
    return size;
}

void fill_text_cells(uint8_t* cells, size_t count) {
    // A cell is a character byte followed by its attribute byte. Zeroed memory would hold
    // character 0 on attribute 0, so each cell gets a space (32) and attribute 7.
    for (size_t i = 0; i < count; ++i) cells[2 * i] = 32, cells[2 * i + 1] = 7;
}

// Everything but the buffers: sizes, format, colours, font, print area, graphics state.
void fill_record(image_record& r, int32_t width, int32_t height, const mode_info& m) {
    // The casts lose nothing because make_image has already limited both sizes to 1..65535.
    r.width = uint16_t(width), r.height = uint16_t(height);
    r.mode = uint16_t(m.mode);
    r.print_mode = 3;
    r.draw_angle = 0.0, r.draw_scale = 1.0;
    r.top_row = 1, r.cursor_x = 1, r.cursor_y = 1;
    r.transparent_index = -1;
    r.font = m.font;
    r.bits_per_pixel = m.bits;
    r.fg_colour = r.draw_colour = m.fg;
    if (m.mode == 32) {
        r.bytes_per_pixel = 4;
        r.bg_colour = 0xFF000000u;
        r.colour_mask = 0xFFFFFFFFu;
    } else if (m.mode == 0) {
        r.bytes_per_pixel = 2;
        r.text = 1;
        r.colour_mask = 0xFFFF;
        r.cursor_visible = 0, r.cursor_first_line = 4, r.cursor_last_line = 4;
    } else {
        r.bytes_per_pixel = 1;
        // The mask covers the palette indexes the mode can hold: 4 bits give 15, 8 bits give 255.
        r.colour_mask = (1u << m.bits) - 1;
    }
    // This comes after the size, font and text flag because text_rows reads them all. A 320 x 200
    // image in mode 13 has 200 / 8 = 25 rows.
    r.bottom_row = default_bottom_row(text_rows(r));
    if (!r.text) {
        r.view_x2 = width - 1, r.view_y2 = height - 1;
        r.window_x2 = float(width - 1), r.window_y2 = float(height - 1);
        // The graphics cursor starts in the middle: (160, 100) for 320 x 200.
        r.gx = float(width) * 0.5f, r.gy = float(height) * 0.5f;
        r.scale_x = r.scale_y = 1.0f;
    }
}

// A slot holding a filled record over `buffer` (or over a new zeroed buffer when null).
uint32_t make_image(int32_t width, int32_t height, int32_t mode, uint8_t* buffer) {
    const mode_info* m = find_mode(mode);
    // A refusal returns 0 without signalling an error; reporting is left to the caller.
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535 || !m) return 0;
    size_t bytes = buffer_size(width, height, mode == 32 ? 4 : mode == 0 ? 2 : 1);
    if (bytes == 0) return 0;
    // The slot is taken only after the arguments have passed, so just the allocation failures
    // below have to give it back.
    uint32_t slot = allocate_image_slot();
    if (!slot) return 0;
    image_record* r = image_at(slot);
    fill_record(*r, width, height, *m);
    if (mode == 32) {
        ensure_blend_tables();
    } else {
        r->palette = static_cast<uint32_t*>(calloc(256, sizeof(uint32_t)));
        if (!r->palette) {
            release_image_slot(slot);
            return 0;
        }
        r->flags |= image_owns_palette;
        fill_default_palette(r->palette, mode);
    }
    if (buffer) {
        // The caller's memory is used as it stands: it is neither cleared nor filled with text
        // cells, and must hold at least `bytes` bytes. Without image_owns_pixels,
        // free_image_buffers leaves it alone.
        r->pixels = buffer;
        return slot;
    }
    r->pixels = static_cast<uint8_t*>(calloc(bytes, 1));
    if (!r->pixels) {
        // A palette may already be attached here; its ownership flag gets it freed before the slot
        // goes.
        free_image_buffers(*r);
        release_image_slot(slot);
        return 0;
    }
    r->flags |= image_owns_pixels;
    if (r->text) fill_text_cells(r->pixels, bytes / 2);
    return slot;
}

}  // namespace

bool is_image_mode(int32_t mode) {
    return find_mode(mode) != nullptr;
}
bool is_screen_mode(int32_t mode) {
    return mode != 32 && mode != 256 && find_mode(mode);
}

uint32_t default_fg_colour(int32_t mode) {
    const mode_info* m = find_mode(mode);
    return m ? m->fg : 15;
}

// Only buffers whose ownership flag is set are freed. Pointers and flags are cleared afterwards,
// so a second call does nothing.
void free_image_buffers(image_record& r) {
    if (r.flags & image_owns_pixels) free(r.pixels);
    if (r.flags & image_owns_palette) free(r.palette);
    r.pixels = nullptr;
    r.palette = nullptr;
    r.flags &= ~(image_owns_pixels | image_owns_palette);
}

uint32_t create_image(int32_t width, int32_t height, int32_t mode) {
    return make_image(width, height, mode, nullptr);
}

uint32_t wrap_image_buffer(uint8_t* buffer, int32_t width, int32_t height, int32_t mode) {
    // A null buffer is refused here because make_image would take it as a request to allocate a
    // new one.
    return buffer ? make_image(width, height, mode, buffer) : 0;
}

uint32_t adopt_image_buffer(uint8_t* buffer, int32_t width, int32_t height, int32_t mode) {
    uint32_t slot = wrap_image_buffer(buffer, width, height, mode);
    // Ownership passes only on success. When 0 is returned the caller still owns the buffer.
    if (slot) image_at(slot)->flags |= image_owns_pixels;  // free_image_buffers frees it with free
    return slot;
}

void select_font(image_record& r, uint32_t font) {
    r.font = font;
    r.top_row = 1;
    // Counted with the font just stored: a graphics image 400 pixels high goes from 25 rows to 50
    // when font 16 becomes font 8.
    r.bottom_row = default_bottom_row(text_rows(r));
    r.cursor_x = r.cursor_y = 1;
    r.text_state = 0;
}

// Returns the negated slot number as the handle, 0 after signalling an error for bad arguments, or
// -1 when the image could not be made. Without a given mode, the new image takes its mode,
// palette, font and colours from the dest page.
int32_t new_image(int32_t width, int32_t height, int32_t mode, int32_t passed) {
    if (error_pending()) return 0;
    // Sizes beyond 16 bits cannot be held by the record; refuse rather than wrap.
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535) {
        signal_error(error_illegal_function_call);
        return 0;
    }
    if (passed & image_mode_given) {
        if (!is_image_mode(mode)) {
            signal_error(error_illegal_function_call);
            return 0;
        }
        uint32_t slot = create_image(width, height, mode);
        return slot ? -int32_t(slot) : -1;
    }
    image_record* dest = dest_page();
    if (!dest) {
        signal_error(error_invalid_handle);
        return 0;
    }
    uint32_t slot = create_image(width, height, dest->mode);
    if (!slot) return -1;
    image_record* r = image_at(slot);
    // Looked up again because create_image has allocated a slot, and the earlier pointer is not
    // relied on across that.
    dest = dest_page();
    if (dest->palette && r->palette) std::memcpy(r->palette, dest->palette, 256 * sizeof(uint32_t));
    if (!error_pending()) select_font(*r, dest->font);
    r->fg_colour = dest->fg_colour;
    r->bg_colour = dest->bg_colour;
    r->transparent_index = dest->transparent_index;
    r->blend_off = dest->blend_off;
    r->print_mode = dest->print_mode;
    return -int32_t(slot);
}

void free_image(int32_t handle, int32_t passed) {
    if (error_pending()) return;
    if (passed & image_handle_given) {
        // Image handles are negative; zero and above are refused when a handle is given.
        if (handle >= 0) return signal_error(error_illegal_function_call);
        if (is_hardware_handle(handle)) {
            if (!hardware_image_exists(handle) || !hardware_hooks().request_free)
                return signal_error(error_invalid_handle);
            return hardware_hooks().request_free(hardware_number(handle));
        }
    }
    image_record* r = resolve_image_or_dest_unfinished(handle, passed);
    if (!r) return;
    if (r->flags & image_is_screen_page) return signal_error(error_illegal_function_call);
    cancel_pending_rows(*r);  // a decode still writing the rows stops before they are freed
    uint32_t slot = slot_of(r);
    // The dest and source selections move to the display page before the slot is released, so
    // neither is left naming a freed image.
    if (slot == dest_slot()) set_dest_slot(display_slot());
    if (slot == source_slot()) set_source_slot(display_slot());
    free_image_buffers(*r);
    release_image_slot(slot);
}

namespace {

int32_t copy_to_hardware(const image_record& r) {
    const hardware_image_hooks& h = hardware_hooks();
    if (!h.create_from_pixels) {
        signal_error(error_illegal_function_call);
        return -1;
    }
    int32_t number = h.create_from_pixels(r.width, r.height, reinterpret_cast<uint32_t*>(r.pixels));
    return number > 0 ? hardware_handle(number) : -1;
}

}  // namespace

int32_t copy_image(int32_t handle, int32_t mode, int32_t passed) {
    if (error_pending()) return 0;
    image_record* src = resolve_image(handle);
    if (!src) return -1;
    // A given mode must equal the source's, except that a 32-bit image may be copied to a hardware
    // image.
    if ((passed & image_mode_given) && mode != src->mode) {
        if (src->mode == image_mode_32bit && mode == image_mode_hardware)
            return copy_to_hardware(*src);
        signal_error(error_illegal_function_call);
        return -1;
    }
    // The slot number is kept because the source is looked up again after the allocation below.
    uint32_t src_slot = slot_of(src);
    uint32_t slot = allocate_image_slot();
    if (!slot) return -1;
    src = image_at(src_slot);
    image_record* r = image_at(slot);
    *r = *src;
    r->mem_block = nullptr;
    r->mem_block_id = 0;
    // The record copy brought the source's flags along. Ownership is set again below for each
    // buffer actually allocated, and without the screen page flag free_image accepts the copy.
    r->flags &= ~(image_is_screen_page | image_owns_pixels | image_owns_palette);
    size_t bytes = size_t(src->width) * src->height * src->bytes_per_pixel;
    r->pixels = static_cast<uint8_t*>(malloc(bytes));
    r->palette = src->palette ? static_cast<uint32_t*>(malloc(256 * sizeof(uint32_t))) : nullptr;
    if (r->pixels) r->flags |= image_owns_pixels;
    if (r->palette) r->flags |= image_owns_palette;
    // A missing palette is a failure only if the source has one. Whichever allocation succeeded is
    // freed through its flag.
    if (!r->pixels || (src->palette && !r->palette)) {
        free_image_buffers(*r);
        release_image_slot(slot);
        return -1;
    }
    std::memcpy(r->pixels, src->pixels, bytes);
    if (src->palette) std::memcpy(r->palette, src->palette, 256 * sizeof(uint32_t));
    return -int32_t(slot);
}

}  // namespace orv
