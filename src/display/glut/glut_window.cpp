// The window thread: freeglut initialisation and window creation, callback registration, the idle
// callback that drains window requests and paces redraws, the requests' freeglut calls, and the
// deferred start. Everything here runs on the window thread (the process's main thread).
// GLEW must come before any other OpenGL header.
// clang-format off
#include <GL/glew.h>
#include <GL/freeglut.h>
// clang-format on

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "core/control_words.h"
#include "core/dialogs/dialogs.h"
#include "core/process.h"
#include "core/timing.h"
#include "core/wake_event.h"
#include "display/display_frames.h"
#include "display/gl/renderer.h"
#include "display/picture_rect.h"
#include "display/window_internal.h"
#include "display/window_requests.h"
#include "display/x11/desktop_x11.h"
#include "display/x11/event_filter.h"
#include "display/x11/window_x11.h"
#include "graphics/display_sync.h"
#include "input/keyboard.h"
#include "input/mouse.h"

namespace orv {

namespace {

// Window thread only: set while glutInit runs (a freeglut error then is fatal: no display),
// and once freeglut's main loop has ended because the window is gone.
bool initialising = false;
bool window_gone = false;
// Display callbacks counted when the idle callback last posted a redisplay. freeglut skips the
// display callback of a window that is not visible; posting again before it ran would spin.
int64_t callbacks_at_last_post = -1;
// Display callbacks counted at the end of the last idle pass.
int64_t callbacks_seen = -1;

void ignore_warning(const char*, va_list) {}

// In an ASan build: exit unloads the GL driver before the leak checker's own pass at the very end,
// and the driver's buffers (the frame texture among them) then look unreachable. A handler
// registered once the driver is loaded runs before that unload, so the leaks are checked while the
// driver still holds its memory; the checker's own pass then stays quiet.
void check_leaks_before_driver_unload() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
}

// Window thread: the program's name for start-up messages (argv[0] as given to open_window).
const char* program_name = "orvenna";

// freeglut errors are swallowed; during glutInit they mean there is no usable display or a
// malformed X option, and freeglut would go on with a null connection, so the process ends as for
// an impossible mode, after saying why in one line.
void on_glut_error(const char* format, va_list args) {
    if (!initialising) return;
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    for (char* c = text; *c; ++c)
        if (*c == '\n' || *c == '\r') *c = ' ';
    std::fprintf(stderr, "%s: %s\n", program_name, text);
    terminate_process(1);
}

// freeglut creates an -iconic window unmapped and then waits for it to be mapped, which never
// happens: the option is taken out of the arguments and the window iconified once it exists.
// Returns whether it was given; argc shrinks accordingly.
bool take_iconic_option(int& argc, char** argv) {
    bool found = false;
    int kept = 0;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strcmp(argv[i], "-iconic") == 0) {
            found = true;
            continue;
        }
        argv[kept++] = argv[i];
    }
    for (int i = kept; i < argc; ++i) argv[i] = nullptr;
    argc = kept;
    return found;
}

// Asks freeglut (which asks the X server, a round trip each) only when the window may have moved
// or changed its frame since the last reading; otherwise the cache already holds the answers.
void read_window_cache(int32_t out[4]) {
    if (!window_geometry_changed.exchange(0, std::memory_order_acq_rel)) return;
    out[0] = glutGet(GLUT_WINDOW_X);
    out[1] = glutGet(GLUT_WINDOW_Y);
    out[2] = glutGet(GLUT_WINDOW_BORDER_WIDTH);
    out[3] = glutGet(GLUT_WINDOW_HEADER_HEIGHT);
}

// Once the idle callback has served the kept X events and the window requests, a pending park
// request parks the window thread until released.
// The request is taken with an exchange, before the acknowledgement: a parker giving up (the
// process is ending) withdraws its request with an exchange too, so exactly one side wins it; and
// once the parker sees window_parked it may finish and park again at once, which clearing the
// request afterwards could erase.
void serve_park_request() {
    if (window_park_request.load(std::memory_order_acquire) == 0 ||
        window_park_request.exchange(0, std::memory_order_acq_rel) == 0)
        return;
    window_parked.store(1, std::memory_order_release);
    while (window_parked.load(std::memory_order_acquire)) sleep_ms(1);
    service_x11_events();
}

