// Test program: runs off its end at once, so the runtime's end prompt takes over. When
// ORV_CORE_GLYPHS names a file, the built-in 8x16 glyph table (256 glyphs of 128 bytes, non-zero =
// ink) is written there first, so that the test can draw the prompt it expects. Program thread.
#include <cstdio>
#include <cstdlib>

#include "graphics/image_store.h"
#include "startup/statement.h"

namespace orv {

void program_body() {
    statement_scope scope;
    if (const char* path = std::getenv("ORV_CORE_GLYPHS")) {
        if (FILE* f = std::fopen(path, "wb")) {
            std::fwrite(glyphs_8x16(), 1, 256 * 128, f);
            std::fclose(f);
        }
    }
    ORV_STMT(1);
}

}  // namespace orv
