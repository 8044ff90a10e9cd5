// Runtime errors: numbered, never thrown. signal_error records the first error (or ends the
// process for a critical number); the program thread reports it at its next statement check.
// Program thread only, except where a function says otherwise.
#pragma once

#include <cstdint>
#include <string>

namespace orv {

// The error numbers the runtime raises, named by their table text. Critical numbers never become
// pending (is_critical_error); the string structures name their own critical numbers (504-515)
// beside their pools.
enum error_number : int32_t {
    error_illegal_function_call = 5,  // bad arguments
    error_overflow = 6,
    error_out_of_memory = 7,
    error_division_by_zero = 11,  // critical: the arithmetic-fault signal
    error_internal = 51,
    error_file_not_found = 53,
    error_timer_table_exhausted = 257,       // critical: "Critical Error #1"
    error_invalid_handle = 258,              // bad image handle
    error_image_table_exhausted = 502,       // critical: "Critical Error #2"
    error_image_free_stack_exhausted = 503,  // critical: "Critical Error #3"
};

// Records error n as pending (5 when n <= 0) unless one is pending already; critical numbers
// (11, 256, 257, 259-261, 270, 271, 502-518) show their message box and end the process (status 0).
// Any thread may raise a critical error; reportable errors are raised by the program thread.
void signal_error(int32_t n);

// "Unprintable error" for numbers above 315 and for the unnamed entries.
const char* error_message_text(uint32_t n);

// The check run after a statement when event_pending is set (line = the statement's line number).
void statement_event_check(uint32_t line);
void statement_event_check_in_file(uint32_t line, uint32_t include_line, const char* include_file);

// Shows the dialog for pending_error; returns only if the user chooses to continue.
void error_dialog();

// ---- Pieces of the above, kept pure so that they can be checked without a dialog ----------------

// Critical numbers never become pending; their text and title are fixed.
bool is_critical_error(int32_t n);
const char* critical_error_text(int32_t n);   // null when n is not critical
std::string critical_error_title(int32_t n);  // "Critical Error" or "Critical Error #k"

// The errors whose dialog offers no way to continue (the memory-region errors 300-315).
bool error_ends_program(uint32_t n);

// Argument 0 cut after its last '/' or '\'; empty for a null path.
std::string program_name_from_path(const char* path);

// Text and title of the unhandled-error dialog. include_line 0 means the main module.
struct error_dialog_text {
    std::string message;
    std::string title;
    bool critical;  // only "ok" is offered, and the process ends afterwards
};
error_dialog_text format_error_dialog(uint32_t error, uint32_t line, uint32_t include_line,
                                      const char* include_file, const std::string& program_name);

// The message-box answer counts as "continue" when any bit besides the value 2 is set.
inline bool answer_means_continue(int32_t answer) {
    return (answer & ~2) != 0;
}

}  // namespace orv
