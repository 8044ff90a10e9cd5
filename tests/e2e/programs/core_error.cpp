// Test program: one statement on line 40 raises error 5 and then error 258; when the user
// chooses to continue, the next statement writes "continued <byte> <pending>" to the file named by
// ORV_CORE_MARKER (a string operation that works again and the cleared error), then closes.
// Program thread.
#include <cstdio>
#include <cstdlib>

#include "core/errors.h"
#include "core/process.h"
#include "startup/statement.h"
#include "strings/string_functions.h"

namespace orv {

void program_body() {
    statement_scope scope;
    const char* marker = std::getenv("ORV_CORE_MARKER");
    ORV_STMT(39);
    str_chr(300);                        // code above 255: error 5
    signal_error(error_invalid_handle);  // a second error of the same statement is dropped
    ORV_STMT(40);
    rt_string* letter = str_chr(65);
    if (FILE* f = marker ? std::fopen(marker, "w") : nullptr) {
        std::fprintf(f, "continued %c %d\n", letter->length == 1 ? char(letter->data[0]) : '?',
                     error_pending() ? 1 : 0);
        std::fclose(f);
    }
    ORV_STMT(41);
    system_exit();
}

}  // namespace orv