// Window thread only: when the window opened (monotonic ms), and whether its icon is set.
int64_t window_opened_ms = 0;
bool icon_set = false;

// The icon waits until the window has settled at its size and the program presents its own
// frames (the viewer's growth has ended), or two seconds after the window opened for any other
// program: a window manager redraws the icon at every step of the growth.
void offer_window_icon() {
    if (icon_set) return;
    const bool program_presents =
        auto_display.load(std::memory_order_acquire) == auto_display_mode::off;
    if (!(window_has_settled() && program_presents) && monotonic_ms() - window_opened_ms < 2000)
        return;
    icon_set = true;
    set_window_icon();
}

// Runs whenever freeglut has handled every queued X event and drawn what was posted. Instead of
// sleeping a fixed time it rests until there is something to do: an X event (input, expose,
// reshape), or a wake-up from another thread (a frame, a request, a park request).
void idle_callback() {
    window_thread_wake.clear();  // work announced from here on ends the rest below at once
    service_x11_events();
    int32_t requests_ran = process_window_requests();
    serve_park_request();
    // A close noticed here (the window manager's close message, the close chord) is carried out
    // by the frame thread, which may be resting.
    if (orderly_exit_due()) frame_thread_wake.signal();
    offer_window_icon();
    take_texture_release();
    int64_t callbacks = renderer_stats.callbacks.load(std::memory_order_relaxed);
    if (callbacks != callbacks_at_last_post && render_due()) {
        callbacks_at_last_post = callbacks;
        glutPostRedisplay();  // freeglut calls the display callback on its next pass
        return;
    }
    // Window changes asked for by the requests or by the last render (size, position, full screen)
    // are carried out by freeglut on its next pass, which must come before the rest.
    bool freeglut_work = requests_ran > 0 || callbacks != callbacks_seen;
    callbacks_seen = callbacks;
    if (freeglut_work) return;
    // A redisplay posted and not drawn yet means a window that is not visible: it rests until an
    // event (a map, an expose) instead of waiting for a present that cannot be drawn.
    const bool redisplay_skipped = callbacks == callbacks_at_last_post;
    wait_for_x_event_or(window_thread_wake.fd(), redisplay_skipped ? -1 : render_wait_ms());
}

// The close button: bit 0 of window_close_request. The X event filter normally takes the close
// message before freeglut sees it; this catches a window destroyed any other way.
void close_callback() {
    window_close_request.fetch_or(1, std::memory_order_acq_rel);
}

// Each key callback passes on the X keycode of the event it reports, so that a release releases
// what the same physical key's press added.
void key_down_callback(unsigned char key, int, int) {
    keyboard_down(key, glutGetModifiers(), reported_key_keycode(true, false, key));
}
void key_up_callback(unsigned char key, int, int) {
    keyboard_up(key, glutGetModifiers(), reported_key_keycode(false, false, key));
}
void special_down_callback(int key, int, int) {
    special_down(key, glutGetModifiers(), reported_key_keycode(true, true, key));
}
void special_up_callback(int key, int, int) {
    special_up(key, glutGetModifiers(), reported_key_keycode(false, true, key));
}

void register_callbacks() {
    glutDisplayFunc(display_callback);
    glutIdleFunc(idle_callback);
    glutKeyboardFunc(key_down_callback);
    glutKeyboardUpFunc(key_up_callback);
    glutSpecialFunc(special_down_callback);
    glutSpecialUpFunc(special_up_callback);
    glutMouseFunc(mouse_button_event);
    glutMotionFunc(mouse_motion_event);
    glutPassiveMotionFunc(mouse_motion_event);
    glutReshapeFunc(reshape_callback);
    glutMouseWheelFunc(mouse_wheel_event);
    glutCloseFunc(close_callback);
}

void frame_thread_entry(void*) {
    frame_thread_main();
}

bool alt_enter_cycle() {
    advance_fullscreen_cycle();
    return true;
}

// Hooks the display side installs into the layers below it, before other threads start.
void register_display_hooks() {
    register_renderer_hooks();
    alt_enter_handler = alt_enter_cycle;
    exit_process_hook.store(exit_process, std::memory_order_release);
}

