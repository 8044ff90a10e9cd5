// Set-up and read-back helpers for the keyboard and mouse tests (test thread only: it plays both
// the window thread, by calling the handlers, and the program thread, by polling).
#include "input/input_fixture.h"

#include "core/control_words.h"
#include "core/devices.h"
#include "input/keyboard.h"
#include "input/mouse.h"
#include "strings/rt_string.h"

namespace orv::test {

void input_test::SetUp() {
    strings_init();
    keyboard_init();
    mouse_init();
    devices_init();
    pending_error.store(0);
    event_pending.store(0);
    suspended.store(0);
    close_requested.store(0);
    close_intercepted.store(0);
    window_close_request.store(0);
    alt_enter_handler = nullptr;
}

void input_test::TearDown() {
    pending_error.store(0);
    event_pending.store(0);
    suspended.store(0);
    close_requested.store(0);
    alt_enter_handler = nullptr;
}

std::vector<int32_t> drain_key_hits() {
    std::vector<int32_t> codes;
    while (int32_t k = key_hit()) codes.push_back(k);
    return codes;
}

std::string next_key_text() {
    rt_string* s = key_read_text();
    return std::string(reinterpret_cast<const char*>(s->data), static_cast<size_t>(s->length));
}

std::vector<std::string> drain_key_texts() {
    std::vector<std::string> texts;
    for (std::string t = next_key_text(); !t.empty(); t = next_key_text()) texts.push_back(t);
    return texts;
}

}  // namespace orv::test
