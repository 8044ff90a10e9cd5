// Shared set-up for the input tests: fresh strings, keyboard, mouse and device tables, no pending
// error, and helpers that read the key buffers back as plain values.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orv::test {

class input_test : public ::testing::Test {
   protected:
    void SetUp() override;
    void TearDown() override;
};

// Every key_hit answer until the queue is empty.
std::vector<int32_t> drain_key_hits();
// Every key_read_text answer until the buffer is empty, each as a byte string.
std::vector<std::string> drain_key_texts();
// The next key_read_text answer as a byte string.
std::string next_key_text();

}  // namespace orv::test
