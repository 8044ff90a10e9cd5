// Start-up data, runtime threads and the ways the process ends. main writes the start-up data
// before any other thread exists; end_program runs on the program thread; the orderly exit runs
// on the frame thread; terminate_process on whichever thread raised a critical error.
#include "core/process.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "core/control_words.h"
#include "core/errors.h"
#include "core/timing.h"
#include "core/wake_event.h"

namespace orv {

namespace {

// Written by main before other threads start, read-only afterwards.
int saved_argc = 0;
char** saved_argv = nullptr;
std::string saved_start_directory;
std::string saved_program_directory;

// Filled by main before other threads start; run by the frame thread at the orderly exit.
std::array<exit_cleanup_fn, 16> exit_cleanups{};
size_t exit_cleanup_count = 0;

struct thread_record {
    void (*routine)(void*);
    void* arg;
};

void* thread_trampoline(void* p) {
    thread_record record = *static_cast<thread_record*>(p);
    delete static_cast<thread_record*>(p);
    record.routine(record.arg);
    return nullptr;
}

}  // namespace

std::atomic<exit_process_fn> exit_process_hook{nullptr};

void set_program_arguments(int argc, char** argv) {
    saved_argc = argc;
    saved_argv = argv;
}

int program_argc() {
    return saved_argc;
}
char** program_argv() {
    return saved_argv;
}

std::string join_command_line(int argc, char* const* argv) {
    std::string line;
    if (argc < 2) return line;
    size_t total = static_cast<size_t>(argc - 2);  // one space per gap
    for (int i = 1; i < argc; ++i) total += std::char_traits<char>::length(argv[i]);
    line.reserve(total);
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    return line;
}

namespace {

bool is_window_option(std::string_view a) {
    return a == "-direct" || a == "-indirect" || a == "-iconic" || a == "-gldebug" || a == "-sync";
}
bool is_window_option_with_value(std::string_view a) {
    return a == "-display" || a == "-geometry";
}

}  // namespace

split_arguments split_window_options(int argc, char** argv, bool (*names_file)(const char*)) {
    split_arguments out;
    out.program.push_back(argc > 0 ? argv[0] : nullptr);
    out.window.push_back(argc > 0 ? argv[0] : nullptr);
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (names_file(argv[i])) {
            out.program.push_back(argv[i]);
        } else if (is_window_option(a)) {
            out.window.push_back(argv[i]);
        } else if (is_window_option_with_value(a)) {
            out.window.push_back(argv[i]);
            if (i + 1 < argc && !names_file(argv[i + 1])) out.window.push_back(argv[++i]);
        } else {
            out.program.push_back(argv[i]);
        }
    }
    out.program.push_back(nullptr);
    out.window.push_back(nullptr);
    return out;
}

const std::string& start_directory() {
    return saved_start_directory;
}
const std::string& program_directory() {
    return saved_program_directory;
}

void set_start_directories(std::string start, std::string program) {
    saved_start_directory = std::move(start);
    saved_program_directory = std::move(program);
}

std::optional<std::string> read_working_directory(int32_t* error) {
    size_t size = 512;
    for (;;) {
        char* buffer = static_cast<char*>(std::malloc(size));
        if (!buffer) {
            *error = error_out_of_memory;
            return std::nullopt;
        }
        if (getcwd(buffer, size)) {
            std::string text = buffer;
            std::free(buffer);
            return text;
        }
        int why = errno;
        std::free(buffer);
        if (why != ERANGE) {
            *error = error_internal;
            return std::nullopt;
        }
        size += 512;
    }
}

std::optional<std::string> executable_directory() {
    constexpr size_t limit = 65535;
    std::string path(limit + 1, '\0');
    ssize_t n = readlink("/proc/self/exe", path.data(), limit);
    if (n <= 0) return std::nullopt;
    path.resize(static_cast<size_t>(n));
    size_t cut = path.find_last_of('/');
    if (cut == std::string::npos) return std::nullopt;
    return cut == 0 ? std::string("/") : path.substr(0, cut);
}

