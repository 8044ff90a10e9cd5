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

// Without width, height and viewBox (or with sizes librsvg rejects, such as negative ones), the
// picture is as large as what it draws, rounded up, and is drawn where it is: librsvg's own
// rsvg-convert gives these sizes and pixels.
TEST(svg_units, picture_without_a_size_is_as_large_as_its_drawing) {
    struct size_case {
        const char* attributes;
        const char* content;
        uint32_t expected_w, expected_h;
    };
    const size_case cases[] = {
        {"", R"(<rect x="1" y="1" width="198" height="198" fill="none" stroke="black"/>)", 199,
         199},
        {R"(width="-50" height="-100")",
         R"(<rect x="1" y="1" width="198" height="198" fill="none" stroke="black"/>)", 199, 199},
        {"", R"(<circle cx="50" cy="40" r="10.3" fill="red"/>)", 21, 21},
        {"", R"(<rect x="2" y="3" width="4" height="5" fill="red"/>)", 4, 5},
    };
    for (const size_case& c : cases) {
        const std::string svg = std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" )") +
                                c.attributes + ">" + c.content + "</svg>";
        decoded_picture pic;
        ASSERT_TRUE(decode_svg(reinterpret_cast<const uint8_t*>(svg.data()), svg.size(), 1, pic))
            << svg;
        EXPECT_EQ(pic.width, c.expected_w) << svg;
        EXPECT_EQ(pic.height, c.expected_h) << svg;
    }
    // The small red rectangle keeps its place: pixel (2, 3) is red, (1, 2) is clear.
    const std::string svg =
        R"(<svg xmlns="http://www.w3.org/2000/svg"><rect x="2" y="3" width="4" height="5" fill="red"/></svg>)";
    decoded_picture pic;
    ASSERT_TRUE(decode_svg(reinterpret_cast<const uint8_t*>(svg.data()), svg.size(), 1, pic));
    const uint8_t* red = pic.rgba + (3 * pic.width + 2) * 4;
    const int red_at = pic.order == pixel_order::argb_words ? 2 : 0;
    EXPECT_EQ(red[red_at], 255);
    EXPECT_EQ(red[1], 0);
    EXPECT_EQ(red[2 - red_at], 0);
    EXPECT_EQ(red[3], 255);
    EXPECT_EQ(pic.rgba[(2 * pic.width + 1) * 4 + 3], 0);
}

}  // namespace
}  // namespace orv
