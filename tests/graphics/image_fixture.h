// Shared set-up for the image store and drawing tests: a fresh image store with the default
// text screen, and helpers to read pixels and take the pending error.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/error_fixture.h"
#include "graphics/image_store.h"

namespace orv::test {

class image_store_test : public ::testing::Test {
   protected:
    void SetUp() override;
    void TearDown() override;

    // A new image of the mode made the dest page; the handle.
    int32_t make_dest(int32_t width, int32_t height, int32_t mode);
    uint32_t pixel32(int32_t handle, int32_t x, int32_t y);
    uint8_t pixel8(int32_t handle, int32_t x, int32_t y);
    void fill32(int32_t handle, uint32_t colour);
    image_record& record(int32_t handle);
};

}  // namespace orv::test
