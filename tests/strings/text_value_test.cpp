// Reading numbers from text: decimal forms, radix forms and their overflow, and inputs far
// longer than the reader's working buffers.
#include <cmath>
#include <string>

#include "strings/strings_fixture.h"

namespace orv::test {
namespace {

using text_value_test = strings_test;

// Feeds text_value a table of short texts, then texts that overflow, run to thousands of
// characters or need full long double precision. Results are compared exactly except where a long
// text makes rounding likely, and take_error separates a text that reads as 0 from one that
// overflows.
struct value_case {
    const char* text;
    long double expected;
};

TEST_F(text_value_test, decimal_and_radix_texts) {
    // Blanks and tabs are skipped even between digits, so " 1 2 " is 12, and reading stops at the
    // first character that cannot continue the number, so "1.2.3" is 1.2. A radix text filling all
    // 64 bits reads as signed, hence -1.
    const value_case cases[] = {
        {"", 0},
        {"-", 0},
        {"+", 0},
        {"E5", 0},
        {"abc", 0},
        {"12", 12},
        {" 1 2 ", 12},
        {"1,5", 1},
        {"3.25", 3.25L},
        {"-0.5", -0.5L},
        {"1.5E3", 1500},
        {"1.5D3", 1500},
        {"12.5E-1", 1.25L},
        {"0.05E1", 0.5L},
        {"&H1F", 31},
        {"&hff", 255},
        {"&B101", 5},
        {"&O17", 15},
        {"&HFFFFFFFFFFFFFFFF", -1},
        {"&H", 0},
        {"&X1", 0},
        {"&H0", 0},
        {"&HG", 0},
        {"\t-\t7", -7},
        {".5", 0.5L},
        {"-.25e+2", -25},
        {"1e", 1},
        {"1.2.3", 1.2L},
        {"2-3", 2},
        {"5&H1", 5},
        {"1e0001", 10},
        {"007", 7},
        {"123456789012345678", 123456789012345678.0L},
        {"-999999999999999999", -999999999999999999.0L},
        {"1234567890123456789", 1234567890123456789.0L},
        {"&O1777777777777777777777", -1},
        {"&B"
         "1111111111111111111111111111111111111111111111111111111111111111",
         -1},
        {"1\x80"
         "2",
         1},
        {"7h", 7},
    };
    for (const value_case& c : cases) {
        EXPECT_EQ(text_value(view(c.text)), c.expected) << c.text;
        EXPECT_EQ(take_error(), 0u) << c.text;
    }
}

TEST_F(text_value_test, too_many_radix_digits_overflow) {
    // Each text needs a 65th bit: binary 1 followed by 64 zeros is 2^64, one more than 64 bits can
    // hold.
    for (const char* text : {"&H1FFFFFFFFFFFFFFFF",
                             "&B1"
                             "0000000000000000000000000000000000000000000000000000000000000000",
                             "&O2000000000000000000000"}) {
        EXPECT_EQ(text_value(view(text)), 0) << text;
        EXPECT_EQ(take_error(), 6u) << text;
    }
    // Leading zeros are not significant, so they never overflow.
    EXPECT_EQ(text_value(view("&H00000000000000000000FF")), 255);
    EXPECT_EQ(take_error(), 0u);
}

TEST_F(text_value_test, the_text_is_not_released) {
    rt_string* t = temp("42");
    // Taken after t exists, so an equal mark later shows that the call neither released t nor left
    // a temporary of its own.
    uint32_t mark = str_temp_mark();
    EXPECT_EQ(text_value(t), 42);
    EXPECT_EQ(str_temp_mark(), mark);
    EXPECT_EQ(text_of(t), "42");
}

TEST_F(text_value_test, very_long_texts_stay_inside_the_buffers) {
    std::string huge = "1" + std::string(99999, '0');  // 10^99999: beyond extended range
    EXPECT_TRUE(std::isinf(text_value(view(huge))));

    std::string digits(100000, '7');  // digits beyond what is kept still count positions
    long double v = text_value(view(digits + "E-99990"));
    // The value is about 7.78 * 10^99999 * 10^-99990 = 7.78e9; dividing by it turns the tolerance
    // into a relative one.
    EXPECT_NEAR(static_cast<double>(v / 7.777777777777777777e9L), 1.0, 1e-15);

    std::string tiny =
        "0." + std::string(10000, '0') + "5E10000";  // 5 after 10,000 zeros, times 10^10000
    EXPECT_NEAR(static_cast<double>(text_value(view(tiny))), 0.5, 1e-15);

    std::string fraction = "0." + std::string(5000, '3');
    EXPECT_NEAR(static_cast<double>(text_value(view(fraction))), 1.0 / 3.0, 1e-15);

    std::string exponent_run = "1E" + std::string(5000, '0') + "3";  // leading zeros skipped
    EXPECT_EQ(text_value(view(exponent_run)), 1000);

    std::string long_exponent = "1E" + std::string(40, '9');  // the 19th digit ends the scan
    EXPECT_TRUE(std::isinf(text_value(view(long_exponent))));
    // Nothing above drains the error, so this covers every text in the test: infinity comes back
    // without an error.
    EXPECT_EQ(take_error(), 0u);
}

TEST_F(text_value_test, extended_precision_is_used) {
    // 2^63 + 1 needs 64 mantissa bits: double precision would lose the final 1.
    EXPECT_EQ(text_value(view("9223372036854775809")), 9223372036854775809.0L);
    // 0.1 has no exact binary form, so where long double is wider than double, a result rounded to
    // double would differ.
    EXPECT_EQ(text_value(view("0.1")), 0.1L);
}

}  // namespace
}  // namespace orv::test
