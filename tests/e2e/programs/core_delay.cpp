// Test program: appends "waiting" to the file named by ORV_CORE_MARKER, sits in a 60-second
// delay, and appends "woke" should the delay ever return. Program thread.
#include <cstdio>
#include <cstdlib>

#include "core/process.h"
#include "core/timing.h"
#include "startup/statement.h"

namespace orv {

namespace {

void note(const char* word) {
    const char* marker = std::getenv("ORV_CORE_MARKER");
    if (FILE* f = marker ? std::fopen(marker, "a") : nullptr) {
        std::fprintf(f, "%s\n", word);
        std::fclose(f);
    }
}

}  // namespace

void program_body() {
    statement_scope scope;
    note("waiting");
    ORV_STMT(1);
    delay_seconds(60);
    ORV_STMT(2);
    note("woke");
    ORV_STMT(3);
    system_exit();
}

}  // namespace orv
