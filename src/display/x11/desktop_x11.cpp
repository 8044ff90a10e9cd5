// The desktop around the pointer: the monitors the server lists (RandR 1.5 monitors, else the
// Xinerama screens, else the X screen), the work area of the current desktop (_NET_WORKAREA) and
// the frame the window manager put around the window (_NET_FRAME_EXTENTS). Window thread only.
#include "display/x11/desktop_x11.h"

#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include <cstdint>
#include <vector>

#include "display/desktop_area.h"

namespace orv {

namespace {

// A CARDINAL[] property of a window; empty when it is missing or of another kind.
std::vector<long> cardinals(Display* d, Window w, const char* name) {
    std::vector<long> out;
    Atom property = XInternAtom(d, name, True);
    if (property == None) return out;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, property, 0, 1024, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data && type == XA_CARDINAL && format == 32) {
        const long* values = reinterpret_cast<const long*>(data);  // Xlib hands format 32 as long
        out.assign(values, values + count);
    }
    if (data) XFree(data);
    return out;
}

int32_t clamp_to_int32(long v) {
    return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

// RandR 1.5 monitors (the way most multi-monitor desktops split one X screen); an older server
// that offers Xinerama gives its screens instead.
std::vector<screen_box> list_monitors(Display* d, Window root) {
    std::vector<screen_box> out;
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (XRRQueryExtension(d, &event_base, &error_base) && XRRQueryVersion(d, &major, &minor) &&
        (major > 1 || (major == 1 && minor >= 5))) {
        int n = 0;
        XRRMonitorInfo* monitors = XRRGetMonitors(d, root, True, &n);
        for (int i = 0; i < n; ++i)
            out.push_back({monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height});
        if (monitors) XRRFreeMonitors(monitors);
        if (!out.empty()) return out;
    }
    if (XineramaQueryExtension(d, &event_base, &error_base) && XineramaIsActive(d)) {
        int n = 0;
        XineramaScreenInfo* screens = XineramaQueryScreens(d, &n);
        for (int i = 0; i < n; ++i)
            out.push_back(
                {screens[i].x_org, screens[i].y_org, screens[i].width, screens[i].height});
        if (screens) XFree(screens);
    }
    return out;
}

// The work area of the current desktop (the first one's when the desktop number is unknown).
screen_box work_area(Display* d, Window root) {
    std::vector<long> area = cardinals(d, root, "_NET_WORKAREA");
    std::vector<long> current = cardinals(d, root, "_NET_CURRENT_DESKTOP");
    size_t at = current.empty() || current[0] < 0 ? 0 : static_cast<size_t>(current[0]) * 4;
    if (at + 4 > area.size()) at = 0;
    if (area.size() < 4) return {};
    return {clamp_to_int32(area[at]), clamp_to_int32(area[at + 1]), clamp_to_int32(area[at + 2]),
            clamp_to_int32(area[at + 3])};
}

frame_extents frame_of(Display* d, Window w) {
    std::vector<long> e = cardinals(d, w, "_NET_FRAME_EXTENTS");
    if (e.size() < 4) return {};
    return {clamp_to_int32(e[0]), clamp_to_int32(e[1]), clamp_to_int32(e[2]), clamp_to_int32(e[3])};
}

}  // namespace

desktop_area read_desktop_area() {
    Display* d = glXGetCurrentDisplay();
    Window window = static_cast<Window>(glXGetCurrentDrawable());
    if (!d || !window) return {};
    Window root = DefaultRootWindow(d);
    const screen_box screen{0, 0, DisplayWidth(d, DefaultScreen(d)),
                            DisplayHeight(d, DefaultScreen(d))};
    Window root_back = 0, child = 0;
    int px = 0, py = 0, wx = 0, wy = 0;
    unsigned int buttons = 0;
    if (!XQueryPointer(d, root, &root_back, &child, &px, &py, &wx, &wy, &buttons)) px = py = -1;
    desktop_area out;
    std::vector<screen_box> monitors = list_monitors(d, root);
    out.monitor = monitor_at(px, py, monitors, screen);
    out.work = monitor_work_area(out.monitor, work_area(d, root));
    out.frame = frame_of(d, window);
    return out;
}

}  // namespace orv
