// Detectable auto-repeat for the window's X connection: without it the server reports a held key
// as a release and a press for every repeat, and the key would flicker in the held-key list.
// Window thread only.
#include <X11/XKBlib.h>

#include "display/x11/window_x11.h"

namespace orv {

bool enable_detectable_auto_repeat(Display* display) {
    if (!display) return false;
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display, True, &supported);
    return supported == True;
}

}  // namespace orv
