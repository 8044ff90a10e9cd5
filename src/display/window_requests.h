// Window requests: how the program, frame and timer threads reach the window thread. Requests are
// queued under window_requests_lock and run by the window thread's idle callback; a waited request
// carries a completion that the window thread signals. No freeglut header is needed to use this
// file.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "display/desktop_area.h"

namespace orv {

// freeglut state ids used with window_get (same numbers as freeglut's GLUT_* constants).
inline constexpr int32_t glut_window_x = 100;
inline constexpr int32_t glut_window_y = 101;
inline constexpr int32_t glut_window_width = 102;
inline constexpr int32_t glut_window_height = 103;
inline constexpr int32_t glut_screen_width = 200;
inline constexpr int32_t glut_screen_height = 201;
inline constexpr int32_t glut_display_mode_possible = 400;
inline constexpr int32_t glut_window_border_width = 506;
inline constexpr int32_t glut_window_header_height = 507;

// A one-shot wait object: one thread signals, any number wait. Waiting on a signalled one returns
// at once. The mutex and condition live on the heap between completion_init and completion_free.
struct completion {
    int32_t done = 0;  // guarded by *mutex
    std::mutex* mutex = nullptr;
    std::condition_variable* cond = nullptr;
};
void completion_init(completion& c);
void completion_wait(completion& c);
void completion_signal(completion& c);
void completion_free(completion& c);
// Heap completion, initialised; completion_delete frees both the objects and the record.
completion* completion_new();
void completion_delete(completion* c);

// Base of every window request. finished == nullptr: fire-and-forget, the window thread deletes
// the request after execute. Otherwise the requester owns it and waits; the window thread signals
// *finished after execute. The destructor of a waited request waits for that signal and then frees
// the completion, so destroying it never races the window thread.
class glut_message {
   public:
    glut_message() = default;
    explicit glut_message(completion* f) : finished(f) {}
    glut_message(const glut_message&) = delete;
    glut_message& operator=(const glut_message&) = delete;
    virtual ~glut_message();
    virtual void execute() = 0;  // window thread only

    completion* finished = nullptr;
};

class glut_message_set_cursor : public glut_message {
   public:
    explicit glut_message_set_cursor(int32_t s) : style(s) {}
    void execute() override;
    int32_t style;  // a freeglut cursor id
};

class glut_message_warp_pointer : public glut_message {
   public:
    glut_message_warp_pointer(int32_t px, int32_t py) : x(px), y(py) {}
    void execute() override;
    int32_t x, y;  // window pixels
};

class glut_message_get : public glut_message {
   public:
    glut_message_get(int32_t w, completion* f) : glut_message(f), what(w) {}
    void execute() override;
    int32_t what;
    int32_t result = 0;  // written by the window thread before *finished is signalled
};

class glut_message_iconify_window : public glut_message {
   public:
    void execute() override;
};

class glut_message_position_window : public glut_message {
   public:
    glut_message_position_window(int32_t px, int32_t py) : x(px), y(py) {}
    void execute() override;
    int32_t x, y;  // screen pixels
};

class glut_message_show_window : public glut_message {
   public:
    void execute() override;
};

class glut_message_hide_window : public glut_message {
   public:
    void execute() override;
};

class glut_message_set_window_title : public glut_message {
   public:
    explicit glut_message_set_window_title(const char* text);  // duplicates text (null = "")
    ~glut_message_set_window_title() override;
    void execute() override;
    char* title;  // owned copy
};

// The desktop around the pointer (the monitor, its part of the work area, the window's frame).
class glut_message_get_desktop_area : public glut_message {
   public:
    explicit glut_message_get_desktop_area(completion* f) : glut_message(f) {}
    void execute() override;
    desktop_area result;  // written by the window thread before *finished is signalled
};

class glut_message_exit_program : public glut_message {
   public:
    glut_message_exit_program(int32_t s, completion* f) : glut_message(f), status(s) {}
    void execute() override;  // ends the process with exit(status)
    int32_t status;
};

// --- Shared window state -------------------------------------------------------------------------

// Written only by the window thread (release), read by every thread (acquire).
extern std::atomic<bool> window_created;
// Set before start-up for a program that starts without a visible window; switched by the
// show/hide operations (program thread); read by the frame producer and open_window_at_start.
extern std::atomic<int32_t> start_hidden;
// Park handshake: the clipboard side (program thread) sets window_park_request and later clears
// window_parked; the window thread (idle callback) sets window_parked and clears the request.
extern std::atomic<int32_t> window_park_request;
extern std::atomic<int32_t> window_parked;
// Last title given to set_window_title (heap, NUL-terminated) or null. Written by the program
// thread (set_window_title swaps in a new copy and frees the old one), read by open_window.
extern std::atomic<char*> window_title_copy;
// 1 when "GL_EXT_framebuffer_object" is available: written once by open_window, read by the
// renderer and by the blit queue (program thread), which refuses blits into hardware images
// without it.
extern std::atomic<int32_t> framebuffer_objects_available;

// --- Operations ---------------------------------------------------------------------------------

// Window thread only: freeglut initialisation, window creation, callback registration.
void open_window(int argc, char** argv);
// Main thread before the program thread starts: opens the window unless start_hidden is set.
void open_window_at_start(int argc, char** argv);
// Last call of main: starts the frame thread, opens a deferred window when asked, runs freeglut.
// Returns only when the frame thread could not be started: without it nothing would answer the
// window or end the process, so main ends it as it does when the other runtime threads fail.
void run_window_loop(int argc, char** argv);
// Any non-window thread: returns when the window exists (opens a deferred window).
void ensure_window();

// Any thread: the window thread, resting until it has work, looks for it now (a request, a frame,
// a park request, a changed window setting). Requests and frames wake it themselves.
void wake_window_thread();

// Any thread. Takes ownership of fire-and-forget requests. Without a window the request is not
// run: a waited one is signalled at once (the waiter reads its initial values), others are deleted.
void post_window_request(glut_message* message);
// Window thread only (idle callback): refreshes the window cache and runs every queued request.
// Returns how many requests ran.
int32_t process_window_requests();
// Any thread: freeglut's glutGet(what), answered by the window thread (0 without a window);
// window x/y and border sizes come from the cache copied at the last idle callback.
int32_t window_get(int32_t what);
// Any thread: the desktop around the pointer, answered by the window thread (all zero without a
// window).
desktop_area window_desktop_area();
// Any thread; never returns. With a window the window thread runs exit(code).
[[noreturn]] void exit_process(int32_t code);

// Constructor-and-post calls (fire-and-forget), any thread.
void post_set_cursor(int32_t style);
void post_warp_pointer(int32_t x, int32_t y);
void post_iconify_window();
void post_position_window(int32_t x, int32_t y);
void post_show_window();
void post_hide_window();
void post_set_window_title(const char* text);

}  // namespace orv