std::optional<std::string> chained_handover_file(std::string_view command_line) {
    size_t len = command_line.size();
    if (len < 32) return std::nullopt;
    if (command_line.substr(len - 4) != ".tmp") return std::nullopt;
    // The tag occupies positions len-31 .. len-7 (counting from 1).
    if (command_line.substr(len - 32, chain_handover_tag.size()) != chain_handover_tag) {
        return std::nullopt;
    }
    return std::string(command_line.substr(len - 12));
}

std::string strip_chained_suffix(std::string_view command_line) {
    if (command_line.size() <= 33) return {};
    return std::string(command_line.substr(0, command_line.size() - 33));
}

bool start_thread(void (*routine)(void*), void* arg) {
    auto* record = new (std::nothrow) thread_record{routine, arg};
    if (!record) return false;
    pthread_t thread;
    if (pthread_create(&thread, nullptr, thread_trampoline, record) != 0) {
        delete record;
        return false;
    }
    pthread_detach(thread);
    return true;
}

void end_program() {
    finished_threads.fetch_or(1, std::memory_order_acq_rel);
    frame_thread_wake.signal();  // a close request may have just been made: the frame thread acts
    while (!exit_requested.load(std::memory_order_acquire)) sleep_ms(16);
    for (;;) sleep_ms(16);  // the process ends from the frame thread (or the window thread)
}

void system_exit() {
    close_requested.store(1, std::memory_order_release);
    end_program();
}

void on_arithmetic_signal(int) {
    signal_error(error_division_by_zero);
}

void install_arithmetic_signal_handler() {
    struct sigaction action {};
    action.sa_handler = on_arithmetic_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGFPE, &action, nullptr);
}

void end_process(int32_t status, process_end how) {
    switch (how) {
        case process_end::orderly:
            std::exit(status);
        case process_end::at_once:
            std::fflush(nullptr);
            std::_Exit(status);
        case process_end::bare:
            std::fflush(nullptr);
            syscall(SYS_exit_group, status);
    }
    std::_Exit(status);  // not reached: every way above ends the process
}

void request_process_exit(int32_t code) {
    if (exit_process_fn hook = exit_process_hook.load(std::memory_order_acquire)) hook(code);
    end_process(code, process_end::orderly);
}

void add_exit_cleanup(exit_cleanup_fn fn) {
    if (exit_cleanup_count < exit_cleanups.size()) exit_cleanups[exit_cleanup_count++] = fn;
}

void terminate_process(int32_t code) {
    end_process(code, process_end::at_once);
}

bool await_runtime_threads(int64_t limit_ms) {
    int64_t deadline = monotonic_ms() + limit_ms;
    while (finished_threads.load(std::memory_order_acquire) != 3) {
        // An open dialog is the user's to answer: the limit counts from its answer.
        if (dialogs_open.load(std::memory_order_acquire) != 0) {
            deadline = monotonic_ms() + limit_ms;
        } else if (monotonic_ms() >= deadline) {
            return false;
        }
        sleep_ms(16);
    }
    return true;
}

bool orderly_exit_due() {
    if (close_requested.load(std::memory_order_acquire)) return true;
    return window_close_request.load(std::memory_order_acquire) != 0 &&
           close_intercepted.load(std::memory_order_acquire) == 0;
}

void orderly_exit() {
    exit_requested.store(1, std::memory_order_release);
    event_pending.store(1, std::memory_order_release);
    timer_thread_wake.signal();
    program_thread_wake.signal();
    // A program thread inside a long library call (a decode, say) sees no statement check until it
    // returns; the close is not kept waiting for it. The process then ends at once, without the
    // cleanups and exit handlers, which would pull the runtime's tables from under that thread.
    if (!await_runtime_threads(stopped_threads_wait_ms)) {
        end_process(exit_code.load(std::memory_order_acquire), process_end::bare);
    }
    if (!error_pending()) {
        for (size_t i = 0; i < exit_cleanup_count; ++i) exit_cleanups[i]();
    }
    request_process_exit(exit_code.load(std::memory_order_acquire));
}

void orderly_exit_check() {
    if (orderly_exit_due()) orderly_exit();
}

}  // namespace orv
