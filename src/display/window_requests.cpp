// The window request queue: any thread posts, the window thread drains it from its idle callback
// under window_requests_lock (the runtime's one mutex), which also guards the window cache.
// Also the completion wait object and the waited calls window_get and exit_process.
#include "display/window_requests.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <thread>

#include "core/process.h"
#include "display/window_internal.h"

namespace orv {

std::atomic<bool> window_created{false};
std::atomic<int32_t> start_hidden{0};
std::atomic<int32_t> window_park_request{0};
std::atomic<int32_t> window_parked{0};
std::atomic<char*> window_title_copy{nullptr};
std::atomic<int32_t> framebuffer_objects_available{0};
completion window_open_request;
wake_event window_thread_wake;
std::atomic<completion*> window_open_reply{nullptr};

namespace {

std::mutex window_requests_lock;
// Guarded by window_requests_lock: posted by any thread, drained by the window thread.
std::deque<glut_message*> window_requests;
// Guarded by window_requests_lock: window x, y, border width, header height (window thread writes).
int32_t window_cache[4] = {0, 0, 0, 0};
std::atomic<window_cache_reader_fn> window_cache_reader{nullptr};
thread_local bool is_window_thread = false;
// The cursor style of the last set-cursor request posted with a window (-1: none yet). Any thread.
std::atomic<int32_t> posted_cursor_style{-1};

// Runs one request on the window thread and hands it back or frees it.
void run_request(glut_message* m) {
    m->execute();
    if (m->finished)
        completion_signal(*m->finished);
    else
        delete m;
}

// Hands a request back without running it (no window).
void drop_request(glut_message* m) {
    if (m->finished)
        completion_signal(*m->finished);
    else
        delete m;
}

}  // namespace

// ---- completion ---------------------------------------------------------------------------------

void completion_init(completion& c) {
    c.done = 0;
    c.mutex = new std::mutex;
    c.cond = new std::condition_variable;
}

void completion_wait(completion& c) {
    std::unique_lock<std::mutex> hold(*c.mutex);
    c.cond->wait(hold, [&c] { return c.done != 0; });
}

void completion_signal(completion& c) {
    std::lock_guard<std::mutex> hold(*c.mutex);
    c.done = 1;
    c.cond->notify_all();
}

void completion_free(completion& c) {
    delete c.cond;
    delete c.mutex;
    c.cond = nullptr;
    c.mutex = nullptr;
}

completion* completion_new() {
    auto* c = new completion;
    completion_init(*c);
    return c;
}

void completion_delete(completion* c) {
    if (!c) return;
    completion_free(*c);
    delete c;
}

// ---- requests -----------------------------------------------------------------------------------

glut_message::~glut_message() {
    if (!finished) return;
    completion_wait(*finished);
    completion_delete(finished);
}

glut_message_set_window_title::glut_message_set_window_title(const char* text)
    : title(strdup(text ? text : "")) {}

glut_message_set_window_title::~glut_message_set_window_title() {
    std::free(title);
}

void mark_window_thread() {
    is_window_thread = true;
}
bool on_window_thread() {
    return is_window_thread;
}

void set_window_cache_reader(window_cache_reader_fn reader) {
    window_cache_reader.store(reader, std::memory_order_release);
}

void post_window_request(glut_message* message) {
    if (!message) return;
    if (!window_created.load(std::memory_order_acquire)) {
        drop_request(message);
        return;
    }
    {
        std::lock_guard<std::mutex> hold(window_requests_lock);
        window_requests.push_back(message);
    }
    wake_window_thread();
}

void wake_window_thread() {
    window_thread_wake.signal();
}

int32_t process_window_requests() {
    std::lock_guard<std::mutex> hold(window_requests_lock);
    if (auto reader = window_cache_reader.load(std::memory_order_acquire)) reader(window_cache);
    int32_t ran = 0;
    while (!window_requests.empty()) {
        glut_message* m = window_requests.front();
        window_requests.pop_front();
        run_request(m);
        ++ran;
    }
    return ran;
}

// The answer of a waited request: run at once on the window thread (queued, it would wait for
// this very thread), else posted and waited for.
template <class waited_request>
auto answered(waited_request& request) {
    if (on_window_thread() && window_created.load(std::memory_order_acquire)) {
        request.execute();
        completion_signal(*request.finished);
        return request.result;
    }
    post_window_request(&request);
    completion_wait(*request.finished);
    return request.result;
}

int32_t window_get(int32_t what) {
    int cached = -1;
    switch (what) {
        case glut_window_x:
            cached = 0;
            break;
        case glut_window_y:
            cached = 1;
            break;
        case glut_window_border_width:
            cached = 2;
            break;
        case glut_window_header_height:
            cached = 3;
            break;
        default:
            break;
    }
    if (cached >= 0) {
        std::lock_guard<std::mutex> hold(window_requests_lock);
        return window_cache[cached];
    }
    glut_message_get request(what, completion_new());
    return answered(request);
}

desktop_area window_desktop_area() {
    glut_message_get_desktop_area request(completion_new());
    return answered(request);
}

void exit_process(int32_t code) {
    if (!window_created.load(std::memory_order_acquire) || on_window_thread()) {
        end_process(code, process_end::orderly);
    }
    {
        glut_message_exit_program request(code, completion_new());
        post_window_request(&request);
        completion_wait(*request.finished);  // the window thread ends the process meanwhile
    }
    end_process(code, process_end::orderly);
}

void post_set_cursor(int32_t style) {
    // The style the window already has changes nothing on screen: such a request is not posted,
    // since each one wakes the window thread (the viewer sets its cursor on every redraw). Without
    // a window the request is dropped anyway, so nothing is remembered then.
    if (window_created.load(std::memory_order_acquire) &&
        posted_cursor_style.exchange(style, std::memory_order_acq_rel) == style)
        return;
    post_window_request(new glut_message_set_cursor(style));
}
void post_warp_pointer(int32_t x, int32_t y) {
    post_window_request(new glut_message_warp_pointer(x, y));
}
void post_iconify_window() {
    post_window_request(new glut_message_iconify_window);
}
void post_position_window(int32_t x, int32_t y) {
    post_window_request(new glut_message_position_window(x, y));
}
void post_show_window() {
    post_window_request(new glut_message_show_window);
}
void post_hide_window() {
    post_window_request(new glut_message_hide_window);
}
void post_set_window_title(const char* text) {
    post_window_request(new glut_message_set_window_title(text));
}

void ensure_window() {
    if (window_created.load(std::memory_order_acquire)) return;
    completion reply;
    completion_init(reply);
    // Only the first caller's reply is kept; later callers would wait on a reply nobody signals,
    // so they poll window_created instead.
    completion* expected = nullptr;
    if (window_open_reply.compare_exchange_strong(expected, &reply, std::memory_order_acq_rel)) {
        completion_signal(window_open_request);
        completion_wait(reply);
    } else {
        while (!window_created.load(std::memory_order_acquire))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    completion_free(reply);
}

void reset_window_requests_for_test() {
    std::lock_guard<std::mutex> hold(window_requests_lock);
    for (glut_message* m : window_requests) drop_request(m);
    window_requests.clear();
    std::memset(window_cache, 0, sizeof window_cache);
    posted_cursor_style.store(-1);
    window_cache_reader.store(nullptr);
}

}  // namespace orv
