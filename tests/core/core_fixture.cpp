// Shared helpers of the core tests (see core_fixture.h). Test thread only, except that the
// message-box hooks may run on a thread a test starts.
#include "core/core_fixture.h"

#include <atomic>
#include <cstdio>

#include "core/control_words.h"
#include "core/dialogs/dialogs.h"
#include "core/timing.h"

namespace orv::test {

namespace {

// Grows without a lock, so a test that shows a box from another thread has to join it before
// reading the list.
std::vector<shown_box> boxes;
std::atomic<int32_t> box_answer{1};

int32_t record_box(const char* title, const char* message, const char* type, const char* icon,
                   int32_t default_button) {
    boxes.push_back({title, message, type, icon, default_button});
    return box_answer.load();
}

int32_t print_box(const char* title, const char* message, const char*, const char*, int32_t) {
    std::fprintf(stderr, "%s|%s\n", title, message);
    std::fflush(stderr);
    return box_answer.load();
}

}  // namespace

std::vector<shown_box>& shown_boxes() {
    return boxes;
}
void set_box_answer(int32_t answer) {
    box_answer.store(answer);
}

void install_box_recorder() {
    set_dialog_backend(dialog_backend::console);
    message_box_hook.store(record_box);
}

// Replaces the recording hook, so shown_boxes() gains nothing until the recorder is installed
// again.
void install_box_printer() {
    set_dialog_backend(dialog_backend::console);
    message_box_hook.store(print_box);
}

// Covers the control words only; the box list, the answer, limit_last and the timing source are
// reset separately in SetUp.
void reset_control_words() {
    event_pending = 0;
    pending_error = 0;
    exit_requested = 0;
    suspended = 0;
    close_requested = 0;
    window_close_request = 0;
    close_intercepted = 0;
    finished_threads = 0;
    exit_code = 0;
    dialogs_open = 0;
}

void core_test::SetUp() {
    reset_control_words();
    boxes.clear();
    box_answer = 1;
    install_box_recorder();
    limit_last = 0;
    set_timing_source(nullptr);
}

// The hook, the recorded boxes and the answer stay as the test left them until the next SetUp. A
// test outside this fixture still finds the recorder installed.
void core_test::TearDown() {
    set_timing_source(nullptr);
    reset_control_words();
}

}  // namespace orv::test