// Mesa's software rasterizer shares each frame out in tiles among its threads, one per core by
// default. The program and window threads run beside them, and a frame is done only when its last
// tile is: with twice as many raster threads the pieces are smaller, so one thread that loses its
// core holds the frame up for less. Runs at start-up, before the runtime starts its other threads
// (setenv must not race a getenv) and so before any OpenGL context, also when the window opens
// later; a value the user set is kept, and other drivers ignore the variable.
void share_out_software_raster_work() {
    long cores = sysconf(_SC_NPROCESSORS_ONLN);
    if (cores < 1) return;
    long threads = cores * 2 < 16 ? cores * 2 : 16;
    setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 0);
}

}  // namespace

void open_window(int argc, char** argv) {
    mark_window_thread();
    if (argc > 0 && argv[0]) {
        const char* slash = std::strrchr(argv[0], '/');
        program_name = slash ? slash + 1 : argv[0];
    }
    bool iconic = take_iconic_option(argc, argv);
    glutInitWarningFunc(ignore_warning);
    glutInitErrorFunc(on_glut_error);
    initialising = true;
    glutInit(&argc, argv);
    initialising = false;
    // No depth buffer: nothing here draws with the depth test, and a software renderer would
    // otherwise allocate and clear one of the window's size at every resize and keep it.
    glutInitDisplayMode(GLUT_DOUBLE);
    glutInitWindowSize(640, 400);
    if (glutGet(GLUT_DISPLAY_MODE_POSSIBLE) == 0) terminate_process(1);
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
    const char* title = window_title_copy.load(std::memory_order_acquire);
    glutCreateWindow(title ? title : "Untitled");
    glutSetIconTitle(title ? title : "Untitled");
    set_window_identity();
    set_window_icon_name(title ? title : "Untitled");
    if (iconic) glutIconifyWindow();
    std::atexit(check_leaks_before_driver_unload);
    GLenum glew = glewInit();
    if (glew != GLEW_OK) show_alert("%s", reinterpret_cast<const char*>(glewGetErrorString(glew)));
    if (glewIsSupported("GL_EXT_framebuffer_object"))
        framebuffer_objects_available.store(1, std::memory_order_release);
    register_callbacks();
    window_opened_ms = monotonic_ms();
    x11_window_opened();
    install_x11_event_filter();
    set_window_cache_reader(read_window_cache);
}

void open_window_at_start(int argc, char** argv) {
    register_display_hooks();
    share_out_software_raster_work();
    completion_init(window_open_request);
    if (start_hidden.load(std::memory_order_acquire)) return;
    open_window(argc, argv);
    window_created.store(true, std::memory_order_release);
}

void run_window_loop(int argc, char** argv) {
    if (!start_thread(frame_thread_entry, nullptr)) return;
    if (!window_created.load(std::memory_order_acquire)) {
        completion_wait(window_open_request);
        open_window(argc, argv);
        window_created.store(true, std::memory_order_release);
        if (completion* reply = window_open_reply.load(std::memory_order_acquire))
            completion_signal(*reply);
    }
    glutMainLoop();
    // freeglut's loop ends only when its window is gone; keep answering requests (the orderly
    // exit's exit request among them) without touching freeglut again.
    window_gone = true;
    set_window_cache_reader(nullptr);
    for (;;) {
        process_window_requests();
        sleep_ms(16);
    }
}

// ---- Request bodies (window thread, inside process_window_requests) -----------------------------

void glut_message_set_cursor::execute() {
    if (!window_gone) glutSetCursor(style);
}
void glut_message_warp_pointer::execute() {
    if (!window_gone) glutWarpPointer(x, y);
}
void glut_message_get::execute() {
    result = window_gone ? 0 : glutGet(static_cast<GLenum>(what));
}
void glut_message_iconify_window::execute() {
    if (!window_gone) glutIconifyWindow();
}
void glut_message_position_window::execute() {
    if (!window_gone) glutPositionWindow(x, y);
}
void glut_message_show_window::execute() {
    if (!window_gone) glutShowWindow();
}
void glut_message_hide_window::execute() {
    if (!window_gone) glutHideWindow();
}
void glut_message_set_window_title::execute() {
    if (window_gone) return;
    glutSetWindowTitle(title);
    glutSetIconTitle(title);
    set_window_icon_name(title);
}
void glut_message_get_desktop_area::execute() {
    result = window_gone ? desktop_area{} : read_desktop_area();
}
void glut_message_exit_program::execute() {
    end_process(status, process_end::orderly);
}

}  // namespace orv
