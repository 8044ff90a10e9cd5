// Spawning the encoders the tests make their fixtures with. Test thread only.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>

#include "imageio/tool_runner.h"

// Starts a tool directly, without a shell, and waits for it to end; the child inherits this
// environment.
extern char** environ;

namespace orv::test {

int run_tool(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // The pointers refer to the strings in args, which outlive the call; args must begin with the
    // program's name.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // Searches the PATH for a name without a slash, and returns an error number on failure.
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> fill_in(const std::vector<std::string>& command, const std::string& in,
                                 const std::string& out) {
    std::vector<std::string> args;
    // Only an argument that is exactly a placeholder is replaced; one that merely contains it
    // stays as it is.
    for (const std::string& a : command) args.push_back(a == "{in}" ? in : a == "{out}" ? out : a);
    return args;
}

bytes read_bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace orv::test
