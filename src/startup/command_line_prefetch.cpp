// The start-up decode of the picture the command line names, kept out of main.cpp so that the
// unit tests, which link the start-up library without its main(), never pull the entry point in.
// Main thread, before the window is made.
#include <sys/stat.h>

#include <string>

#include "core/process.h"
#include "imageio/picture_prefetch.h"
#include "startup/startup.h"

namespace orv {

bool opens_command_line_picture = false;

namespace {

bool names_regular_file(const char* path) {
    struct stat st {};
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// The picture the command line names, found as the viewer finds it: a relative name that names
// no file from the program's folder (the working directory by now) is taken from the launch
// folder. The prefetch checks the file's identity when the picture is taken over, so a guess
// that differs from the program's choice costs a decode, never a wrong picture.
void prefetch_command_line_picture(int argc, char** argv) {
    std::string text = join_command_line(argc, argv);
    if (text.empty()) return;
    if (text[0] != '/' && text[0] != '\\' && !names_regular_file(text.c_str())) {
        std::string there = start_directory() + "/" + text;
        if (names_regular_file(there.c_str())) text = there;
    }
    prefetch_picture(text);
}

}  // namespace orv
