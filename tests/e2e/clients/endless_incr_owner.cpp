// Test client, a plain Xlib program: owns the CLIPBOARD selection and answers every request for
// text with an incremental (INCR) transfer that never ends. Each time the requestor deletes the
// property it writes the next piece of 128 KiB (no line feed, never an empty piece). Runs until it
// loses the selection or is killed; the status is 1 when it could not take the selection.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <vector>

namespace {

struct transfer {
    Window requestor;
    Atom property, type;
};

// A requestor may go away in the middle of a transfer: its errors are no reason to stop.
int ignore_errors(Display*, XErrorEvent*) {
    return 0;
}

constexpr size_t piece_bytes = 128 << 10;

}  // namespace

int main() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return 1;
    XSetErrorHandler(ignore_errors);
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    const Atom incr = XInternAtom(d, "INCR", False);
    const Atom targets = XInternAtom(d, "TARGETS", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    XSetSelectionOwner(d, clipboard, w, CurrentTime);
    if (XGetSelectionOwner(d, clipboard) != w) return 1;
    const std::vector<unsigned char> piece(piece_bytes, 'x');
    std::vector<transfer> transfers;
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == SelectionClear) return 0;
        if (e.type == PropertyNotify && e.xproperty.state == PropertyDelete) {
            for (const transfer& t : transfers) {
                if (t.requestor != e.xproperty.window || t.property != e.xproperty.atom) continue;
                XChangeProperty(d, t.requestor, t.property, t.type, 8, PropModeReplace,
                                piece.data(), int(piece.size()));
                XFlush(d);
            }
            continue;
        }
        if (e.type != SelectionRequest) continue;
        const XSelectionRequestEvent& r = e.xselectionrequest;
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.requestor = r.requestor;
        reply.selection = r.selection;
        reply.target = r.target;
        reply.time = r.time;
        reply.property = r.property;
        if (r.target == targets) {
            const Atom offered[] = {utf8, XA_STRING};
            XChangeProperty(d, r.requestor, r.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered), 2);
        } else if (r.target == utf8 || r.target == XA_STRING) {
            // The size hint of a transfer that has none to give.
            const long hint = 1L << 30;
            XSelectInput(d, r.requestor, PropertyChangeMask);
            XChangeProperty(d, r.requestor, r.property, incr, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&hint), 1);
            bool known = false;
            for (const transfer& t : transfers) {
                known = known || (t.requestor == r.requestor && t.property == r.property);
            }
            if (!known) transfers.push_back({r.requestor, r.property, r.target});
        } else {
            reply.property = None;
        }
        XSendEvent(d, r.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
        XFlush(d);
    }
}
