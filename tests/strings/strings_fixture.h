// Shared helpers for the strings tests: a fresh string runtime per test, and shortcuts for
// making strings from C++ text and reading them back.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/error_fixture.h"
#include "strings/rt_string.h"

namespace orv::test {

// Resets the string runtime and clears any pending error around every test.
class strings_test : public ::testing::Test {
   protected:
    void SetUp() override;
    void TearDown() override;
};

std::string text_of(const rt_string* s);
// A permanent main-pool variable holding `value` (a copy, never a view).
rt_string* variable(const std::string& value);
// A plain temporary holding `value`.
rt_string* temp(const std::string& value);
// A temporary read-only view of `value`, which must outlive the test statement.
rt_string* view(const std::string& value);

}  // namespace orv::test
