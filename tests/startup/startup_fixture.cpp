// Shared helpers of the start-up library tests (see startup_fixture.h). Test thread only.
#include "startup/startup_fixture.h"

#include <cstring>

#include "core/control_words.h"

namespace orv::test {

void startup_test::SetUp() {
    strings_init();
    take_error();
}

void startup_test::TearDown() {
    take_error();
}

std::string text_of(const rt_string* s) {
    if (!s || s->length <= 0) return {};
    return std::string(reinterpret_cast<const char*>(s->data), size_t(s->length));
}

rt_string* temp(const std::string& value) {
    rt_string* t = str_new_temp(uint32_t(value.size()));
    if (!value.empty()) std::memcpy(t->data, value.data(), value.size());
    return t;
}

}  // namespace orv::test
