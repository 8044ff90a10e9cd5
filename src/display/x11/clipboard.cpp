// Program-thread side of the clipboard. Reading goes over a connection of the program thread's own
// (opened on first use, with a small unmapped window that receives the selection), so the window
// thread keeps drawing and handling events however long the owner takes; the whole read is bounded
// by clipboard_read_timeout_ms and large texts arrive through the incremental (INCR) transfer.
// Setting the clipboard stores cut buffer 0 and claims the selection for the runtime's window over
// the window's connection, with the window thread parked meanwhile. Program thread only.
#include "display/clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/control_words.h"
#include "core/errors.h"
#include "core/process.h"
#include "core/timing.h"
#include "display/window_requests.h"
#include "display/x11/clipboard_state.h"

namespace orv {

clipboard_atom_set clipboard_atoms;
std::atomic<int> clipboard_atoms_exist{0};

namespace {

// Another client decides the size of the selection: a text longer than the cap is treated as
// unreadable, and neither the buffer nor a property read grows past it.
constexpr size_t max_clipboard_bytes = clipboard_max_bytes;
// The longest slice of a wait before the close request is looked at again.
constexpr int poll_slice_ms = 10;

// The program thread's reading connection and its receiving window; null until the first read.
// Program thread only.
Display* reader = nullptr;
Window reader_window = 0;
Atom incr_atom = None;
Atom uri_list_atom = None;

// A growing heap byte buffer (malloc'd, so that failure is an answer, not an exception).
struct byte_buffer {
    char* bytes = nullptr;
    size_t size = 0, capacity = 0;

