// Shared set-up for the blit tests (see blit_fixture.h).
#include "graphics/blit_fixture.h"

#include <cstring>

namespace orv::test {

// Fills images from lists of 32-bit values and reads them back in the same form, so tests can
// compare whole images whatever their pixel size. Teardown first undoes the path choice and the
// hardware queue, which are not part of any image, so a test that forced the reference path cannot
// change the next one.
void blit_test::TearDown() {
    select_blit_path(blit_path::automatic);
    register_hardware_blit_queue(nullptr);
    image_store_test::TearDown();
}

int32_t blit_test::image_with(int32_t width, int32_t height, int32_t mode,
                              const std::vector<uint32_t>& px) {
    const int32_t h = new_image(width, height, mode, image_mode_given);
    // Handles are negative and -1 means failure, so a usable one lies below -1.
    EXPECT_LT(h, -1);
    image_record& r = record(h);
    // The list's length drives the loop, so it has to match the image exactly.
    EXPECT_EQ(px.size(), size_t(width) * size_t(height));
    for (size_t i = 0; i < px.size(); ++i) {
        if (r.bytes_per_pixel == 4)
            std::memcpy(r.pixels + i * 4, &px[i], 4);
        else
            r.pixels[i] = uint8_t(px[i]);
    }
    return h;
}

int32_t blit_test::filled(int32_t width, int32_t height, int32_t mode, uint32_t value) {
    return image_with(width, height, mode, std::vector<uint32_t>(size_t(width) * height, value));
}

std::vector<uint32_t> blit_test::pixels(int32_t handle) {
    image_record& r = record(handle);
    std::vector<uint32_t> out(size_t(r.width) * r.height);
    for (size_t i = 0; i < out.size(); ++i) {
        if (r.bytes_per_pixel == 4)
            std::memcpy(&out[i], r.pixels + i * 4, 4);
        else
            out[i] = r.pixels[i];
    }
    return out;
}

// y must be below the height; row 2 of a 10-wide image is elements 20 to 29.
std::vector<uint32_t> blit_test::row(int32_t handle, int32_t y) {
    const std::vector<uint32_t> all = pixels(handle);
    const size_t w = record(handle).width;
    return std::vector<uint32_t>(all.begin() + ptrdiff_t(w * size_t(y)),
                                 all.begin() + ptrdiff_t(w * size_t(y + 1)));
}

void blit(int32_t source, int32_t dest, int32_t options, double dx1, double dy1, double dx2,
          double dy2, double sx1, double sy1, double sx2, double sy2) {
    put_image(source, dest, options | blit_source_handle | blit_dest_handle, dx1, dy1, dx2, dy2,
              sx1, sy1, sx2, sy2);
}

}  // namespace orv::test
