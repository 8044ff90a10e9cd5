// The names task bars and desktops know the window by: its class (to match the desktop entry and
// its rules), the machine and process it belongs to, its icon, and an icon name that follows the
// title. Window thread only.
#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <limits.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "display/x11/desktop_x11.h"
#include "display/x11/window_icon.h"

namespace orv {

namespace {

// The class the desktop entry names in StartupWMClass.
char class_instance[] = "orvenna";
char class_name[] = "Orvenna";

void set_cardinals(Display* d, Window w, const char* name, const std::vector<long>& values) {
    XChangeProperty(d, w, XInternAtom(d, name, False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values.data()),
                    static_cast<int>(values.size()));
}

void set_client_machine(Display* d, Window w) {
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof host - 1) != 0) return;
    char* list[] = {host};
    XTextProperty text{};
    if (!XStringListToTextProperty(list, 1, &text)) return;
    XSetWMClientMachine(d, w, &text);
    XFree(text.value);
}

}  // namespace

void set_window_identity() {
    Display* d = glXGetCurrentDisplay();
    Window w = static_cast<Window>(glXGetCurrentDrawable());
    if (!d || !w) return;
    XClassHint hint{class_instance, class_name};
    XSetClassHint(d, w, &hint);
    set_client_machine(d, w);
    set_cardinals(d, w, "_NET_WM_PID", {static_cast<long>(getpid())});
    XFlush(d);
}

void set_window_icon() {
    static bool set = false;  // window thread only
    Display* d = glXGetCurrentDisplay();
    Window w = static_cast<Window>(glXGetCurrentDrawable());
    if (set || !d || !w) return;
    set = true;
    // Xlib passes format-32 data as longs, whatever their width.
    set_cardinals(d, w, "_NET_WM_ICON",
                  std::vector<long>(window_icon_cards, window_icon_cards + window_icon_card_count));
    XFlush(d);
}

void set_window_icon_name(const char* title) {
    Display* d = glXGetCurrentDisplay();
    Window w = static_cast<Window>(glXGetCurrentDrawable());
    if (!d || !w || !title) return;
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_ICON_NAME", False),
                    XInternAtom(d, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title),
                    static_cast<int>(std::strlen(title)));
}

}  // namespace orv
