// Number texts of single and double precision values and of integers, and the nearest-even
// rounding conversions.
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include "strings/strings_fixture.h"

namespace orv::test {
namespace {

using number_text_test = strings_test;

// Each test turns a value into a runtime string, copies it out with text_of and compares the whole
// text, so the leading space of a non-negative number counts as much as its digits. The tables sit
// on both sides of each limit where plain digits give way to an exponent. The rounding tests at
// the end compare integers only, and their fixture sets the floating-point mode before each one.
struct single_case {
    float value;
    const char* expected;
};

TEST_F(number_text_test, single_precision_texts) {
    // Singles show at most seven significant digits, and a larger whole number goes to an
    // exponent: 9999999 stays plain, 10000000 becomes 1E+07, and 12345678 is rounded to
    // 1.234568E+07. On the small side 1e-7 is still plain and 1e-8 is not. Negative zero loses its
    // sign.
    const single_case cases[] = {
        {0.0f, " 0"},
        {-0.0f, " 0"},
        {1.0f, " 1"},
        {-1.0f, "-1"},
        {0.5f, " .5"},
        {-0.25f, "-.25"},
        {640.0f, " 640"},
        {1234567.0f, " 1234567"},
        {12345678.0f, " 1.234568E+07"},
        {3.14159265f, " 3.141593"},
        {0.1f, " .1"},
        {1e-7f, " .0000001"},
        {1e-8f, " 1E-08"},
        {1.5e10f, " 1.5E+10"},
        {-2.5e-12f, "-2.5E-12"},
        {9999999.0f, " 9999999"},
        {10000000.0f, " 1E+07"},
        {123.456f, " 123.456"},
        {FLT_MAX, " 3.402823E+38"},
        {1e-45f, " 1.401298E-45"},
    };
    for (const single_case& c : cases) {
        EXPECT_EQ(text_of(str_from_single(c.value)), c.expected) << c.value;
    }
}

struct double_case {
    double value;
    const char* expected;
};

TEST_F(number_text_test, double_precision_texts) {
    // Doubles keep 16 digits and mark the exponent with D. The sum 0.1 + 0.2 is stored as
    // 0.30000000000000004, whose 17th digit is rounded away to leave .3. The neighbour just below
    // 1e21 rounds up through all its nines, so the carry must also raise the exponent.
    const double_case cases[] = {
        {0.0, " 0"},
        {-0.0, " 0"},
        {0.1 + 0.2, " .3"},
        {0.7, " .7"},
        {1e20, " 1D+20"},
        {1e100, " 1D+100"},
        {-1e-100, "-1D-100"},
        {123456789012.0, " 123456789012"},
        {std::nextafter(1e21, 0.0), " 1D+21"},
        {1.0 / 3.0, " .3333333333333333"},
        {2.0 / 3.0, " .6666666666666666"},
        {-1234.5, "-1234.5"},
        {1e15, " 1000000000000000"},
        {1e16, " 1D+16"},
        {1e-16, " .0000000000000001"},
        {1e-17, " 1D-17"},
        {DBL_MAX, " 1.797693134862316D+308"},
        {5e-324, " 4.940656458412465D-324"},
    };
    for (const double_case& c : cases) {
        EXPECT_EQ(text_of(str_from_double(c.value)), c.expected) << c.value;
    }
    EXPECT_EQ(text_of(str_from_extended(0.5L)), " .5");
}

TEST_F(number_text_test, infinities_and_nan_give_plain_words) {
    double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(text_of(str_from_double(inf)), " INF");
    // The minus takes the place of the leading space, as it does for numbers.
    EXPECT_EQ(text_of(str_from_single(-static_cast<float>(inf))), "-INF");
    EXPECT_EQ(text_of(str_from_double(std::nan(""))), " NAN");
}

TEST_F(number_text_test, integer_texts) {
    EXPECT_EQ(text_of(str_from_int32(5)), " 5");
    EXPECT_EQ(text_of(str_from_int32(-5)), "-5");
    EXPECT_EQ(text_of(str_from_uint8(255)), " 255");
    EXPECT_EQ(text_of(str_from_int8(-128)), "-128");
    EXPECT_EQ(text_of(str_from_int16(-32768)), "-32768");
    EXPECT_EQ(text_of(str_from_uint16(65535)), " 65535");
    // The positive 2147483648 does not fit in int32_t, so the digits cannot come from negating the
    // value in its own type. The 64-bit minimum below has the same edge.
    EXPECT_EQ(text_of(str_from_int32(INT32_MIN)), "-2147483648");
    EXPECT_EQ(text_of(str_from_uint32(UINT32_MAX)), " 4294967295");
    EXPECT_EQ(text_of(str_from_int64(INT64_MIN)), "-9223372036854775808");
    EXPECT_EQ(text_of(str_from_int64(0)), " 0");
    EXPECT_EQ(text_of(str_from_uint64(UINT64_MAX)), " 18446744073709551615");
}

TEST_F(number_text_test, texts_are_temporaries_released_at_statement_end) {
    // The mark is the length of the temporary list before the call. Releasing back to it ends the
    // life of s, so s may not be read afterwards.
    uint32_t mark = str_temp_mark();
    rt_string* s = str_from_double(1.5);
    EXPECT_TRUE(is_plain_temp(s));
    str_release_temps(mark);
    EXPECT_EQ(str_temp_mark(), mark);
}

// The value is a long double so that one row can be narrowed for each of the four conversions, and
// expected is wide enough for the 64-bit results.
struct rounding_case {
    long double value;
    int64_t expected;
};

class rounding_test : public ::testing::Test {
   protected:
    // Runs before each test, so a floating-point mode left behind by an earlier test does not
    // carry over.
    void SetUp() override { fpu_set_default_mode(); }
};

TEST_F(rounding_test, ties_go_to_the_even_neighbour) {
    // The halves are exact in binary and remain true ties after narrowing to float: 0.5 goes down
    // to 0, 1.5 up to 2 and 2.5 down to 2. The values just beside 0.5 show that only a tie looks
    // at evenness.
    const rounding_case cases[] = {
        {0.5L, 0},   {1.5L, 2},     {2.5L, 2},     {3.5L, 4},   {-0.5L, 0},         {-1.5L, -2},
        {-2.5L, -2}, {0.49999L, 0}, {0.50001L, 1}, {-3.7L, -4}, {1e9L, 1000000000},
    };
    for (const rounding_case& c : cases) {
        EXPECT_EQ(round_single(static_cast<float>(c.value)), c.expected) << double(c.value);
        EXPECT_EQ(round_double(static_cast<double>(c.value)), c.expected) << double(c.value);
        EXPECT_EQ(round_extended(c.value), c.expected) << double(c.value);
        EXPECT_EQ(round_to_integer(c.value), c.expected) << double(c.value);
    }
}

TEST_F(rounding_test, out_of_range_gives_the_most_negative_integer) {
    EXPECT_EQ(round_single(3e9f), INT32_MIN);
    EXPECT_EQ(round_double(-3e9), INT32_MIN);
    EXPECT_EQ(round_double(std::nan("")), INT32_MIN);
    EXPECT_EQ(round_extended(1e19L), INT64_MIN);
    // The range applies to the rounded result: 2147483647.4 lies above INT32_MAX but rounds down
    // onto it, so it is a valid value and not the out-of-range answer.
    EXPECT_EQ(round_double(2147483647.4), INT32_MAX);
}

TEST_F(rounding_test, round_to_integer_wraps_through_the_unsigned_range) {
    // 2^63 is one past INT64_MAX, so the result carries the unsigned bit pattern in a signed
    // integer and the cast reads it back. The literals ending in 807 and 615 are exact only where
    // long double has at least 64 significand bits.
    EXPECT_EQ(static_cast<uint64_t>(round_to_integer(9223372036854775808.0L)), uint64_t{1} << 63);
    EXPECT_EQ(static_cast<uint64_t>(round_to_integer(18446744073709551615.0L)), UINT64_MAX);
    EXPECT_EQ(round_to_integer(9223372036854775807.0L), INT64_MAX);
    EXPECT_EQ(round_to_integer(-9223372036854775808.0L), INT64_MIN);
}

}  // namespace
}  // namespace orv::test
