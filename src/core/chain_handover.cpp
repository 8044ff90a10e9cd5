// Reading the hand-over file through which a chaining program passes its working directory and
// screen to the program it starts. Program thread only (start of the program body).
#include <cstdio>

#include "core/process.h"

namespace orv {

namespace {

// Little-endian 32-bit reads; false at the end of the file.
bool read_int32(std::FILE* f, int32_t& value) {
    uint8_t b[4];
    if (std::fread(b, 1, 4, f) != 4) return false;
    value =
        int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    return true;
}

// The saved screen: records while the tag is a screen tag; the first other value is the closing
// integer. Records this build cannot recreate are skipped by their length.
void read_screen_records(std::FILE* f, void (*on_screen_mode)(int32_t)) {
    constexpr int32_t tag_screen_mode = 256, tag_last = 260;
    int32_t tag = 0, length = 0;
    while (read_int32(f, tag) && tag >= tag_screen_mode && tag <= tag_last) {
        if (!read_int32(f, length) || length < 0) return;
        int32_t mode = 0;
        if (tag == tag_screen_mode && length == 4) {
            if (!read_int32(f, mode)) return;
            if (on_screen_mode) on_screen_mode(mode);
        } else if (std::fseek(f, length, SEEK_CUR) != 0) {
            return;
        }
    }
}

}  // namespace

std::optional<std::string> read_chain_handover(const std::string& path,
                                               void (*on_screen_mode)(int32_t mode)) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    int32_t first = 0, length = 0;
    std::optional<std::string> directory;
    if (read_int32(f, first) && read_int32(f, length) && length >= 0 && length <= 4095) {
        std::string text(size_t(length), '\0');
        if (std::fread(text.data(), 1, text.size(), f) == text.size()) {
            directory = std::move(text);
            read_screen_records(f, on_screen_mode);
        }
    }
    std::fclose(f);
    std::remove(path.c_str());
    return directory;
}

}  // namespace orv
