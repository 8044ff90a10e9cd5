// Program-thread side of the clipboard: reads the CLIPBOARD selection (or, when the runtime owns
// it, cut buffer 0) over the window's own X connection, with the window thread parked meanwhile
// so that freeglut never uses the connection at the same time. Program thread only.
#include "display/clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>

#include "core/timing.h"
#include "display/window_requests.h"
#include "display/x11/clipboard_state.h"

namespace orv {

clipboard_atom_set clipboard_atoms;
std::atomic<int> clipboard_atoms_exist{0};

namespace {

constexpr int max_notify_polls = 10000;
// Another client decides the size of the selection. A runtime string holds fewer than 2^31 bytes
// (less the pool's slack), so a longer text is treated as unreadable instead of being fetched.
constexpr unsigned long max_clipboard_bytes = 0x7FFFFF00;

// A zero-terminated heap copy of n bytes.
char* duplicate(const void* bytes, size_t n) {
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (!copy) return nullptr;
    if (n) std::memcpy(copy, bytes, n);
    copy[n] = 0;
    return copy;
}

// Interns the four atoms once (the window thread parked).
void ensure_atoms(Display* display) {
    if (clipboard_atoms_exist.load(std::memory_order_acquire)) return;
    park_window_thread();
    clipboard_atoms.targets = XInternAtom(display, "TARGETS", False);
    clipboard_atoms.utf8_string = XInternAtom(display, "UTF8_STRING", False);
    clipboard_atoms.compound_text = XInternAtom(display, "COMPOUND_TEXT", False);
    clipboard_atoms.clipboard = XInternAtom(display, "CLIPBOARD", False);
    clipboard_atoms_exist.store(1, std::memory_order_release);
    release_window_thread();
}

char* cut_buffer_text(Display* display) {
    int length = 0;
    char* bytes = XFetchBytes(display, &length);
    if (!bytes) return nullptr;
    char* text = duplicate(bytes, static_cast<size_t>(length));
    XFree(bytes);
    return text;
}

// Reads the converted selection from the window's property; null when it is empty or unreadable.
char* read_selection_property(Display* display, Window window) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    Atom property = clipboard_atoms.clipboard;
    if (XGetWindowProperty(display, window, property, 0, 0, False, AnyPropertyType, &type, &format,
                           &items, &remaining, &data) != Success) {
        return nullptr;
    }
    if (data) XFree(data);
    if (remaining == 0 || remaining > max_clipboard_bytes) return nullptr;
    data = nullptr;
    // The length is counted in 32-bit units, so asking for the byte count covers every byte.
    if (XGetWindowProperty(display, window, property, 0, static_cast<long>(remaining), False,
                           AnyPropertyType, &type, &format, &items, &remaining, &data) != Success ||
        !data) {
        return nullptr;
    }
    size_t bytes = items * static_cast<size_t>(format == 32 ? sizeof(long) : format / 8);
    char* text = duplicate(data, bytes);
    XFree(data);
    XDeleteProperty(display, window, property);
    return text;
}

// Waits for the owner's answer to the conversion request; the window thread is parked.
char* await_conversion(Display* display, Window window) {
    for (int poll = 0; poll < max_notify_polls; ++poll) {
        XEvent event;
        if (!XCheckTypedWindowEvent(display, window, SelectionNotify, &event)) {
            sleep_ms(1);
            continue;
        }
        if (event.xselection.property != clipboard_atoms.clipboard) return nullptr;  // refused
        return read_selection_property(display, window);
    }
    return nullptr;
}

// One fetch of the clipboard text: a heap buffer owned by the caller, or null for no text.
char* clipboard_fetch() {
    Display* display = x_display.load(std::memory_order_acquire);
    if (!display) return nullptr;
    Window window = x_window.load(std::memory_order_acquire);
    ensure_atoms(display);
    park_window_thread();
    char* text = nullptr;
    Window owner = XGetSelectionOwner(display, clipboard_atoms.clipboard);
    if (owner == window) {
        text = cut_buffer_text(display);
    } else if (owner != None) {
        XConvertSelection(display, clipboard_atoms.clipboard, clipboard_atoms.utf8_string,
                          clipboard_atoms.clipboard, window, CurrentTime);
        XFlush(display);
        text = await_conversion(display, window);
    }
    release_window_thread();
    return text;
}

}  // namespace

void park_window_thread() {
    window_park_request.store(1, std::memory_order_release);
    while (window_parked.load(std::memory_order_acquire) != 1) sleep_ms(1);
}

void release_window_thread() {
    window_parked.store(0, std::memory_order_release);
}

rt_string* clipboard_text() {
    // The first fetch's text is discarded: only the second one is returned.
    std::free(clipboard_fetch());
    char* text = clipboard_fetch();
    if (!text) return str_new_temp(0);
    size_t n = std::strlen(text);
    if (n > max_clipboard_bytes) n = 0;
    rt_string* s = str_new_temp(static_cast<uint32_t>(n));
    if (n) std::memcpy(s->data, text, n);
    std::free(text);
    return s;
}

void set_clipboard_text(const rt_string* text) {
    Display* display = x_display.load(std::memory_order_acquire);
    if (!display || !text) return;
    Window window = x_window.load(std::memory_order_acquire);
    ensure_atoms(display);
    park_window_thread();
    XStoreBytes(display, reinterpret_cast<const char*>(text->data), text->length);
    XSetSelectionOwner(display, clipboard_atoms.clipboard, window, CurrentTime);
    XFlush(display);
    release_window_thread();
}

}  // namespace orv
