// Shared helpers of the start-up library tests: a fresh string runtime and no pending error
// around every test, and shortcuts between runtime strings and C++ text. Test thread only.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/error_fixture.h"
#include "strings/rt_string.h"

namespace orv::test {

class startup_test : public ::testing::Test {
   protected:
    void SetUp() override;
    void TearDown() override;
};

std::string text_of(const rt_string* s);
// A plain temporary holding `value`.
rt_string* temp(const std::string& value);

}  // namespace orv::test
