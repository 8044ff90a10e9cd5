// signal_error, the statement check and the unhandled-error dialog. The program thread runs the
// check and the dialog; signal_error may also be reached from other threads for critical errors
// (which end the process at once from the raising thread).
#include "core/errors.h"

#include <cstdarg>
#include <cstdio>
#include <new>

#include "core/control_words.h"
#include "core/dialogs/dialogs.h"
#include "core/process.h"
#include "core/timers.h"
#include "core/timing.h"
#include "core/wake_event.h"

namespace orv {

namespace {

// Where the failing statement was, recorded by the check just before the dialog.
// Program thread only.
struct error_location {
    uint32_t line = 0;
    uint32_t include_line = 0;  // 0: the statement is in the main module
    std::string include_file;
};
error_location location;

__attribute__((format(printf, 1, 2))) std::string format_text(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (n > 0) {
        text.resize(size_t(n) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(size_t(n));
    }
    va_end(again);
    return text;
}

void check_events(uint32_t line, uint32_t include_line, const char* include_file) {
    event_pending.store(0, std::memory_order_release);
    // A paused program waits here; a shutdown during the pause ends it without resuming.
    while (suspended.load(std::memory_order_acquire) & 1) {
        if (exit_requested.load(std::memory_order_acquire)) end_program();
        sleep_ms(10);
    }
    if (exit_requested.load(std::memory_order_acquire)) end_program();
    if (pending_error.load(std::memory_order_acquire) != 0) {
        location.line = line;
        location.include_line = include_line;
        location.include_file = include_file ? include_file : "";
        error_dialog();
        return;
    }
    service_timer_traps();
}

}  // namespace

void signal_error(int32_t n) {
    if (const char* text = critical_error_text(n)) {
        // Most critical errors mean memory ran out: without room for the title the process still
        // ends with status 0, only without its box.
        try {
            show_message_box(text, critical_error_title(n).c_str(), "ok");
        } catch (...) {
        }
        terminate_process(0);
    }
    uint32_t number = n <= 0 ? 5u : static_cast<uint32_t>(n);
    uint32_t none = 0;
    // The first error wins; later ones are dropped until it has been reported.
    if (pending_error.compare_exchange_strong(none, number, std::memory_order_acq_rel)) {
        event_pending.store(1, std::memory_order_release);
        program_thread_wake.signal();  // raised by another thread while the program rests
    }
}

void statement_event_check(uint32_t line) {
    check_events(line, 0, nullptr);
}

void statement_event_check_in_file(uint32_t line, uint32_t include_line, const char* include_file) {
    check_events(line, include_line, include_file);
}

std::string program_name_from_path(const char* path) {
    if (!path) return {};
    std::string text = path;
    size_t cut = text.find_last_of("/\\");
    return cut == std::string::npos ? text : text.substr(cut + 1);
}

error_dialog_text format_error_dialog(uint32_t error, uint32_t line, uint32_t include_line,
                                      const char* include_file, const std::string& program_name) {
    error_dialog_text d;
    d.critical = error_ends_program(error);
    std::string module = include_line == 0 ? "main module" : (include_file ? include_file : "");
    uint32_t shown_line = include_line == 0 ? line : include_line;
    d.message = format_text("Line: %u (in %s)\n%s%s", shown_line, module.c_str(),
                            error_message_text(error), d.critical ? "" : "\nContinue?");
    d.title = format_text("%s%u - %s", d.critical ? "Critical Error #" : "Unhandled Error #", error,
                          program_name.c_str());
    return d;
}

void error_dialog() {
    uint32_t error = pending_error.load(std::memory_order_acquire);
    int32_t answer = 0;
    bool critical = false;
    try {
        char** argv = program_argv();
        error_dialog_text d = format_error_dialog(error, location.line, location.include_line,
                                                  location.include_file.c_str(),
                                                  program_name_from_path(argv ? argv[0] : nullptr));
        critical = d.critical;
        answer = show_message_box(d.message.c_str(), d.title.c_str(), critical ? "ok" : "yesno");
    } catch (const std::bad_alloc&) {
        terminate_process(0);  // no memory for the texts: nothing sensible can be shown
    }
    if (critical) terminate_process(0);
    if (answer_means_continue(answer)) {
        pending_error.store(0, std::memory_order_release);
        return;
    }
    close_requested.store(1, std::memory_order_release);
    end_program();
}

}  // namespace orv