    ~byte_buffer() { std::free(bytes); }
    bool append(const void* data, size_t n) {
        if (n > max_clipboard_bytes - size) return false;
        if (size + n + 1 > capacity) {
            size_t want = capacity ? capacity : 4096;
            while (want < size + n + 1) want *= 2;
            if (want > max_clipboard_bytes + 1) want = max_clipboard_bytes + 1;
            char* grown = static_cast<char*>(std::realloc(bytes, want));
            if (!grown) return false;
            bytes = grown;
            capacity = want;
        }
        if (n) std::memcpy(bytes + size, data, n);
        size += n;
        bytes[size] = 0;
        return true;
    }
    // Hands the zero-terminated bytes to the caller (an empty text is a valid answer).
    char* release() {
        if (!bytes && !append("", 0)) return nullptr;
        char* out = bytes;
        bytes = nullptr;
        size = capacity = 0;
        return out;
    }
};

void intern_atoms(Display* display) {
    if (clipboard_atoms_exist.load(std::memory_order_acquire)) return;
    clipboard_atoms.targets = XInternAtom(display, "TARGETS", False);
    clipboard_atoms.utf8_string = XInternAtom(display, "UTF8_STRING", False);
    clipboard_atoms.compound_text = XInternAtom(display, "COMPOUND_TEXT", False);
    clipboard_atoms.clipboard = XInternAtom(display, "CLIPBOARD", False);
    clipboard_atoms_exist.store(1, std::memory_order_release);
}

// Opens the reading connection to the window's X server on first use; false when it cannot.
bool open_reader() {
    if (reader) return true;
    if (!x_display.load(std::memory_order_acquire)) return false;  // no window event seen yet
    const char* name = x_display_name.load(std::memory_order_acquire);
    reader = XOpenDisplay(name);
    if (!reader) return false;
    reader_window = XCreateSimpleWindow(reader, DefaultRootWindow(reader), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(reader, reader_window, PropertyChangeMask);
    intern_atoms(reader);
    incr_atom = XInternAtom(reader, "INCR", False);
    uri_list_atom = XInternAtom(reader, "text/uri-list", False);
    return true;
}

// The program asks to end while the read waits: the read is abandoned and the thread parks.
void end_if_closing() {
    if (exit_requested.load(std::memory_order_acquire)) end_program();
}

// Waits for an event of the given type on the reading window until the deadline (monotonic ms).
bool await_event(int type, XEvent& event, int64_t deadline) {
    for (;;) {
        if (XCheckTypedWindowEvent(reader, reader_window, type, &event)) return true;
        end_if_closing();
        int64_t left = deadline - monotonic_ms();
        if (left <= 0) return false;
        pollfd fd{ConnectionNumber(reader), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(left < poll_slice_ms ? left : poll_slice_ms));
    }
}

// Takes the whole property off the reading window (it is deleted once read). Returns false when it
// cannot be read or would take the text past the cap; type and the appended byte count tell what it
// held.
bool take_property(Atom& type, byte_buffer& out, size_t& added) {
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    added = 0;
    // The length is counted in 32-bit units: this asks for the room left under the cap and one unit
    // more, so that a property that does not fit shows as bytes remaining, without being fetched.
    const size_t room = max_clipboard_bytes - out.size;
    if (XGetWindowProperty(reader, reader_window, clipboard_atoms.clipboard, 0,
                           static_cast<long>(room / 4 + 1), True, AnyPropertyType, &type, &format,
                           &items, &remaining, &data) != Success) {
        return false;
    }
    bool ok = remaining == 0;
    if (ok && data && type != incr_atom) {
        size_t bytes = items * static_cast<size_t>(format == 32 ? sizeof(long) : format / 8);
        ok = out.append(data, bytes);
        added = bytes;
    }
    if (data) XFree(data);
    return ok;
}

// The rest of an incremental transfer: the owner writes one piece after another into the property,
// each after the previous one was deleted; an empty piece ends it.
char* read_incremental(byte_buffer& text, int64_t deadline) {
    for (;;) {
        XEvent event;
        if (!await_event(PropertyNotify, event, deadline)) return nullptr;
        if (event.xproperty.atom != clipboard_atoms.clipboard ||
            event.xproperty.state != PropertyNewValue)
            continue;
        Atom type = None;
        size_t added = 0;
        if (!take_property(type, text, added)) return nullptr;
        // The notice of the owner's first (INCR) property can come after it was taken: a property
        // that is gone again is no piece. A piece of no bytes ends the transfer.
        if (type != None && added == 0) return text.release();
    }
}

// Reads the converted selection from the reading window; null when it cannot. `refused` tells
// that the owner answered without converting (it does not offer the target).
char* read_conversion(int64_t deadline, bool& refused) {
    XEvent event;
    refused = false;
    if (!await_event(SelectionNotify, event, deadline)) return nullptr;
    refused = event.xselection.property != clipboard_atoms.clipboard;
    if (refused) return nullptr;
    byte_buffer text;
    Atom type = None;
    size_t added = 0;
    if (!take_property(type, text, added)) return nullptr;
    if (type == incr_atom) return read_incremental(text, deadline);
    if (type == None || added == 0) return nullptr;  // no property, or an empty selection
    return text.release();
}

char* cut_buffer_text(Display* display) {
    int length = 0;
    char* bytes = XFetchBytes(display, &length);
    if (!bytes) return nullptr;
    byte_buffer text;
    bool ok = text.append(bytes, static_cast<size_t>(length));
    XFree(bytes);
    return ok ? text.release() : nullptr;
}

// Asks the owner for the selection as `target` and reads the answer; null when there is none.
char* read_as(Atom target, int64_t deadline, bool& refused) {
    // Leftovers of an abandoned read must not be taken for this one's answer.
    XDeleteProperty(reader, reader_window, clipboard_atoms.clipboard);
    XEvent stale;
    while (XCheckWindowEvent(reader, reader_window, PropertyChangeMask, &stale)) {
    }
    while (XCheckTypedWindowEvent(reader, reader_window, SelectionNotify, &stale)) {
    }
    XConvertSelection(reader, clipboard_atoms.clipboard, target, clipboard_atoms.clipboard,
                      reader_window, CurrentTime);
    XFlush(reader);
    return read_conversion(deadline, refused);
}

// One read of the clipboard text: a heap buffer owned by the caller, or null for no text.
char* clipboard_fetch() {
    int64_t deadline = monotonic_ms() + clipboard_read_timeout_ms;
    if (!open_reader()) return nullptr;
    Window owner = XGetSelectionOwner(reader, clipboard_atoms.clipboard);
    if (owner == None) return nullptr;
    if (owner == x_window.load(std::memory_order_acquire)) return cut_buffer_text(reader);
    bool refused = false;
    char* text = read_as(clipboard_atoms.utf8_string, deadline, refused);
    // A file manager that copied files may offer them only as a URI list.
    if (!text && refused) text = read_as(uri_list_atom, deadline, refused);
    return text;
}

// The largest property one request can carry on the window's connection, in bytes.
size_t largest_property(Display* display) {
    long units = XExtendedMaxRequestSize(display);
    if (units == 0) units = XMaxRequestSize(display);
    constexpr long request_header_units = 8;  // ChangeProperty with the BIG-REQUESTS length word
    return units > request_header_units ? static_cast<size_t>(units - request_header_units) * 4 : 0;
}

}  // namespace

bool park_window_thread() {
    window_park_request.store(1, std::memory_order_release);
    wake_window_thread();
    for (;;) {
        if (window_parked.load(std::memory_order_acquire) == 1) return true;
        if (exit_requested.load(std::memory_order_acquire)) {
            // Withdraw the request; when the window thread has taken it already, its
            // acknowledgement is on the way and the park goes ahead.
            if (window_park_request.exchange(0, std::memory_order_acq_rel) == 1) return false;
            while (window_parked.load(std::memory_order_acquire) != 1) sleep_ms(1);
            return true;
        }
        sleep_ms(1);
    }
}

void release_window_thread() {
    window_parked.store(0, std::memory_order_release);
}

rt_string* clipboard_text() {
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
    if (!park_window_thread()) {
        end_if_closing();
        return;
    }
    // The atoms come from the window's own connection: setting does not depend on the reading
    // connection, which may be refused.
    intern_atoms(display);
    // Cut buffer 0 and every answer to other clients travel in single requests: a text that no
    // request can carry is refused instead of ending the process with the server's length error.
    if (static_cast<size_t>(text->length) > largest_property(display)) {
        release_window_thread();
        signal_error(clipboard_text_too_long);
        return;
    }
    XStoreBytes(display, reinterpret_cast<const char*>(text->data), text->length);
    XSetSelectionOwner(display, clipboard_atoms.clipboard, window, CurrentTime);
    // A round trip, not a flush: the server orders requests of one connection only, and the next
    // read goes over the reading connection; it must find the new owner and cut buffer in place.
    // Events the round trip takes in wait in Xlib's queue, where the window thread looks first.
    XSync(display, False);
    release_window_thread();
}

}  // namespace orv
