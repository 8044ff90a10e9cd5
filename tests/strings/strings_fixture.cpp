// Shared helpers for the strings tests (see strings_fixture.h).
#include "strings/strings_fixture.h"

#include <cstring>

#include "core/control_words.h"

namespace orv::test {

// Resets string state around each test and converts between std::string and runtime strings. SetUp
// drains the error after strings_init, so a test starts with none pending even if that call raises
// one.
void strings_test::SetUp() {
    strings_init();
    take_error();
}

void strings_test::TearDown() {
    take_error();
}

std::string text_of(const rt_string* s) {
    // Built from the stored length, so zero bytes inside the text survive.
    return std::string(reinterpret_cast<const char*>(s->data), static_cast<size_t>(s->length));
}

rt_string* variable(const std::string& value) {
    rt_string* v = str_new_permanent(static_cast<uint32_t>(value.size()));
    if (!value.empty()) std::memcpy(v->data, value.data(), value.size());
    return v;
}

rt_string* temp(const std::string& value) {
    rt_string* t = str_new_temp(static_cast<uint32_t>(value.size()));
    if (!value.empty()) std::memcpy(t->data, value.data(), value.size());
    return t;
}

rt_string* view(const std::string& value) {
    return str_new_text(value.data(), value.size());
}

}  // namespace orv::test
