// The process entry: separates the window system's X options from the program's arguments,
// prepares the runtime's tables, moves to the executable's folder, keeps the command line (which
// the program may answer at once, as the viewer's --help does), selects the default screen, opens
// the window and starts the program and timer threads, then gives the main thread to the window
// loop for good. Main thread; the program thread's routine is here too.
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/control_words.h"
#include "core/devices.h"
#include "core/process.h"
#include "core/timers.h"
#include "display/display_frames.h"
#include "display/window_requests.h"
#include "graphics/image_store.h"
#include "input/input_wait.h"
#include "input/keyboard.h"
#include "input/mouse.h"
#include "startup/startup.h"
#include "strings/rt_string.h"

namespace orv {

namespace {

// The program thread: the body's entry duties, the body, and the end prompt when it runs off
// its end.
void program_thread_main(void*) {
    install_arithmetic_signal_handler();
    fpu_set_default_mode();
    restore_chained_state();
    program_body();
    end_prompt();
}

// Start-up directories: the launch directory, then the executable's folder as working directory.
void enter_program_directory() {
    int32_t error = 0;
    std::string start = read_working_directory(&error).value_or("");
    if (std::optional<std::string> folder = executable_directory()) {
        if (chdir(folder->c_str()) != 0) std::perror("chdir");
    }
    std::string program = read_working_directory(&error).value_or("");
    set_start_directories(std::move(start), std::move(program));
}

void make_command_line(int argc, char** argv) {
    std::string joined = join_command_line(argc, argv);
    command_line = str_new_permanent(uint32_t(joined.size()));
    if (!joined.empty()) std::copy(joined.begin(), joined.end(), command_line->data);
}

bool names_existing_file(const char* path) {
    struct stat st {};
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// The window system's options taken apart from the program's arguments, before the move to the
// program's folder (a file is named relative to the launch folder). Kept for the process's life.
split_arguments arguments;

}  // namespace

}  // namespace orv

// Pictures, pages and frames are blocks of megabytes. The C library would, after the first such
// block is freed, keep later ones inside its heaps: zero-filled new images would then be written
// through at once, and freed ones would stay resident. A fixed threshold keeps every block of a
// megabyte or more in its own mapping, whose untouched pages take no memory and whose pages go
// back to the system when it is freed.
static void keep_large_blocks_apart() {
    constexpr int large_block = 1 << 20;
    mallopt(M_MMAP_THRESHOLD, large_block);
}

int main(int argc, char** argv) {
    using namespace orv;
    keep_large_blocks_apart();
    arguments = split_window_options(argc, argv, names_existing_file);
    argc = split_arguments::count(arguments.program);
    argv = arguments.program.data();
    int window_argc = split_arguments::count(arguments.window);
    char** window_argv = arguments.window.data();
    set_program_arguments(argc, argv);
    // Tables first: the keyboard's legacy buffer lives in the low memory strings_init zeroes.
    strings_init();
    image_store_init();
    keyboard_init();
    mouse_init();
    timers_init();
    enter_program_directory();
    make_command_line(argc, argv);
    if (answer_command_line && answer_command_line(argc, argv)) return 0;
    // The decode and the window's making (the X connection, the GL context) are independent.
    prefetch_command_line_picture(argc, argv);
    if (!error_pending()) set_screen(0, 0, 0, screen_mode_given);
    devices_init();
    open_window_at_start(window_argc, window_argv);
    register_long_rest_hook(give_back_resting_memory);
    if (!start_thread(program_thread_main, nullptr) || !start_timer_thread()) {
        std::fputs("cannot start the runtime's threads\n", stderr);
        // At once: the program thread may be running already.
        end_process(1, process_end::at_once);
    }
    run_window_loop(window_argc, window_argv);
}
