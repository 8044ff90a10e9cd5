// What the start-up entry point keeps for the program and the program-level operations built on
// it: the command line as a runtime string, the directories, the chained-start restore and the end
// prompt. Program thread only (main fills the data before the program thread starts).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "strings/rt_string.h"

namespace orv {

// Arguments 1..n joined with single spaces; a permanent string made by main (empty when none).
extern rt_string* command_line;

// The body of every program: provided by the program (the viewer, a test program), called once on
// the program thread after the runtime has installed the SIGFPE handler, set the FPU mode and
// restored a chained start. Running off its end shows the end prompt.
void program_body();

// Set by a program that opens the picture its command line names (the viewer), in its static
// initialisation: main then starts decoding that file before it makes the window, and load_image
// takes the picture over. Read by main only.
extern bool opens_command_line_picture;
// Main thread at start-up, after the move to the program's folder: when the flag above is set,
// starts decoding the picture the command line (argc, argv: the program's arguments) names.
void prefetch_command_line_picture(int argc, char** argv);

// Set by a program in its static initialisation to answer its command line before any window or
// runtime thread exists (the viewer prints its usage or version, or says that a name names no
// file). Main thread at start-up, after the move to the program's folder, with the program's
// arguments (the window system's options taken out); true ends the process there with status 0.
extern bool (*answer_command_line)(int argc, char** argv);

// The file a picture name means. A relative name means the launch folder's file when the launch
// folder holds a regular file of that name, else the name as it stands (in the working directory,
// the program's folder). An absolute or empty name is returned as it is; "\\" counts as "/", as
// in file_exists. Main thread at start-up or the program thread.
std::string picture_file_named(std::string_view name);

// The picture a command line names, each name taken by picture_file_named: the joined command
// line when it names a regular file, else the first argument when that does; nullopt when neither
// does. `as_path`, when given, first turns each text into a path (the viewer reads a file: URI as
// the path it names).
std::optional<std::string> command_line_picture_file(std::string_view joined,
                                                     std::string_view first,
                                                     std::string (*as_path)(std::string_view));

// With by_index 0: a temporary copy of command_line. Otherwise argument `index` (0 = program path)
// when 0 <= index < argc, else an empty string.
rt_string* command_line_text(int32_t index, int32_t by_index);
// The current working directory (error 51 on a system failure, 7 when memory runs out).
rt_string* current_directory();
// The working directory at launch.
rt_string* start_directory_text();

// A program started by another program of this runtime takes its working directory (and screen)
// from the hand-over file named at the end of its command line, then shortens the command line.
void restore_chained_state();

// The program ran off its end: "Press any key to continue" on the last text row, wait for a key
// (or the window's close), then close. Does not return.
[[noreturn]] void end_prompt();

}  // namespace orv
