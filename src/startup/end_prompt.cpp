// The end prompt shown when a program body runs off its end: "Press any key to continue" on the
// last text row of the visible page, then a wait for a key or the window's close.
// Program thread only.
#include <cstdio>
#include <cstring>

#include "core/control_words.h"
#include "core/errors.h"
#include "core/process.h"
#include "core/timing.h"
#include "display/display_frames.h"
#include "display/window_requests.h"
#include "graphics/drawing.h"
#include "graphics/image_store.h"
#include "input/keyboard.h"
#include "startup/startup.h"

namespace orv {

namespace {

constexpr char prompt_text[] = "Press any key to continue";

// Puts the prompt on the last text row of the visible page.
void show_prompt_on_page() {
    set_dest(display_handle());
    image_record* page = dest_page();
    int32_t last_row = page ? text_rows(*page) : 0;
    if (!error_pending()) {
        if (last_row < 1) {
            signal_error(error_illegal_function_call);
        } else {
            set_print_area(last_row, last_row);
            set_text_cursor(last_row, 1, 0, 0, 0, cursor_row_given | cursor_column_given);
        }
    }
    new_line();  // scrolls and clears the one-row print area
    print_text_bytes(reinterpret_cast<const uint8_t*>(prompt_text), std::strlen(prompt_text), 0);
}

// True when a key text was waiting; the temporary is released at once.
bool key_waiting(uint32_t mark) {
    rt_string* key = key_read_text();
    bool waiting = key && key->length > 0;
    str_release_temps(mark);
    return waiting;
}

void wait_for_key() {
    uint32_t mark = str_temp_mark();
    while (key_waiting(mark)) {
    }
    auto_display_on();
    for (;;) {
        if (exit_requested.load(std::memory_order_acquire)) end_program();
        if (key_waiting(mark)) return;
        sleep_ms(100);
    }
}

}  // namespace

void end_prompt() {
    close_intercepted.store(0, std::memory_order_release);  // closing the window now always ends
    if (window_created.load(std::memory_order_acquire)) {
        show_prompt_on_page();
        wait_for_key();
    } else {
        std::fputs("\nPress enter to continue", stdout);
        std::fflush(stdout);
        std::getchar();
    }
    close_requested.store(1, std::memory_order_release);
    end_program();
}

}  // namespace orv
