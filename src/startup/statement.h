// What a program body does around its statements, spelled out as small inline helpers.
// Program thread only.
//
// The contract between a program body and the runtime:
//  1. After each statement, release the temporaries it made (down to the procedure's temporary
//     mark), then, when event_pending is set, run the statement check with the statement's line
//     number. ORV_STMT(line) / statement_end(mark, line) do both; the check is behind one load of
//     event_pending, so a quiet statement costs one word read.
//  2. A condition evaluated while an error is pending counts as true: an IF takes its THEN branch,
//     a WHILE keeps looping, an UNTIL ends its loop. Write conditions as orv_cond(expr) (and
//     loop-ending ones as orv_until(expr)); the statement check that follows the condition reports
//     the error before the branch or loop body runs.
//  3. Runtime operations called while an error is pending do nothing and return a neutral value,
//     so the rest of a failing statement is skipped by itself.
//
// A procedure saves its temporary mark on entry (statement_scope does it), passes it to every
// statement_end, and the main body uses the mark taken at its own start:
//
//     namespace orv {
//     void program_body() {
//         statement_scope scope;                      // mark = temporary count at entry
//         str_assign(name, str_new_cstring("x"));     ORV_STMT(10);
//         while (orv_cond(key_hit() == 0)) {          ORV_STMT(11);
//             limit_rate(60);                         ORV_STMT(12);
//         }
//         system_exit();
//     }
//     }
#pragma once

#include <atomic>
#include <cstdint>

#include "core/control_words.h"
#include "core/errors.h"
#include "strings/rt_string.h"

namespace orv {

// The end of a statement on line `line` of the main module.
inline void statement_end(uint32_t temp_mark, uint32_t line) {
    str_release_temps(temp_mark);
    if (event_pending.load(std::memory_order_acquire) != 0) statement_event_check(line);
}

// The same for a statement of an included file.
inline void statement_end_in_file(uint32_t temp_mark, uint32_t line, uint32_t include_line,
                                  const char* include_file) {
    str_release_temps(temp_mark);
    if (event_pending.load(std::memory_order_acquire) != 0) {
        statement_event_check_in_file(line, include_line, include_file);
    }
}

// Holds a procedure's temporary mark for the statement helpers; one per procedure (or main body).
struct statement_scope {
    uint32_t temp_mark = str_temp_mark();
};

// A condition that counts as true while an error is pending (IF, WHILE).
inline bool orv_cond(bool value) {
    return value || error_pending();
}
// A loop-ending condition (UNTIL): also true while an error is pending, so the loop ends.
inline bool orv_until(bool value) {
    return value || error_pending();
}

}  // namespace orv

// End of a statement: needs a statement_scope named `scope` in the enclosing procedure.
#define ORV_STMT(line) ::orv::statement_end(scope.temp_mark, (line))
