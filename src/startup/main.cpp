// The process entry: separates the window system's X options from the program's arguments,
// prepares the runtime's tables, moves to the executable's folder, keeps the command line (which
// the program may answer at once, as the viewer's --help does), selects the default screen, opens
// the window and starts the program and timer threads, then gives the main thread to the window
// loop for good. Main thread; the program thread's routine is here too.
#include <malloc.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
// quarter megabyte or more in its own mapping, whose untouched pages take no memory and whose
// pages go back to the system when it is freed. The string lists and the image table (half a
// megabyte each, zero-filled, and mostly never written) are such blocks too: inside the heap the
// allocator would clear them, which makes every page of them resident. The software renderer's
// per-draw blocks are smaller and stay in the heap, where their reuse costs no system call.
static void keep_large_blocks_apart() {
    constexpr int large_block = 1 << 18;
    mallopt(M_MMAP_THRESHOLD, large_block);
}

// Each thread that allocates would otherwise get a heap of its own, up to eight per core, and each
// such heap reserves 64 MiB of address space: with the software renderer's threads that came to
// gigabytes a picture could not have under an address-space limit. Two heaps are enough: blocks
// of a quarter megabyte or more have mappings of their own, and small ones come from each thread's
// cache first. A count the user gave (MALLOC_ARENA_MAX, or the glibc.malloc.arena_max tunable) is
// kept.
static void bound_malloc_heaps() {
    constexpr int heaps = 2;
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    if (std::getenv("MALLOC_ARENA_MAX") || (tunables && std::strstr(tunables, "arena_max"))) return;
    mallopt(M_ARENA_MAX, heaps);
}

// A thread's stack is as large as the process's stack limit, 8 MiB by default, all of it address
// space reserved at its start. The OpenGL driver starts its threads while the window is made, and
// Mesa's software renderer starts 32 of them on 15 cores: a quarter of a gigabyte. While the
// window is made, the default is lowered to 2 MiB (ample for a renderer thread; a smaller limit
// the user set is kept); the runtime's own threads, which run the program and the decoders, keep
// the full default (a JPEG lower-part thread the prefetch starts meanwhile gets 2 MiB, which
// libjpeg needs far less than). True when the default was lowered; `before` then holds the one to
// put back.
static bool lower_thread_stacks(pthread_attr_t& before) {
    constexpr size_t stack_bytes = size_t{2} << 20;
    if (pthread_getattr_default_np(&before) != 0) return false;
    pthread_attr_t lowered;
    size_t current = 0;
    bool changed = false;
    if (pthread_attr_getstacksize(&before, &current) == 0 && current > stack_bytes &&
        pthread_getattr_default_np(&lowered) == 0) {
        changed = pthread_attr_setstacksize(&lowered, stack_bytes) == 0 &&
                  pthread_setattr_default_np(&lowered) == 0;
        pthread_attr_destroy(&lowered);
    }
    if (!changed) pthread_attr_destroy(&before);
    return changed;
}

static void restore_thread_stacks(pthread_attr_t& before) {
    pthread_setattr_default_np(&before);
    pthread_attr_destroy(&before);
}

int main(int argc, char** argv) {
    using namespace orv;
    keep_large_blocks_apart();
    bound_malloc_heaps();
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
    pthread_attr_t stacks;
    const bool stacks_lowered = lower_thread_stacks(stacks);
    open_window_at_start(window_argc, window_argv);
    if (stacks_lowered) restore_thread_stacks(stacks);
    register_long_rest_hook(give_back_resting_memory);
    register_rest_end_hook(take_up_resting_memory);
    if (start_thread(program_thread_main, nullptr) && start_timer_thread()) {
        run_window_loop(window_argc, window_argv);  // returns only without a frame thread
    }
    std::fputs("cannot start the runtime's threads\n", stderr);
    // At once: the program thread may be running already.
    end_process(1, process_end::at_once);
}
