// Tests of the start-up prefetch through load_image: the picture decoded ahead is the one a plain
// load gives, and a prefetch of another file, or of a file changed since, never shows its
// picture in place of the file load_image is asked for. A JPEG handed over while its rows are
// still being decoded gives, row for row, the finished decode's pixels, and freeing it (or
// starting the store over) while it decodes stops the decode.
#include "imageio/picture_prefetch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "core/control_words.h"
#include "graphics/blit.h"
#include "graphics/image_store.h"
#include "imageio/image_files.h"
#include "imageio/image_loading.h"
#include "imageio/jpeg_decoder.h"
#include "imageio/jpeg_png_files.h"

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
        wait_for_all_rows(r);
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

// A JPEG whose every row differs from its neighbours.
test::bytes busy_jpeg(uint32_t width, uint32_t height, const test::jpeg_options& o = {}) {
    return test::write_jpeg(width, height, test::busy_samples(width, height, o.components), o);
}

// The words of the one-thread decode that ran to its end.
std::vector<uint32_t> finished_decode(const test::bytes& file) {
    decoded_picture pic;
    if (!decode_jpeg_split(file.data(), file.size(), pic, jpeg_one_thread)) return {};
    std::vector<uint32_t> out(size_t{pic.width} * pic.height);
    std::memcpy(out.data(), pic.rgba, out.size() * 4);
    return out;
}

// Rows first .. first + count - 1 of `handle`, as put_image copies them into an image of their
// own (the way the viewer draws the picture's window and scrolls).
std::vector<uint32_t> rows_drawn(int32_t handle, int32_t first, int32_t count) {
    const int32_t width = image_width(handle, image_handle_given);
    const int32_t into = new_image(width, count, image_mode_32bit, image_mode_given);
    put_image(handle, into, blit_both_handles | blit_dest_rect | blit_source_rect, 0, 0, width - 1,
              count - 1, 0, first, width - 1, first + count - 1);
    const image_record& r = *image_at(uint32_t(-into));
    std::vector<uint32_t> out(size_t(width) * size_t(count));
    std::memcpy(out.data(), r.pixels, out.size() * 4);
    free_image(into, image_handle_given);
    return out;
}

std::vector<uint32_t> rows_of(const std::vector<uint32_t>& all, uint32_t width, uint32_t first,
                              uint32_t count) {
    const auto from = all.begin() + ptrdiff_t(size_t{first} * width);
    return {from, from + ptrdiff_t(size_t{count} * width)};
}

TEST_F(picture_prefetch, rows_read_while_the_jpeg_decodes_are_the_finished_decodes_rows) {
    struct layout {
        const char* what;
        uint32_t width, height;
        test::jpeg_options options;
        bool streamed;  // handed over before its last row
    };
    test::jpeg_options progressive, grey, restarts, turned, cmyk;
    progressive.progressive = true;
    grey.components = 1;
    restarts.restart_rows = 1;
    turned.orientation = 6;
    cmyk.components = 4;
    // The first is divided between two threads (over jpeg_split_min_pixels).
    const layout layouts[] = {
        {"two threads", 2400, 1700, {}, true},
        {"one thread, restart markers", 1201, 999, restarts, true},
        {"progressive", 1200, 1000, progressive, true},
        {"grey", 1200, 1000, grey, true},
        {"turned (decoded whole first)", 1000, 1200, turned, false},
        {"CMYK (decoded whole first)", 1000, 1000, cmyk, false},
    };
    for (const layout& l : layouts) {
        SCOPED_TRACE(l.what);
        const test::bytes file = busy_jpeg(l.width, l.height, l.options);
        const std::vector<uint32_t> want = finished_decode(file);
        ASSERT_FALSE(want.empty());
        const std::string path = dir.write("p.jpg", file);
        prefetch_picture(path);
        const int32_t handle = load_image_text(path, 32, {}, load_mode_given);
        ASSERT_LT(handle, -1);
        EXPECT_EQ(pending_rows_slot() == uint32_t(-handle), l.streamed);
        const auto w = uint32_t(image_width(handle, image_handle_given));
        const auto h = uint32_t(image_height(handle, image_handle_given));
        const uint32_t screen_rows = std::min(h, 980u);
        // The screen's window at the top, then a scroll to the bottom, then the whole picture.
        EXPECT_EQ(rows_drawn(handle, 0, int32_t(screen_rows)), rows_of(want, w, 0, screen_rows));
        EXPECT_EQ(rows_drawn(handle, int32_t(h - 100), 100), rows_of(want, w, h - 100, 100));
        const int32_t copy = copy_image(handle, image_mode_32bit, image_mode_given);
        ASSERT_LT(copy, -1);
        const image_record& c = *image_at(uint32_t(-copy));
        EXPECT_EQ(std::memcmp(c.pixels, want.data(), want.size() * 4), 0);
        free_image(copy, image_handle_given);
        free_image(handle, image_handle_given);
        EXPECT_EQ(pending_rows_slot(), 0u);
    }
}

TEST_F(picture_prefetch, a_picture_freed_while_its_rows_are_decoded_stops_the_decode) {
    const test::bytes file = busy_jpeg(2400, 1700);
    const std::string path = dir.write("big.jpg", file);
    const rgba_picture small = test::gradient_picture(40, 30);
    const std::string small_path = dir.write("small.png", test::encode_png(small));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        prefetch_picture(path);
        const int32_t handle = load_image_text(path, 32, {}, load_mode_given);
        ASSERT_LT(handle, -1);
        free_image(handle, image_handle_given);
        EXPECT_EQ(pending_rows_slot(), 0u);
        EXPECT_EQ(pending_error.load(), 0u);
        // The store goes on as usual: the next picture loads whole (prefetched when the last
        // prefetch's thread is done by now, decoded here when not).
        prefetch_picture(small_path);
        EXPECT_EQ(loaded_pixels(small_path), argb_of(small));
    }
    // Left decoding: the store started over (the next test's set-up) stops it.
    prefetch_picture(path);
    EXPECT_LT(load_image_text(path, 32, {}, load_mode_given), -1);
}

TEST_F(picture_prefetch, every_file_gives_what_a_decode_finished_before_load_image_gives) {
    const test::bytes good = busy_jpeg(1300, 900);
    test::bytes cut_in_scan(good.begin(), good.begin() + ptrdiff_t(good.size() / 2));
    test::bytes cut_in_header(good.begin(), good.begin() + 40);
    test::bytes damaged_scan = good;
    for (size_t i = good.size() / 3; i < good.size() / 3 + 64; ++i) damaged_scan[i] = 0xFF;
    struct file_case {
        const char* what;
        test::bytes bytes;
    };
    const file_case cases[] = {
        {"whole", good},
        {"cut short in its scan", cut_in_scan},
        {"cut short in its header", cut_in_header},
        {"damaged scan data", damaged_scan},
        {"a PNG", test::encode_png(test::gradient_picture(300, 200))},
    };
    for (const file_case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.write("f.jpg", c.bytes);
        const std::vector<uint32_t> plain = loaded_pixels(path);
        prefetch_picture(path);
        EXPECT_EQ(loaded_pixels(path), plain);
    }
}

}  // namespace
}  // namespace orv
