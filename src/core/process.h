// The process around the program: start-up data (arguments, directories), runtime threads, the
// program thread's park in end_program, the orderly exit run by the frame thread, and the hooks
// through which the layers above core end the process. Threads are named per function.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// ---- Start-up data ------------------------------------------------------------------------------
// Written once by main before any other thread starts; read-only afterwards (any thread).
void set_program_arguments(int argc, char** argv);
int program_argc();
char** program_argv();  // null before set_program_arguments

// Arguments 1..argc-1 joined with one space, exactly as received; empty when there are none.
std::string join_command_line(int argc, char* const* argv);

// The command line split between the program and the window system. X options for the window
// system (-display and -geometry with their value; -direct, -indirect, -iconic, -gldebug, -sync)
// go to `window`; everything else, and every argument that names an existing file even when it
// looks like an X option, goes to `program`. An option whose value is missing (or names a file)
// goes to `window` alone, where the window system reports it. Both lists start with argv[0] and
// end with a null entry that is not counted in count().
struct split_arguments {
    std::vector<char*> program;
    std::vector<char*> window;
    static int count(const std::vector<char*>& list) { return static_cast<int>(list.size()) - 1; }
};
split_arguments split_window_options(int argc, char** argv, bool (*names_file)(const char* path));

// The working directory at launch and after the move to the executable's folder.
// Written by main before other threads start; read by the program thread.
const std::string& start_directory();
const std::string& program_directory();
void set_start_directories(std::string start, std::string program);

// The working directory; the buffer grows by 512 bytes while the system says it is too small.
// On failure returns nullopt and sets *error to 51 (system failure) or 7 (no memory).
std::optional<std::string> read_working_directory(int32_t* error);

// The folder holding the running executable, from /proc/self/exe; nullopt when unreadable.
std::optional<std::string> executable_directory();

// ---- Chained start ------------------------------------------------------------------------------
// A command line handed over by a chaining program ends in " <tag><12-char file name>" where the
// tag is chain_handover_tag and the file name ends in ".tmp". Returns the file name, or nullopt
// when the command line carries no hand-over.
inline constexpr std::string_view chain_handover_tag = "(unique-tag:=/@*$+-)chain";
std::optional<std::string> chained_handover_file(std::string_view command_line);
// The command line with the hand-over suffix and the space before it removed (empty when the
// whole line was the 32-character suffix).
std::string strip_chained_suffix(std::string_view command_line);

// Reads and deletes the hand-over file: two little-endian 32-bit integers (the second the length
// N of the directory text, at most 4095), N bytes of directory text, the saved screen as records
// of (32-bit tag 256-260, 32-bit payload length, payload) and a closing 32-bit integer. Each
// screen-mode record (tag 256, payload one 32-bit mode) is handed to on_screen_mode; other records
// are skipped. nullopt when the file cannot be read or its directory text is malformed.
std::optional<std::string> read_chain_handover(const std::string& path,
                                               void (*on_screen_mode)(int32_t mode));

// ---- Threads ------------------------------------------------------------------------------------
// Starts a detached POSIX thread (default attributes) that runs routine(arg); the routine and its
// argument travel in a heap record that the thread frees. Threads are never joined. Returns false
// when the thread could not be created.
bool start_thread(void (*routine)(void*), void* arg);

// ---- Ending -------------------------------------------------------------------------------------
// Program thread: marks the thread parked (bit 0 of finished_threads) and sleeps in 16 ms steps
// for ever; the process ends from the frame thread.
[[noreturn]] void end_program();
// Program thread: the close statement (sets close_requested, then end_program).
[[noreturn]] void system_exit();

// SIGFPE handler: critical error 11 ("Division by zero"), process ends with status 0.
void on_arithmetic_signal(int signal_number);
// Installs on_arithmetic_signal for SIGFPE with an empty mask and no flags.
void install_arithmetic_signal_handler();

// The ways the process ends. Every end of the process, on any thread, is end_process with one
// of them; what differs is how much of the process may still run on the way out.
enum class process_end : uint8_t {
    // std::exit: exit handlers and static destructors run. Only the orderly exit ends this way,
    // once the program and timer threads have stopped, on the thread that owns the window.
    orderly,
    // Standard streams flushed, then _Exit: no exit handlers or static destructors, because the
    // other runtime threads may still be using the runtime's tables. Critical errors, a display
    // on which the window cannot be made, a lost X connection, threads that cannot be started.
    at_once,
    // Standard streams flushed, then the bare exit_group system call, which passes even a
    // sanitizer's exit hook: that hook would scan the heap of a process whose program thread is
    // still at work, which takes seconds and proves nothing. The orderly exit giving up on a
    // program thread stuck in a long library call.
    bare,
};
[[noreturn]] void end_process(int32_t status, process_end how);

// How the orderly exit ends the process: the display layer installs its exit_process here (main
// does it at start-up) so that exit runs on the window thread. Without a hook the calling thread
// ends it (end_process, orderly).
// Written by main before other threads start; read by the frame thread.
using exit_process_fn = void (*)(int32_t code);
extern std::atomic<exit_process_fn> exit_process_hook;
[[noreturn]] void request_process_exit(int32_t code);

// Work done by the orderly exit when no error is pending: closing files and other open handles.
// Subsystems register their cleanup at start-up (before other threads start); at most 16.
using exit_cleanup_fn = void (*)();
void add_exit_cleanup(exit_cleanup_fn fn);

// Ends the process at once with the given status from the calling thread (critical errors):
// end_process(code, process_end::at_once).
[[noreturn]] void terminate_process(int32_t code);

// Frame thread, once per pass: true when the window's close button was pressed (and closing is
// not intercepted) or the program asked to close.
bool orderly_exit_due();
// How long the orderly exit waits for the program and timer threads to stop.
inline constexpr int64_t stopped_threads_wait_ms = 500;
// Frame thread: waits in 16 ms steps until finished_threads is 3 (program thread parked, timer
// thread ended); false when limit_ms passed first. The limit counts only time in which no dialog
// is open (dialogs_open): a thread waiting for the user's answer is not stuck.
bool await_runtime_threads(int64_t limit_ms);
// Frame thread: sets exit_requested and event_pending, waits (await_runtime_threads) until the
// program and timer threads have stopped, runs the exit cleanups (no error pending), then
// request_process_exit with exit_code. A thread that has not stopped within
// stopped_threads_wait_ms (after any open dialog was answered) is stuck in a call that never looks
// at exit_requested: the process then ends at once with exit_code (streams flushed, no exit
// handlers).
[[noreturn]] void orderly_exit();
// Frame thread, once per pass: orderly_exit() when orderly_exit_due().
void orderly_exit_check();

}  // namespace orv
