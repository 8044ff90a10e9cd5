// The command line and directory texts a program can ask for, and the restore of a chained start.
// Program thread only.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "core/control_words.h"
#include "core/errors.h"
#include "core/process.h"
#include "graphics/image_store.h"
#include "startup/startup.h"

namespace orv {

// The joined command line, made by start-up; kept here rather than beside main() so that a
// program that tests these operations can link them without the process entry.
rt_string* command_line = nullptr;

namespace {

rt_string* temp_text(std::string_view text) {
    rt_string* s = str_new_temp(uint32_t(text.size()));
    if (!text.empty()) std::memcpy(s->data, text.data(), text.size());
    return s;
}

std::string_view view_of(const rt_string* s) {
    if (!s || s->length <= 0) return {};
    return {reinterpret_cast<const char*>(s->data), size_t(s->length)};
}

}  // namespace

rt_string* command_line_text(int32_t index, int32_t by_index) {
    if (!by_index) return temp_text(view_of(command_line));
    if (index < 0 || index >= program_argc()) return str_new_temp(0);
    return temp_text(program_argv()[index]);
}

rt_string* current_directory() {
    int32_t error = 0;
    std::optional<std::string> dir = read_working_directory(&error);
    if (!dir) {
        signal_error(error);
        return str_new_temp(0);
    }
    return temp_text(*dir);
}

rt_string* start_directory_text() {
    return temp_text(start_directory());
}

void restore_chained_state() {
    std::optional<std::string> file = chained_handover_file(view_of(command_line));
    if (!file) return;
    auto select_mode = [](int32_t mode) {
        if (!error_pending()) set_screen(mode, 0, 0, screen_mode_given);
    };
    if (std::optional<std::string> directory = read_chain_handover(*file, select_mode)) {
        // A folder that no longer exists leaves the program where it started.
        if (!directory->empty() && chdir(directory->c_str()) != 0) std::perror("chdir");
    }
    str_assign(command_line, temp_text(strip_chained_suffix(view_of(command_line))));
}

}  // namespace orv
