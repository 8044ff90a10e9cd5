// Tests of the start-up prefetch through load_image: the picture decoded ahead is the one a plain
// load gives, and a prefetch of another file, or of a file changed since, never shows its
// picture in place of the file load_image is asked for.
#include "imageio/picture_prefetch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/control_words.h"
#include "graphics/image_store.h"
#include "imageio/image_files.h"
#include "imageio/image_loading.h"

namespace orv {
namespace {

using test::rgba_picture;

class picture_prefetch : public ::testing::Test {
   protected:
    void SetUp() override {
        image_store_init();
        pending_error.store(0);
        event_pending.store(0);
    }

    static std::vector<uint32_t> loaded_pixels(const std::string& path) {
        const int32_t handle = load_image_text(path, 32, {}, load_mode_given);
        if (handle >= -1) return {};
        const image_record& r = *image_at(uint32_t(-handle));
        std::vector<uint32_t> out(size_t{r.width} * r.height);
        std::memcpy(out.data(), r.pixels, out.size() * 4);
        free_image(handle, image_handle_given);
        return out;
    }

    static std::vector<uint32_t> argb_of(const rgba_picture& p) {
        std::vector<uint32_t> out;
        for (uint32_t y = 0; y < p.height; ++y)
            for (uint32_t x = 0; x < p.width; ++x) out.push_back(p.argb(x, y));
        return out;
    }

    test::temp_dir dir;
};

// A picture whose every pixel differs from the gradient's: the two files cannot be mistaken.
rgba_picture inverted(rgba_picture p) {
    for (size_t i = 0; i < p.rgba.size(); i += 4)
        for (size_t c = 0; c < 3; ++c) p.rgba[i + c] = uint8_t(255 - p.rgba[i + c]);
    return p;
}

TEST_F(picture_prefetch, the_prefetched_picture_is_the_one_a_plain_load_gives) {
    const rgba_picture p = test::gradient_picture(37, 23);
    const std::string path = dir.write("a.png", test::encode_png(p));
    prefetch_picture(path);
    EXPECT_EQ(loaded_pixels(path), argb_of(p));
    // Taken over once: the next load decodes the file as usual and still gives the picture.
    EXPECT_EQ(loaded_pixels(path), argb_of(p));
}

TEST_F(picture_prefetch, a_prefetch_of_another_file_is_dropped) {
    const rgba_picture a = test::gradient_picture(20, 10);
    const rgba_picture b = inverted(a);
    const std::string path_a = dir.write("a.png", test::encode_png(a));
    const std::string path_b = dir.write("b.png", test::encode_png(b));
    prefetch_picture(path_a);
    EXPECT_EQ(loaded_pixels(path_b), argb_of(b));
    // The prefetch was dropped: A loads from its file.
    EXPECT_EQ(loaded_pixels(path_a), argb_of(a));
}

TEST_F(picture_prefetch, a_file_replaced_or_rewritten_after_the_prefetch_loads_anew) {
    const rgba_picture first = test::gradient_picture(31, 17);
    const rgba_picture second = inverted(first);
    // Rewritten in place (same inode, new size or time) and replaced by another file (new inode)
    // under the same name.
    for (bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replaced" : "rewritten");
        const std::string path = dir.write("p.png", test::encode_png(first));
        prefetch_picture(path);
        if (replace) {
            const std::string other = dir.write("q.png", test::encode_png(second));
            ASSERT_EQ(rename(other.c_str(), path.c_str()), 0);
        } else {
            // A later modification time even on a coarse clock, with a size that differs too.
            usleep(20000);
            dir.write("p.png", test::encode_png(second));
        }
        EXPECT_EQ(loaded_pixels(path), argb_of(second));
    }
}

TEST_F(picture_prefetch, a_file_that_is_no_picture_loads_as_nothing) {
    const std::string path = dir.write_text("notes.png", "no picture here");
    prefetch_picture(path);
    EXPECT_EQ(load_image_text(path, 32, {}, load_mode_given), -1);
    EXPECT_EQ(pending_error.load(), 0u);
}

}  // namespace
}  // namespace orv
