// Shared set-up for the blit tests: images filled from pixel lists, whole-image read-back, and
// the switch between the reference and the fast blit paths.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/blit.h"
#include "graphics/image_fixture.h"

namespace orv::test {

class blit_test : public image_store_test {
   protected:
    void TearDown() override;

    // A w x h image of the mode whose pixels (32-bit colours or palette indices) are given row by
    // row; the handle.
    int32_t image_with(int32_t width, int32_t height, int32_t mode,
                       const std::vector<uint32_t>& px);
    // A 32-bit or palette image of the mode filled with one value.
    int32_t filled(int32_t width, int32_t height, int32_t mode, uint32_t value);
    // Every pixel of the image, row by row (palette indices widened).
    std::vector<uint32_t> pixels(int32_t handle);
    std::vector<uint32_t> row(int32_t handle, int32_t y);
};

// put_image with both handles given (option bits 8 and 32 are added).
void blit(int32_t source, int32_t dest, int32_t options, double dx1 = 0, double dy1 = 0,
          double dx2 = 0, double dy2 = 0, double sx1 = 0, double sy1 = 0, double sx2 = 0,
          double sy2 = 0);

}  // namespace orv::test
