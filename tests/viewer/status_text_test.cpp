// The viewer's number field: comma grouping, zero padding, digits dropped from the left, and no
// temporaries or working memory left behind by the procedure.
#include <gtest/gtest.h>

#include "startup/statement.h"
#include "viewer/viewer.h"
#include "viewer/viewer_fixture.h"

namespace orv {
namespace {

using status_text = test::viewer_runtime;

// Runs format_grouped over a table of values and field widths, then in a long loop that watches
// for leftover memory. The width is passed through viewer.number_width, so each test sets it
// before calling, and the result is a temporary that must be read before str_release_temps.
struct grouped_case {
    float x;
    float width;
    const char* expected;
};

TEST_F(status_text, format_grouped_pads_groups_and_cuts_to_the_field) {
    // The width counts commas too: 123456 becomes 123,456, and a field of 6 keeps the last six
    // characters, 23,456.
    const grouped_case cases[] = {
        {0, 6, "00,000"},     {7, 6, "00,007"},        {999, 6, "00,999"},
        {1000, 6, "01,000"},  {12345, 6, "12,345"},    {123456, 6, "23,456"},
        {120, 6, "00,120"},   {1035, 6, "01,035"},     {100000, 6, "00,000"},
        {-1234, 6, "-1,234"}, {12345, 9, "0,012,345"}, {1234567, 19, "000,000,001,234,567"},
        {5, 1, "5"},
    };
    for (const grouped_case& c : cases) {
        viewer.number_width = c.width;
        uint32_t mark = str_temp_mark();
        rt_string* r = format_grouped(c.x);
        EXPECT_EQ(bytes(r), c.expected) << "x = " << c.x << ", width " << c.width;
        EXPECT_TRUE(r->is_temp) << "the result is released by the caller's statement end";
        str_release_temps(mark);
        EXPECT_EQ(str_temp_mark(), mark);
    }
    EXPECT_EQ(dialogs_shown(), 0);
}

TEST_F(status_text, format_grouped_gives_back_its_working_memory) {
    viewer.number_width = 6;
    void* top = local_top();
    uint32_t mark = str_temp_mark();
    // Many rounds let even a small leak per call show; the largest value, 19999 * 37 = 739963, is
    // still exact in a float.
    for (int i = 0; i < 20000; ++i) {
        format_grouped(static_cast<float>(i * 37));
        str_release_temps(mark);
    }
    EXPECT_EQ(local_top(), top);
    EXPECT_EQ(str_temp_mark(), mark);
}

}  // namespace
}  // namespace orv
