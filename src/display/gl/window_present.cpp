// Copying rows of the back buffer into the window, on a software renderer that offers
// GLX_MESA_copy_sub_buffer. A copy leaves the back buffer as it was, so the renderer may then draw
// only the rows of a frame that changed. Window thread only.
#include <GL/glew.h>
#include <GL/glx.h>

#include <cstring>

#include "display/gl/gl_state.h"

namespace orv {

namespace {

using copy_sub_buffer_fn = void (*)(Display*, GLXDrawable, int, int, int, int);

// Decided once, with the first context current: null when presents are swaps.
copy_sub_buffer_fn copy_sub_buffer = nullptr;
bool decided = false;

// A software renderer presents a swap by copying the back buffer into the window as well, so a
// copy of the whole buffer shows the same pixels at the same cost; a hardware renderer may flip
// buffers and keeps its swaps.
bool software_renderer() {
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (!name) return false;
    return std::strstr(name, "llvmpipe") || std::strstr(name, "softpipe") ||
           std::strstr(name, "swrast");
}

void decide() {
    decided = true;
    Display* display = glXGetCurrentDisplay();
    if (!display || !software_renderer()) return;
    const char* extensions = glXQueryExtensionsString(display, DefaultScreen(display));
    if (!extensions || !std::strstr(extensions, "GLX_MESA_copy_sub_buffer")) return;
    copy_sub_buffer = reinterpret_cast<copy_sub_buffer_fn>(
        glXGetProcAddress(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA")));
}

}  // namespace

uint64_t next_request_serial() {
    Display* display = glXGetCurrentDisplay();
    return display ? static_cast<uint64_t>(NextRequest(display)) : 0;
}

bool window_size_is(int32_t width, int32_t height) {
    Display* display = glXGetCurrentDisplay();
    const GLXDrawable drawable = glXGetCurrentDrawable();
    if (!display || !drawable) return false;
    Window root = 0;
    int x = 0, y = 0;
    unsigned int w = 0, h = 0, border = 0, depth = 0;
    if (!XGetGeometry(display, drawable, &root, &x, &y, &w, &h, &border, &depth)) return false;
    return static_cast<int64_t>(w) == width && static_cast<int64_t>(h) == height;
}

bool band_presents_available() {
    if (!decided) decide();
    return copy_sub_buffer != nullptr;
}

void copy_window_rows(int32_t top, int32_t bottom, int32_t width, int32_t height) {
    if (!band_presents_available()) return;
    if (top < 0) top = 0;
    if (bottom > height - 1) bottom = height - 1;
    if (bottom < top) return;
    // Rows count from the top here and from the bottom in GLX.
    copy_sub_buffer(glXGetCurrentDisplay(), glXGetCurrentDrawable(), 0, height - 1 - bottom, width,
                    bottom - top + 1);
}

}  // namespace orv
