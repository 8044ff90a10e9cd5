// Finding and running the dialog helper program (zenity, else kdialog). Any thread; no shared
// state besides the back-end choice, which is one atomic word.
#include "core/dialogs/helper_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "core/control_words.h"

extern char** environ;

namespace orv {

namespace {

// Written by set_dialog_backend (any thread, usually tests), read by every dialog.
std::atomic<dialog_backend> backend{dialog_backend::automatic};

bool on_path(const char* program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string dirs = path;
    size_t start = 0;
    for (;;) {
        size_t colon = dirs.find(':', start);
        std::string dir = dirs.substr(start, colon - start);
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        if (colon == std::string::npos) return false;
        start = colon + 1;
    }
}

std::string read_all(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, size_t(n));
        } else if (n == 0 || errno != EINTR) {
            return text;
        }
    }
}

int wait_for(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return 255;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

}  // namespace

dialog_wait::dialog_wait() {
    dialogs_open.fetch_add(1, std::memory_order_acq_rel);
}
dialog_wait::~dialog_wait() {
    dialogs_open.fetch_sub(1, std::memory_order_acq_rel);
}

void set_dialog_backend(dialog_backend b) {
    backend.store(b, std::memory_order_release);
}

std::optional<dialog_helper> find_dialog_helper() {
    if (backend.load(std::memory_order_acquire) == dialog_backend::console) return std::nullopt;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return std::nullopt;
    if (on_path("zenity")) return dialog_helper::zenity;
    if (on_path("kdialog")) return dialog_helper::kdialog;
    return std::nullopt;
}

std::optional<helper_result> run_helper(const std::vector<std::string>& argv) {
    if (argv.empty()) return std::nullopt;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    if (failed) {
        close(pipe_fds[0]);
        return std::nullopt;
    }
    // The helper is waited for even when the window is closed meanwhile: the orderly exit holds
    // off while the count is up, so that no helper outlives the process.
    dialog_wait waiting;
    helper_result result{0, read_all(pipe_fds[0])};
    close(pipe_fds[0]);
    result.exit_status = wait_for(pid);
    if (!result.output.empty() && result.output.back() == '\n') result.output.pop_back();
    return result;
}

}  // namespace orv
