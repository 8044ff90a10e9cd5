// Tests of the look ahead at a PNG's picture data on its own: the filter type of every row is
// seen wherever the rows fall in the inflater's output pieces, and a check that is stopped or
// given another start of the picture data is never certain. (The decoder's verdicts on whole
// files, damaged and sound, are tested through the start-up prefetch.)
#include "imageio/png_data_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imageio/png_chunks.h"

namespace orv {
namespace {

using test::bytes;

struct grey_png {
    bytes file;
    png_data_layout layout;
};

// An 8-bit grey PNG of `height` rows of `width` samples, every filter type 0 to 4 in turn but
// `bad_row`'s, which is 5.
grey_png grey_file(uint32_t width, uint32_t height, int64_t bad_row) {
    bytes rows;
    for (uint32_t y = 0; y < height; ++y) {
        rows.push_back(y == bad_row ? 5 : uint8_t(y % 5));
        for (uint32_t x = 0; x < width; ++x) rows.push_back(uint8_t(x * 7 + y));
    }
    const bytes ihdr = {uint8_t(width >> 24),
                        uint8_t(width >> 16),
                        uint8_t(width >> 8),
                        uint8_t(width),
                        uint8_t(height >> 24),
                        uint8_t(height >> 16),
                        uint8_t(height >> 8),
                        uint8_t(height),
                        8,
                        0,
                        0,
                        0,
                        0};
    const std::vector<test::png_chunk> chunks = {
        {"IHDR", ihdr, false}, {"IDAT", test::deflated(rows, 6), false}, {"IEND", {}, false}};
    return {test::png_file(chunks), {8 + 12 + ihdr.size(), height, width}};
}

png_data_verdict verdict_of(const grey_png& p, const std::atomic<int32_t>* stop = nullptr) {
    return check_png_data(p.file.data(), p.file.size(), p.layout, stop);
}

TEST(png_data_check, a_bad_filter_type_is_found_wherever_the_output_pieces_divide_the_rows) {
    // Rows of 64 KiB and a byte more or less put the filter bytes on, just before and just after
    // the ends of the inflater's 64 KiB pieces; short rows put many in one piece.
    for (const uint32_t width : {65535u, 65534u, 65536u, 999u}) {
        constexpr uint32_t height = 40;
        SCOPED_TRACE("rows of " + std::to_string(width + 1) + " bytes");
        EXPECT_EQ(verdict_of(grey_file(width, height, -1)), png_data_verdict::certain);
        for (const int64_t bad : {0, 1, 17, 38, 39}) {
            SCOPED_TRACE("filter type 5 in row " + std::to_string(bad));
            EXPECT_EQ(verdict_of(grey_file(width, height, bad)), png_data_verdict::uncertain);
        }
    }
}

TEST(png_data_check, a_stopped_check_or_another_start_of_the_data_is_not_certain) {
    grey_png p = grey_file(999, 40, -1);
    ASSERT_EQ(verdict_of(p), png_data_verdict::certain);
    const std::atomic<int32_t> stop{1};
    EXPECT_EQ(verdict_of(p, &stop), png_data_verdict::uncertain);
    p.layout.first_idat += 1;
    EXPECT_EQ(verdict_of(p), png_data_verdict::uncertain);
    p.layout.first_idat -= 1;
    p.layout.height -= 1;  // the data holds a row more than the header says
    EXPECT_EQ(verdict_of(p), png_data_verdict::uncertain);
}

}  // namespace
}  // namespace orv
