// Glue to librsvg: parses SVG text, renders it with cairo at 96 dots per inch into our own
// buffer and turns cairo's premultiplied pixels into straight 0xAARRGGBB words.
// Program thread only (and the fuzzer's thread).
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imageio/decoders.h"
#include "imageio/library_ref.h"

namespace orv {
namespace {

// cairo refuses image surfaces wider or taller than this, so larger pictures are drawn in tiles.
constexpr uint32_t cairo_max_side = 32767;
constexpr double svg_dpi = 96.0;
// A few bytes of SVG may declare any size up to 65535 x 65535, all of it backed by nothing but
// the memory we give it: at most this many pixels (1 GiB of RGBA, e.g. 16384 x 16384) are drawn,
// and only when they fit the memory budget twice over (the picture and the image made of it).
constexpr uint64_t svg_pixel_limit = uint64_t{1} << 28;

using rsvg_handle_ref = library_ref<RsvgHandle, g_object_unref>;

// librsvg converts physical units in floating point (width="25.4mm" gives 95.999998 pixels):
// a size within 1e-4 of a whole number counts as that number before it is truncated.
double snap_to_whole(double v) {
    const double whole = std::round(v);
    return std::fabs(v - whole) <= 1e-4 ? whole : v;
}

// The picture's own size in pixels: its width and height attributes, or its viewBox when it
// has none (or only percentages), or else, as librsvg's own tools size such a picture, the
// extent of what it draws, rounded up to whole pixels (drawn where it is, not moved to the
// origin).
bool intrinsic_size(RsvgHandle* h, double& width, double& height) {
    if (rsvg_handle_get_intrinsic_size_in_pixels(h, &width, &height)) {
        width = snap_to_whole(width);
        height = snap_to_whole(height);
        return true;
    }
    gboolean has_w = FALSE, has_h = FALSE, has_box = FALSE;
    RsvgLength w{}, hh{};
    RsvgRectangle box{};
    rsvg_handle_get_intrinsic_dimensions(h, &has_w, &w, &has_h, &hh, &has_box, &box);
    if (has_box) {
        width = box.width;
        height = box.height;
        return true;
    }
    const RsvgRectangle unit{0, 0, 1, 1};
    RsvgRectangle ink{}, logical{};
    if (!rsvg_handle_get_geometry_for_layer(h, nullptr, &unit, &ink, &logical, nullptr)) {
        return false;
    }
    width = std::ceil(ink.width);
    height = std::ceil(ink.height);
    return true;
}

bool render_tile(RsvgHandle* h, const decoded_picture& pic, uint32_t x, uint32_t y, uint32_t w,
                 uint32_t hgt, const RsvgRectangle& viewport, double factor) {
    const int stride = static_cast<int>(pic.width * 4);
    uint8_t* origin = pic.rgba + (size_t{y} * pic.width + x) * 4;
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        origin, CAIRO_FORMAT_ARGB32, static_cast<int>(w), static_cast<int>(hgt), stride);
    cairo_t* cr = cairo_create(surface);
    cairo_translate(cr, -double(x), -double(y));
    cairo_scale(cr, factor, factor);
    const gboolean ok = rsvg_handle_render_document(h, cr, &viewport, nullptr);
    const bool fine = ok && cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return fine;
}

}  // namespace

bool decode_svg(const uint8_t* data, size_t size, uint32_t factor, decoded_picture& out) {
    if (size == 0 || factor == 0) return false;
    GError* error = nullptr;
    rsvg_handle_ref handle{rsvg_handle_new_from_data(data, size, &error)};
    if (error) g_error_free(error);
    if (!handle.p) return false;
    rsvg_handle_set_dpi(handle.p, svg_dpi);
    double w = 0, h = 0;
    if (!intrinsic_size(handle.p, w, h)) return false;
    if (!(w >= 1 && h >= 1 && w <= max_picture_side && h <= max_picture_side)) return false;
    const uint64_t out_w = uint64_t(w) * factor, out_h = uint64_t(h) * factor;
    decoded_picture pic;
    if (!picture_size_ok(out_w, out_h) || out_w * out_h > svg_pixel_limit) return false;
    if (!decode_memory_fits(out_w * out_h * 4 * 2)) return false;
    if (!allocate_picture(pic, uint32_t(out_w), uint32_t(out_h))) return false;
    std::memset(pic.rgba, 0, pic.byte_size());
    const RsvgRectangle viewport{0, 0, w, h};
    for (uint32_t y = 0; y < pic.height; y += cairo_max_side) {
        for (uint32_t x = 0; x < pic.width; x += cairo_max_side) {
            const uint32_t tw = std::min(cairo_max_side, pic.width - x);
            const uint32_t th = std::min(cairo_max_side, pic.height - y);
            if (!render_tile(handle.p, pic, x, y, tw, th, viewport, double(factor))) return false;
        }
    }
    pic.order = pixel_order::argb_words;  // cairo's native premultiplied 0xAARRGGBB words
    unpremultiply_to_argb_words(pic);
    out = std::move(pic);
    return true;
}

}  // namespace orv
