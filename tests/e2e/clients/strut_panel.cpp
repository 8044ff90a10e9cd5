// Test client: a dock panel along the top of the screen, `height` rows tall, that reserves its
// rows with _NET_WM_STRUT and _NET_WM_STRUT_PARTIAL, as a desktop's panel does; the window
// manager then leaves them out of _NET_WORKAREA. Runs until it is killed.
//   x_client_strut_panel <height>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdlib>

namespace {

void set_cardinals(Display* d, Window w, const char* name, const long* values, int count) {
    XChangeProperty(d, w, XInternAtom(d, name, False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values), count);
}

// Whether the first desktop's work area, as the window manager announces it, begins at row `top`.
bool work_area_starts_at(Display* d, long top) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_WORKAREA", False), 0, 4,
                           False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data && format == 32 && count >= 4)
        found = reinterpret_cast<const long*>(data)[1] == top;
    if (data) XFree(data);
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    const int height = argc > 1 ? std::atoi(argv[1]) : 40;
    Display* d = XOpenDisplay(nullptr);
    if (!d || height < 1) return 1;
    const int width = DisplayWidth(d, DefaultScreen(d));
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(width),
                                   static_cast<unsigned>(height), 0, 0, 0x336699);
    Atom dock = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&dock), 1);
    // Its place is its own: a window manager would otherwise place it like any new window.
    XSizeHints hints{};
    hints.flags = USPosition | PPosition | USSize | PSize;
    hints.width = width;
    hints.height = height;
    XSetWMNormalHints(d, w, &hints);
    const long pid = getpid();
    set_cardinals(d, w, "_NET_WM_PID", &pid, 1);
    const long strut[4] = {0, 0, height, 0};  // left, right, top, bottom
    // ... and the columns the top strut spans: 0 to width - 1.
    const long partial[12] = {0, 0, height, 0, 0, 0, 0, 0, 0, width - 1, 0, 0};
    set_cardinals(d, w, "_NET_WM_STRUT", strut, 4);
    set_cardinals(d, w, "_NET_WM_STRUT_PARTIAL", partial, 12);
    XMapWindow(d, w);
    XFlush(d);
    // A window manager still starting up can take the window over without reading its struts:
    // until the work area leaves the rows out, the struts are set again (which it follows), and
    // now and then the window is mapped anew.
    for (int tries = 0; tries < 200 && !work_area_starts_at(d, height); ++tries) {
        usleep(50 * 1000);
        if (tries % 20 == 19) {
            XUnmapWindow(d, w);
            XMapWindow(d, w);
        }
        set_cardinals(d, w, "_NET_WM_STRUT", strut, 4);
        set_cardinals(d, w, "_NET_WM_STRUT_PARTIAL", partial, 12);
        XMoveWindow(d, w, 0, 0);
        XFlush(d);
    }
    for (;;) pause();
}
