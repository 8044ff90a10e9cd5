// Build-time generator: renders the application icon (SVG) as a square PNG of the given size, for
// the hicolor icon theme's fixed-size folders.
//   gen_icon_png <icon.svg> <size> <out.png>
#include <librsvg/rsvg.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: gen_icon_png <icon.svg> <size> <out.png>\n", stderr);
        return 2;
    }
    const int size = std::atoi(argv[2]);
    if (size < 1 || size > 4096) return 2;
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_file(argv[1], &error);
    if (!handle) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error ? error->message : "cannot read");
        return 1;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    const RsvgRectangle viewport{0, 0, double(size), double(size)};
    const bool drawn = rsvg_handle_render_document(handle, cr, &viewport, &error);
    cairo_destroy(cr);
    const bool written =
        drawn && cairo_surface_write_to_png(surface, argv[3]) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    g_object_unref(handle);
    if (!written) std::fprintf(stderr, "%s: cannot render or write\n", argv[3]);
    return written ? 0 : 1;
}
