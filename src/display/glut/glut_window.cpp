// The window thread: freeglut initialisation and window creation, callback registration, the idle
// callback that drains window requests and paces redraws, the requests' freeglut calls, and the
// deferred start. Everything here runs on the window thread (the process's main thread).
// GLEW must come before any other OpenGL header.
// clang-format off
#include <GL/glew.h>
#include <GL/freeglut.h>
// clang-format on

#include <cstdarg>
#include <cstdlib>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "core/control_words.h"
#include "core/dialogs/dialogs.h"
#include "core/process.h"
#include "core/timing.h"
#include "display/display_frames.h"
#include "display/gl/renderer.h"
#include "display/window_internal.h"
#include "display/window_requests.h"
#include "display/picture_rect.h"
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

// freeglut errors are swallowed; during glutInit they mean there is no usable display, and
// freeglut would go on with a null connection, so the process ends as for an impossible mode.
void on_glut_error(const char*, va_list) {
    if (initialising) terminate_process(1);
}

void read_window_cache(int32_t out[4]) {
    out[0] = glutGet(GLUT_WINDOW_X);
    out[1] = glutGet(GLUT_WINDOW_Y);
    out[2] = glutGet(GLUT_WINDOW_BORDER_WIDTH);
    out[3] = glutGet(GLUT_WINDOW_HEADER_HEIGHT);
}

void idle_callback() {
    service_x11_events();
    process_window_requests();
    if (window_park_request.load(std::memory_order_acquire)) {
        // The request is cleared before the acknowledgement: once the parker sees window_parked it
        // may finish and park again at once, and clearing afterwards could erase that new request
        // and leave the parker waiting for ever.
        window_park_request.store(0, std::memory_order_release);
        window_parked.store(1, std::memory_order_release);
        while (window_parked.load(std::memory_order_acquire)) sleep_ms(1);
        service_x11_events();
    }
    glutPostRedisplay();
    int32_t ms = static_cast<int32_t>(1000.0 / redisplay_rate.load(std::memory_order_acquire));
    sleep_ms(static_cast<uint32_t>(ms < 1 ? 1 : ms));
}

// The close button: bit 0 of window_close_request. The X event filter normally takes the close
// message before freeglut sees it; this catches a window destroyed any other way.
void close_callback() {
    window_close_request.fetch_or(1, std::memory_order_acq_rel);
}

void key_down_callback(unsigned char key, int, int) {
    keyboard_down(key, glutGetModifiers());
}
void key_up_callback(unsigned char key, int, int) {
    keyboard_up(key, glutGetModifiers());
}
void special_down_callback(int key, int, int) {
    special_down(key, glutGetModifiers());
}
void special_up_callback(int key, int, int) {
    special_up(key, glutGetModifiers());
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

bool frames_are_automatic() {
    return auto_display.load(std::memory_order_acquire) != 0;
}

// Hooks the display side installs into the layers below it, before other threads start.
void register_display_hooks() {
    register_renderer_hooks();
    register_automatic_frames_query(frames_are_automatic);
    alt_enter_handler = alt_enter_cycle;
    exit_process_hook.store(exit_process, std::memory_order_release);
}

}  // namespace

void open_window(int argc, char** argv) {
    mark_window_thread();
    glutInitWarningFunc(ignore_warning);
    glutInitErrorFunc(on_glut_error);
    initialising = true;
    glutInit(&argc, argv);
    initialising = false;
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(640, 400);
    if (glutGet(GLUT_DISPLAY_MODE_POSSIBLE) == 0) terminate_process(1);
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
    const char* title = window_title_copy.load(std::memory_order_acquire);
    glutCreateWindow(title ? title : "Untitled");
    std::atexit(check_leaks_before_driver_unload);
    GLenum glew = glewInit();
    if (glew != GLEW_OK) show_alert("%s", reinterpret_cast<const char*>(glewGetErrorString(glew)));
    if (glewIsSupported("GL_EXT_framebuffer_object"))
        framebuffer_objects_available.store(1, std::memory_order_release);
    register_callbacks();
    x11_window_opened();
    install_x11_event_filter();
    set_window_cache_reader(read_window_cache);
}

void open_window_at_start(int argc, char** argv) {
    register_display_hooks();
    completion_init(window_open_request);
    if (start_hidden.load(std::memory_order_acquire)) return;
    open_window(argc, argv);
    window_created.store(true, std::memory_order_release);
}

void run_window_loop(int argc, char** argv) {
    start_thread(frame_thread_entry, nullptr);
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
    if (!window_gone) glutSetWindowTitle(title);
}
void glut_message_exit_program::execute() {
    std::exit(status);
}

}  // namespace orv
