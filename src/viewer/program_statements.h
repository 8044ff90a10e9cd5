// What the viewer's statement code does around its statements beyond the runtime's statement
// helpers: procedure frames (locals in working memory, restored on return), conditions followed by
// their statement end, and constant texts. Program thread only.
#pragma once

#include <cstdint>
#include <new>

#include "startup/statement.h"
#include "strings/rt_string.h"

namespace orv {

// Saves the working-memory top and legacy pool limit on entry and restores both on return.
// Declare it before the procedure's statement_scope so that the locals outlive every statement.
class procedure_frame {
   public:
    procedure_frame() : saved_top_(local_top()), saved_limit_(legacy_pool_limit()) {}
    ~procedure_frame() {
        local_release(saved_top_);
        set_legacy_pool_limit(saved_limit_);
    }
    procedure_frame(const procedure_frame&) = delete;
    procedure_frame& operator=(const procedure_frame&) = delete;

    // The procedure's numeric locals, zeroed, in working memory for the length of the call.
    template <typename T>
    T& locals() {
        return *new (local_alloc(sizeof(T))) T{};
    }

   private:
    void* saved_top_;
    uint32_t saved_limit_;
};

// A branch or loop condition as a statement of its own: true while an error is pending, and
// followed by the statement end, so that a pending error is reported before the branch runs.
inline bool statement_condition(uint32_t temp_mark, bool value, uint32_t line) {
    bool taken = orv_cond(value);
    statement_end(temp_mark, line);
    return taken;
}

// The runtime's truth values are -1 (true) and 0 (false). The viewer's conditions combine them
// with & and | rather than && and ||, so that every part is evaluated: key_hit consumes an entry
// each time it is asked, and each desktop_width query is a call of its own.
inline int32_t truth(bool value) {
    return value ? -1 : 0;
}
inline bool is_true(int32_t truth_value) {
    return truth_value != 0;
}

// A constant text as a temporary read-only view (released by the statement end).
inline rt_string* lit(const char* text) {
    return str_new_cstring(text);
}

}  // namespace orv

// Condition of an IF or WHILE on this line; needs the procedure's statement_scope named `scope`.
#define ORV_IF(expr) ::orv::statement_condition(scope.temp_mark, (expr), __LINE__)
// End of the statement on this line.
#define ORV_END ORV_STMT(__LINE__)
