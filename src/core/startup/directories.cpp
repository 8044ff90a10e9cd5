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
#include "core/startup/startup.h"
#include "graphics/image_store.h"

namespace orv {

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

// Little-endian 32-bit reads from the hand-over file; false at its end.
bool read_int32(std::FILE* f, int32_t& value) {
    uint8_t b[4];
    if (std::fread(b, 1, 4, f) != 4) return false;
    value = int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                    uint32_t(b[3]) << 24);
    return true;
}

// The saved screen: records of (tag, payload length, payload) while the tag is one of the screen
// tags; the first other value is the closing integer. A screen-mode record holds the mode.
// Records this build cannot recreate are skipped.
void restore_screen_records(std::FILE* f) {
    constexpr int32_t tag_screen_mode = 256, tag_last = 260;
    int32_t tag = 0, length = 0;
    while (read_int32(f, tag) && tag >= tag_screen_mode && tag <= tag_last) {
        if (!read_int32(f, length) || length < 0) return;
        int32_t mode = 0;
        if (tag == tag_screen_mode && length == 4 && read_int32(f, mode)) {
            if (!error_pending()) set_screen(mode, 0, 0, 1);
            continue;
        }
        if (std::fseek(f, length, SEEK_CUR) != 0) return;
    }
}

// Reads the directory text and the saved screen; nullopt when the file is unreadable.
std::optional<std::string> read_handover(const std::string& name) {
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) return std::nullopt;
    int32_t first = 0, length = 0;
    std::optional<std::string> directory;
    if (read_int32(f, first) && read_int32(f, length) && length >= 0 && length <= 4095) {
        std::string text(size_t(length), '\0');
        if (std::fread(text.data(), 1, text.size(), f) == text.size()) {
            directory = std::move(text);
            restore_screen_records(f);
        }
    }
    std::fclose(f);
    std::remove(name.c_str());
    return directory;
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

rt_string* start_directory_text() { return temp_text(start_directory()); }

void restore_chained_state() {
    std::optional<std::string> file = chained_handover_file(view_of(command_line));
    if (!file) return;
    if (std::optional<std::string> directory = read_handover(*file)) {
        // A folder that no longer exists leaves the program where it started.
        if (!directory->empty() && chdir(directory->c_str()) != 0) std::perror("chdir");
    }
    str_assign(command_line, temp_text(strip_chained_suffix(view_of(command_line))));
}

}  // namespace orv
