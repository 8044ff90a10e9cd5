// SVG sizes in physical units: librsvg's conversion at 96 dots per inch lands a hair below whole
// numbers (25.4 mm gives 95.999998), and such a size must count as the whole number rather than
// be truncated one pixel short; sizes further from a whole number are still truncated.
#include <gtest/gtest.h>

#include <string>

#include "imageio/decoders.h"

namespace orv {
namespace {

TEST(svg_units, sizes_within_a_ten_thousandth_of_a_whole_number_count_as_it) {
    struct size_case {
        const char *width, *height;
        uint32_t factor, expected_w, expected_h;
    };
    const size_case cases[] = {
        {"25.4mm", "2.54cm", 1, 96, 96},
        {"1in", "0.5in", 1, 96, 48},
        {"72pt", "36pt", 1, 96, 48},
        {"6pc", "3pc", 1, 96, 48},
        {"25.4mm", "1in", 2, 192, 192},
        {"10mm", "1cm", 1, 37, 37},
        {"5px", "7", 1, 5, 7},
        {"95.99995px", "95.99px", 1, 96, 95},
        {"0.99995in", "12.7mm", 3, 285, 144},
    };
    for (const size_case& c : cases) {
        const std::string svg = std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width=")") +
                                c.width + R"(" height=")" + c.height + R"("/>)";
        decoded_picture pic;
        ASSERT_TRUE(
            decode_svg(reinterpret_cast<const uint8_t*>(svg.data()), svg.size(), c.factor, pic))
            << svg;
        EXPECT_EQ(pic.width, c.expected_w) << svg;
        EXPECT_EQ(pic.height, c.expected_h) << svg;
    }
}

}  // namespace
}  // namespace orv
