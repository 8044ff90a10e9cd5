// Shared set-up for the viewer's unit tests: a fresh runtime (strings, images, mouse) on the test
// thread, which stands in for the program thread, with error dialogs answered "continue" and
// counted instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "strings/rt_string.h"

namespace orv::test {

class viewer_runtime : public ::testing::Test {
   public:
    void SetUp() override;
    void TearDown() override;

    // Error dialogs shown since SetUp (each one was answered "continue").
    static int dialogs_shown();
    // A runtime string's bytes.
    static std::string bytes(const rt_string* s);
    // A new 32-bit image filled with the given pixels (row by row); returns its handle.
    static int32_t make_image(int32_t width, int32_t height, const std::vector<uint32_t>& pixels);
    // A copy of a 32-bit image's pixels.
    static std::vector<uint32_t> pixels_of(int32_t handle);
};

}  // namespace orv::test
