// Tests of the JPEG decode divided between two threads: for every layout, the picture must equal
// the one-thread decode of the same bytes byte for byte wherever the rows are divided, also in
// the rows just after the division (where the second thread's upsampling starts from rows it only
// skipped), in a file cut short and in a turned picture.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "imageio/jpeg_decoder.h"
#include "imageio/jpeg_png_files.h"

namespace orv {
namespace {

using test::busy_samples;
using test::bytes;
using test::jpeg_options;
using test::write_jpeg;

struct decode_result {
    bool ok = false;
    uint32_t width = 0, height = 0;
    bytes pixels;
};

decode_result decode(const bytes& file, jpeg_split split) {
    decoded_picture pic;
    decode_result r;
    r.ok = decode_jpeg_split(file.data(), file.size(), pic, split);
    if (r.ok) {
        r.width = pic.width;
        r.height = pic.height;
        r.pixels.assign(pic.rgba, pic.rgba + pic.byte_size());
    }
    return r;
}

// The first row of `got` that differs from `want`, or -1.
int64_t first_differing_row(const decode_result& want, const decode_result& got) {
    const size_t stride = size_t{want.width} * 4;
    for (uint32_t y = 0; y < want.height; ++y) {
        if (std::memcmp(want.pixels.data() + y * stride, got.pixels.data() + y * stride, stride) !=
            0)
            return y;
    }
    return -1;
}

void expect_same_as_one_thread(const bytes& file, const std::vector<jpeg_split>& splits,
                               const std::string& what) {
    const decode_result one = decode(file, jpeg_one_thread);
    ASSERT_TRUE(one.ok) << what;
    for (const jpeg_split split : splits) {
        const decode_result two = decode(file, split);
        ASSERT_TRUE(two.ok) << what << ", split at " << split.row;
        ASSERT_EQ(two.width, one.width) << what;
        ASSERT_EQ(two.height, one.height) << what;
        EXPECT_EQ(first_differing_row(one, two), -1) << what << ", split at " << split.row;
    }
}

// Every row of the first three 16-row groups (a 4:2:0 file's rows come in groups of 16), then
// every seventh row to the last.
std::vector<jpeg_split> splits_for(uint32_t height) {
    std::vector<jpeg_split> splits;
    for (uint32_t row = 1; row < 48 && row < height; ++row) splits.push_back(jpeg_split_at(row));
    for (uint32_t row = 48; row < height; row += 7) splits.push_back(jpeg_split_at(row));
    splits.push_back(jpeg_split_at(height - 1));
    return splits;
}

TEST(jpeg_split, every_layout_equals_the_one_thread_decode_wherever_it_is_split) {
    struct split_case {
        const char* what;
        uint32_t width, height;
        jpeg_options options;
        double kept = 1.0;  // the share of the file's bytes kept: below 1, a file cut short
    };
    auto colour = [](int luma_h, int luma_v) {
        jpeg_options o;
        o.luma_h = luma_h;
        o.luma_v = luma_v;
        return o;
    };
    auto with = [](jpeg_options o, auto change) {
        change(o);
        return o;
    };
    const jpeg_options yuv420 = colour(2, 2);
    const split_case cases[] = {
        {"4:2:0", 301, 203, yuv420},
        {"4:2:2", 301, 203, colour(2, 1)},
        {"4:4:0", 301, 203, colour(1, 2)},
        {"4:4:4", 301, 203, colour(1, 1)},
        {"grey", 301, 203, with(yuv420, [](jpeg_options& o) { o.components = 1; })},
        {"CMYK", 301, 203, with(yuv420, [](jpeg_options& o) { o.components = 4; })},
        {"4:2:0, a restart marker every MCU row", 301, 203,
         with(yuv420, [](jpeg_options& o) { o.restart_rows = 1; })},
        {"4:2:0, 37 x 29", 37, 29, yuv420},
        {"4:2:0, turned a quarter (EXIF 6)", 301, 203,
         with(yuv420, [](jpeg_options& o) { o.orientation = 6; })},
        {"4:2:2, upside down and mirrored (EXIF 4)", 301, 203,
         with(colour(2, 1), [](jpeg_options& o) { o.orientation = 4; })},
        {"progressive (never split)", 301, 203,
         with(yuv420, [](jpeg_options& o) { o.progressive = true; })},
        {"4:2:0, cut after 40% of its bytes", 301, 203, yuv420, 0.4},
        {"4:4:4 with restart markers, cut after 70% of its bytes", 301, 203,
         with(colour(1, 1), [](jpeg_options& o) { o.restart_rows = 2; }), 0.7},
    };
    for (const split_case& c : cases) {
        bytes file = write_jpeg(c.width, c.height,
                                busy_samples(c.width, c.height, c.options.components), c.options);
        if (c.kept < 1.0) file.resize(size_t(double(file.size()) * c.kept));
        expect_same_as_one_thread(file, splits_for(c.height), c.what);
    }
}

// The picture size decode_jpeg divides by itself, with sides no multiple of the 16-pixel MCU,
// whole and cut short in either part.
TEST(jpeg_split, a_large_odd_sized_picture_equals_the_one_thread_decode) {
    constexpr uint32_t width = 4001, height = 2999;
    ASSERT_GE(uint64_t{width} * height, jpeg_split_min_pixels);
    const bytes whole = write_jpeg(width, height, busy_samples(width, height, 3), {});
    for (double kept : {1.0, 0.3, 0.8}) {
        const bytes file(whole.begin(),
                         whole.begin() + std::ptrdiff_t(double(whole.size()) * kept));
        expect_same_as_one_thread(file, {jpeg_split_by_size},
                                  "4001 x 2999, " + std::to_string(int(kept * 100)) + "% of it");
    }
}

}  // namespace
}  // namespace orv
