// Test program: echoes every key hit, key text, mouse message and change of the Space key's held
// state to the log file named by ORV_INPUT_LOG, and runs window-side commands on function keys
// (F3 list the held keys a Ctrl combination could leave, F4 set a long clipboard text, F5 read
// the clipboard, F6 crosshair cursor, F7 pointer warp, F8 hide cursor, F9 show cursor, F10 quit,
// F11 own the clipboard and read it back). Program thread.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/control_words.h"
#include "core/process.h"
#include "core/timing.h"
#include "display/clipboard.h"
#include "display/picture_rect.h"
#include "display/window_controls.h"
#include "graphics/image_store.h"
#include "input/keyboard.h"
#include "input/mouse.h"
#include "startup/startup.h"
#include "startup/statement.h"

namespace orv {

namespace {

FILE* log_file = nullptr;

void log_line(const std::string& line) {
    if (!log_file) return;
    std::fputs((line + "\n").c_str(), log_file);
    std::fflush(log_file);
}

std::string hex_of(const rt_string* s) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (int32_t i = 0; i < s->length; ++i) {
        out += digits[s->data[i] >> 4];
        out += digits[s->data[i] & 15];
    }
    return out.empty() ? "-" : out;
}

// 64-bit FNV-1a of the bytes, in hex: stands for texts too long to log whole.
std::string fnv_of(const rt_string* s) {
    uint64_t h = 14695981039346656037ull;
    for (int32_t i = 0; i < s->length; ++i) h = (h ^ s->data[i]) * 1099511628211ull;
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

void log_clipboard(const char* what) {
    auto start = std::chrono::steady_clock::now();
    rt_string* text = clipboard_text();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    std::string bytes = text->length > 4096 ? "fnv:" + fnv_of(text) : hex_of(text);
    log_line(std::string(what) + " " + std::to_string(text->length) + " " + bytes + " " +
             std::to_string(ms.count()));
}

// The codes of the held-key list among those a Ctrl combination can leave behind.
void log_held() {
    static const int32_t probes[] = {32,  13, 109, 9,      105,    50,     200013,
                                     100, 68, 4,   100306, 100305, 100304, 100303};
    // Pieces are appended one by one: GCC 12 at -O3 warns (restrict) about a false overlap in
    // line += " " + std::to_string(code).
    std::string line = "held";
    for (int32_t code : probes)
        if (key_down(code)) line.append(" ").append(std::to_string(code));
    log_line(line);
}

// Sets a clipboard text of the length given by ORV_BIG_CLIPBOARD and logs what became of it.
void set_big_clipboard() {
    const char* size = std::getenv("ORV_BIG_CLIPBOARD");
    uint32_t n = size ? static_cast<uint32_t>(std::strtoul(size, nullptr, 10)) : 0;
    rt_string* text = str_new_temp(n);
    for (uint32_t i = 0; i < n; ++i) text->data[i] = static_cast<uint8_t>('a' + i % 26);
    set_clipboard_text(text);
    log_line("bigclip error " + std::to_string(pending_error.load()));
    pending_error.store(0);  // taken here: no error dialog in the way of the next keys
}

// Function keys run the window-side operations under test.
void run_command(int32_t code) {
    switch (code) {
        case 16128:
            log_clipboard("clip");
            break;  // F5
        case 16384:
            set_mouse_cursor(str_new_cstring("crosshair"), cursor_style_given);
            log_line("cursor crosshair");
            break;
        case 16640:
            move_mouse_pointer(200, 120);
            log_line("warp");
            break;  // F7
        case 16896:
            hide_mouse_cursor();
            log_line("cursor hidden");
            break;
        case 17152:
            set_mouse_cursor(str_new_cstring(""), 0);
            log_line("cursor shown");
            break;
        case 17408:
            log_line("bye");
            system_exit();
            break;   // F10
        case 34048:  // F11
            set_clipboard_text(str_new_cstring("own text\n"));
            log_clipboard("ownclip");
            break;
        case 15616:  // F3
            log_held();
            break;
        case 15872:  // F4
            set_big_clipboard();
            break;
        default:
            break;
    }
}

void echo_mouse() {
    while (mouse_input()) {
        char line[128];
        std::snprintf(line, sizeof line, "mouse %g %g %d %d %d %d", mouse_x(), mouse_y(),
                      mouse_button(1), mouse_button(2), mouse_button(3), mouse_wheel());
        log_line(line);
    }
}

void echo_keys() {
    while (int32_t k = key_hit()) {
        log_line("hit " + std::to_string(k));
        if (k > 0) run_command(k);
    }
    for (;;) {
        rt_string* t = key_read_text();
        if (t->length == 0) break;
        std::string line = "text";
        for (int32_t i = 0; i < t->length; ++i) line.append(" ").append(std::to_string(t->data[i]));
        log_line(line);
    }
}

}  // namespace

void program_body() {
    statement_scope scope;
    const char* path = std::getenv("ORV_INPUT_LOG");
    log_file = path ? std::fopen(path, "w") : nullptr;
    set_screen(12, 0, 0,
               screen_mode_given);  // a 640 x 480 graphics page: mouse positions are page pixels
    ORV_STMT(1);
    while (picture_rect.frame_width.load() != 640) sleep_ms(10);
    log_line("ready");
    int32_t space = 0;
    for (;;) {
        echo_keys();
        echo_mouse();
        int32_t s = key_down(32);
        if (s != space) log_line("space " + std::to_string(s));
        space = s;
        ORV_STMT(2);
        sleep_ms(5);
    }
}

}  // namespace orv
