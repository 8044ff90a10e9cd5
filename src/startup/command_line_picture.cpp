// The start-up prefetch of the picture the command line names, for a program that opens that
// picture (the viewer), and the program's own answer to its command line. Main thread at start-up;
// kept apart from main() so that a program that tests the start-up operations links without the
// process entry.
#include <optional>
#include <string>

#include "core/process.h"
#include "imageio/picture_prefetch.h"
#include "startup/startup.h"

namespace orv {

bool opens_command_line_picture = false;
bool (*answer_command_line)(int argc, char** argv) = nullptr;

// The picture is found by the rule of the viewer's own choice (command_line_picture_file). The
// prefetch checks the file's identity when the picture is taken over, so a guess that differs from
// the program's choice costs a decode, never a wrong picture.
void prefetch_command_line_picture(int argc, char** argv) {
    if (!opens_command_line_picture || argc < 2) return;
    if (std::optional<std::string> file =
            command_line_picture_file(join_command_line(argc, argv), argv[1], nullptr)) {
        prefetch_picture(*file);
    }
}

}  // namespace orv
