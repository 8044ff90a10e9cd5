// Running a dialog helper program with an argument vector and reading its answer. Any thread;
// each call starts and waits for its own child.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/dialogs/dialogs.h"

namespace orv {

struct helper_result {
    int exit_status;     // 0-255; 255 when the helper died from a signal
    std::string output;  // standard output, one trailing newline removed
};

// Counts a dialog in dialogs_open for as long as it waits for the user's answer.
class dialog_wait {
   public:
    dialog_wait();
    ~dialog_wait();
    dialog_wait(const dialog_wait&) = delete;
    dialog_wait& operator=(const dialog_wait&) = delete;
};

// The helper to use now: none without a display, without a helper on PATH, or when the console
// back end was chosen.
std::optional<dialog_helper> find_dialog_helper();

// Starts argv[0] (searched on PATH) with stdin from /dev/null and stderr discarded, waits for it.
// nullopt when it could not be started.
std::optional<helper_result> run_helper(const std::vector<std::string>& argv);

// Console fallbacks (stderr for the text, answers from a terminal on stdin, otherwise "no").
int32_t console_message_box(const std::string& title, const std::string& message,
                            const std::string& dialog_type);
void console_notify(const std::string& title, const std::string& message);
// hidden: the typed text is not echoed. nullopt when there is no terminal or nothing was typed.
std::optional<std::string> console_read_answer(const std::string& title, const std::string& prompt,
                                               bool hidden);

}  // namespace orv
