// Runtime errors: numbered, never thrown. signal_error records the first error (or ends the
// process for a critical number); the program thread reports it at its next statement check.
// Program thread only, except where a function says otherwise.
#pragma once

#include <cstdint>

namespace orv {

// Records error n as pending (5 when n <= 0) unless one is pending already; critical numbers
// (11, 256, 257, 259-261, 270, 271, 502-518) show their message box and end the process (status 0).
void signal_error(int32_t n);

// "Unprintable error" for numbers above 315 and for the unnamed entries.
const char* error_message_text(uint32_t n);

// The check run after a statement when event_pending is set (line = the statement's line number).
void statement_event_check(uint32_t line);
void statement_event_check_in_file(uint32_t line, uint32_t include_line, const char* include_file);

// Shows the dialog for pending_error; returns only if the user chooses to continue.
void error_dialog();

}  // namespace orv
