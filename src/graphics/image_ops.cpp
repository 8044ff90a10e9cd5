// Selecting and querying images: dest and source pages, handles of the current pages, sizes,
// the clear colour, blending switches and page copies. Program thread only.
#include <cstring>

#include "core/control_words.h"
#include "core/errors.h"
#include "graphics/image_store.h"
#include "graphics/image_store_internal.h"

namespace orv {

void set_dest(int32_t handle) {
    if (error_pending()) return;
    if (image_record* r = resolve_image(handle)) set_dest_slot(slot_of(r));
}

void set_source(int32_t handle) {
    if (error_pending()) return;
    if (image_record* r = resolve_image(handle)) set_source_slot(slot_of(r));
}

int32_t dest_handle() {
    return error_pending() ? 0 : -int32_t(dest_slot());
}
int32_t source_handle() {
    return error_pending() ? 0 : -int32_t(source_slot());
}
int32_t display_handle() {
    return error_pending() ? 0 : -int32_t(display_slot());
}

namespace {

// Width or height of a hardware image through the renderer's hooks; 258 when there are none.
int32_t hardware_size(int32_t handle, int32_t (*query)(int32_t)) {
    if (!hardware_image_exists(handle) || !query) {
        signal_error(error_invalid_handle);
        return 0;
    }
    return query(hardware_number(handle));
}

bool names_hardware(int32_t handle, int32_t passed) {
    return (passed & image_handle_given) && is_hardware_handle(handle);
}

}  // namespace

int32_t image_width(int32_t handle, int32_t passed) {
    if (error_pending()) return 0;
    if (names_hardware(handle, passed)) return hardware_size(handle, hardware_hooks().width);
    image_record* r = resolve_image_or_dest_unfinished(handle, passed);
    return r ? r->width : 0;
}

int32_t image_height(int32_t handle, int32_t passed) {
    if (error_pending()) return 0;
    if (names_hardware(handle, passed)) return hardware_size(handle, hardware_hooks().height);
    image_record* r = resolve_image_or_dest_unfinished(handle, passed);
    return r ? r->height : 0;
}

int32_t image_pixel_size(int32_t handle, int32_t passed) {
    if (error_pending()) return 0;
    image_record* r = resolve_image_or_dest_unfinished(handle, passed);
    if (!r) return 0;
    return r->mode == 32 ? 4 : r->text ? 0 : 1;
}

namespace {

// Once, every pixel whose RGB matches becomes that RGB with alpha 0; nothing is remembered.
// Blocks of pixels are first only searched (a loop the compiler turns into vector compares), and
// written only where the colour occurs: an image already keyed is read, not rewritten.
void make_colour_transparent(image_record& r, uint32_t colour) {
    constexpr size_t block = 64;
    const uint32_t rgb = colour & 0x00FFFFFFu;
    auto* px = reinterpret_cast<uint32_t*>(r.pixels);
    const size_t count = size_t(r.width) * r.height;
    auto key_out = [&](size_t at, size_t n) {
        for (size_t i = 0; i < n; ++i)
            if ((px[at + i] & 0x00FFFFFFu) == rgb) px[at + i] = rgb;
    };
    size_t at = 0;
    for (; at + block <= count; at += block) {
        uint32_t found = 0;
        for (size_t i = 0; i < block; ++i) found |= (px[at + i] & 0x00FFFFFFu) == rgb;
        if (found) key_out(at, block);
    }
    key_out(at, count - at);
}

}  // namespace

void set_clear_colour(uint32_t colour, int32_t handle, int32_t flags) {
    if (error_pending()) return;
    image_record* r =
        resolve_image_or_dest(handle, (flags & clear_colour_handle_given) ? image_handle_given : 0);
    if (!r) return;
    bool none = flags & clear_colour_none, given = flags & clear_colour_value_given;
    if (r->text) {
        if (!(none && !given)) signal_error(error_illegal_function_call);
    } else if (r->bytes_per_pixel == 1) {
        if (none && !given)
            r->transparent_index = -1;
        else if (given && !none && colour < 256)
            r->transparent_index = int32_t(colour);
        else
            signal_error(error_illegal_function_call);
    } else {
        if (given && !none)
            make_colour_transparent(*r, colour);
        else if (!(none && !given))
            signal_error(error_illegal_function_call);
    }
}

namespace {

// Sets blend_off of a 32-bit or hardware image; other images are error 5 if error_on_palette.
void set_blend_off(int32_t handle, int32_t passed, uint8_t off, bool error_on_palette) {
    if (error_pending()) return;
    if (names_hardware(handle, passed)) {
        const hardware_image_hooks& h = hardware_hooks();
        if (!hardware_image_exists(handle) || !h.set_blend_off)
            return signal_error(error_invalid_handle);
        return h.set_blend_off(hardware_number(handle), off);
    }
    image_record* r = resolve_image_or_dest(handle, passed);
    if (!r) return;
    if (r->bits_per_pixel == 32)
        r->blend_off = off;
    else if (error_on_palette)
        signal_error(error_illegal_function_call);
}

}  // namespace

void set_blend(int32_t handle, int32_t passed) {
    set_blend_off(handle, passed, 0, true);
}
void set_dont_blend(int32_t handle, int32_t passed) {
    set_blend_off(handle, passed, 1, false);
}

int32_t is_blending(int32_t handle, int32_t passed) {
    if (error_pending()) return 0;
    image_record* r = resolve_image_or_dest(handle, passed);
    return r && r->mode == 32 && !r->blend_off ? -1 : 0;
}

namespace {

// Pages are made on demand; a bad image handle is error 5 here, not 258.
image_record* resolve_for_copy(int32_t handle) {
    if (handle >= 0) return ensure_page(handle);
    image_record* r = software_image(handle);
    if (!r) signal_error(error_illegal_function_call);
    if (r) wait_for_all_rows(*r);
    return r;
}

}  // namespace

void copy_page(int32_t from, int32_t to) {
    if (error_pending()) return;
    image_record* src = resolve_for_copy(from);
    if (!src) return;
    uint32_t src_slot = slot_of(src);
    image_record* dst = resolve_for_copy(to);
    if (!dst) return;
    src = image_at(src_slot);
    if (src == dst) return;
    bool same_shape = src->bytes_per_pixel == dst->bytes_per_pixel && src->width == dst->width &&
                      src->height == dst->height;
    if (!same_shape || (src->bytes_per_pixel == 1 && dst->colour_mask < src->colour_mask))
        return signal_error(error_illegal_function_call);
    std::memcpy(dst->pixels, src->pixels, size_t(src->width) * src->height * src->bytes_per_pixel);
}

}  // namespace orv
