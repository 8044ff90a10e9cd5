// The console back end of the dialogs: the text goes to stderr, answers are read from a terminal
// on stdin, and without a terminal every question is answered "no" (0, cancel). Any thread.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/dialogs/helper_process.h"

namespace orv {

namespace {

bool have_terminal() {
    return isatty(STDIN_FILENO) == 1;
}

std::optional<std::string> read_line(bool hidden) {
    dialog_wait waiting;
    termios saved{};
    bool echo_off = hidden && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (echo_off) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    int c = 0;
    while ((c = std::getchar()) != EOF && c != '\n') line += char(c);
    if (echo_off) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fputc('\n', stderr);
    }
    if (c == EOF && line.empty()) return std::nullopt;
    return line;
}

// y/n(/c) question on the terminal; the answer in the library's numbering.
int32_t ask(const std::string& dialog_type) {
    bool three = dialog_type == "yesnocancel";
    bool okcancel = dialog_type == "okcancel";
    std::fputs(three      ? "[y]es, [n]o, [c]ancel: "
               : okcancel ? "[o]k, [c]ancel: "
                          : "[y]es, [n]o: ",
               stderr);
    std::fflush(stderr);
    std::optional<std::string> line = read_line(false);
    char first = line && !line->empty() ? char((*line)[0] | 0x20) : '\0';
    if (first == 'y' || (okcancel && first == 'o')) return 1;
    if (three && first == 'n') return 2;
    return 0;
}

// Title and text on stderr, their control characters escaped.
void show_texts(const std::string& title, const std::string& message) {
    std::fprintf(stderr, "\n%s\n%s\n", console_safe_text(title).c_str(),
                 console_safe_text(message).c_str());
}

}  // namespace

int32_t console_message_box(const std::string& title, const std::string& message,
                            const std::string& dialog_type) {
    show_texts(title, message);
    std::fflush(stderr);
    if (dialog_type == "ok") return 1;  // nothing to choose: the message has been shown
    return have_terminal() ? ask(dialog_type) : 0;
}

void console_notify(const std::string& title, const std::string& message) {
    show_texts(title, message);
    std::fflush(stderr);
}

std::optional<std::string> console_read_answer(const std::string& title, const std::string& prompt,
                                               bool hidden) {
    show_texts(title, prompt);
    std::fflush(stderr);
    if (!have_terminal()) return std::nullopt;
    std::fputs("> ", stderr);
    std::fflush(stderr);
    return read_line(hidden);
}

}  // namespace orv
