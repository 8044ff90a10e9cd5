// Shared helpers of the core tests: a clean set of control words per test and a message-box hook
// that records what would have been shown and answers as told.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace orv::test {

struct shown_box {
    std::string title, message, dialog_type, icon;
    int32_t default_button;
};

// Boxes shown since the last reset, and the answer every box gives.
std::vector<shown_box>& shown_boxes();
void set_box_answer(int32_t answer);
// Installs the recording hook (and the console back end, so nothing reaches a desktop).
void install_box_recorder();
// A hook for death tests: writes "title|message" to stderr and answers with the set answer.
void install_box_printer();

void reset_control_words();

// Control words zeroed and the recording hook installed around every test.
class core_test : public ::testing::Test {
   protected:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace orv::test
