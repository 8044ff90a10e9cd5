// The start-up prefetch of the picture the command line names, for a program that opens that
// picture (the viewer). Main thread at start-up; kept apart from main() so that a program that
// tests the start-up operations links without the process entry.
#include <sys/stat.h>

#include <string>

#include "core/process.h"
#include "imageio/picture_prefetch.h"
#include "startup/startup.h"

namespace orv {

bool opens_command_line_picture = false;

namespace {

bool names_regular_file(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// The picture is found as the viewer finds it: a relative name that names no file from the
// program's folder (the working directory by now) is taken from the launch folder. The prefetch
// checks the file's identity when the picture is taken over, so a guess that differs from the
// program's choice costs a decode, never a wrong picture.
void prefetch_command_line_picture(int argc, char** argv) {
    if (!opens_command_line_picture) return;
    std::string text = join_command_line(argc, argv);
    if (text.empty()) return;
    if (text[0] != '/' && text[0] != '\\' && !names_regular_file(text)) {
        std::string there = start_directory() + "/" + text;
        if (names_regular_file(there)) text = there;
    }
    prefetch_picture(text);
}

}  // namespace orv
