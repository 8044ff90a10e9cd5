// String functions: the edge rules for lengths and positions, in-place cutting of plain
// temporaries, searching, overwriting in place, and the date and time texts.
#include <ctime>
#include <string>

#include "core/control_words.h"
#include "core/errors.h"
#include "strings/string_pools.h"
#include "strings/strings_fixture.h"

namespace orv::test {
namespace {

using string_functions_test = strings_test;

// Runs the string functions over tables of edge cases and compares the resulting text, the pending
// error code or the state of the temporary list. The kind of argument decides what a function may
// do to it: a variable must keep its text, a plain temporary may be cut in place and returned, and
// the text behind a view must stay untouched. Several tests take a temporary mark first, then
// release back to it or inspect the slots above it. Errors are read with take_error straight after
// the call that raises them, because a pending error changes what later calls do.
enum class kind { variable, temporary, view };

rt_string* make(kind k, const std::string& value) {
    switch (k) {
        case kind::variable:
            return variable(value);
        case kind::temporary:
            return temp(value);
        case kind::view:
            return view(value);
    }
    // Each enumerator returns inside the switch, so only a value outside the enum gets here.
    return nullptr;
}

// A plain function pointer lets library functions such as str_ltrim stand in the table beside
// lambdas, which convert to it as long as they capture nothing.
struct part_case {
    const char* name;
    rt_string* (*apply)(rt_string*);
    const char* input;
    const char* expected;
};

// The last argument of str_mid says whether a length was given; with 0 the part runs to the end.
// Positions before 1 still use up length: start 0 with length 3 covers positions 0 to 2, which
// leaves "ab". INT32_MIN with INT32_MAX ends before position 1 and gives nothing, while start 3
// with INT32_MAX would overflow a 32-bit end position. Case changes touch ASCII letters only, so
// the bytes e4 and 80 stay.
const part_case part_cases[] = {
    {"left 5 of abc", [](rt_string* s) { return str_left(s, 5); }, "abc", "abc"},
    {"left 2", [](rt_string* s) { return str_left(s, 2); }, "abc", "ab"},
    {"left 0", [](rt_string* s) { return str_left(s, 0); }, "abc", ""},
    {"left -1", [](rt_string* s) { return str_left(s, -1); }, "abc", ""},
    {"right 2", [](rt_string* s) { return str_right(s, 2); }, "abcdef", "ef"},
    {"right 9", [](rt_string* s) { return str_right(s, 9); }, "abcdef", "abcdef"},
    {"right -4", [](rt_string* s) { return str_right(s, -4); }, "abcdef", ""},
    {"mid 0,3", [](rt_string* s) { return str_mid(s, 0, 3, 1); }, "abcdef", "ab"},
    {"mid 5", [](rt_string* s) { return str_mid(s, 5, 0, 0); }, "abcdef", "ef"},
    {"mid 7,1", [](rt_string* s) { return str_mid(s, 7, 1, 1); }, "abcdef", ""},
    {"mid 2,0", [](rt_string* s) { return str_mid(s, 2, 0, 1); }, "abcdef", ""},
    {"mid 2,3", [](rt_string* s) { return str_mid(s, 2, 3, 1); }, "abcdef", "bcd"},
    {"mid -5", [](rt_string* s) { return str_mid(s, -5, 0, 0); }, "abcdef", "abcdef"},
    {"mid 9", [](rt_string* s) { return str_mid(s, 9, 0, 0); }, "abcdef", ""},
    {"mid 3,huge", [](rt_string* s) { return str_mid(s, 3, INT32_MAX, 1); }, "abcdef", "cdef"},
    {"mid min,huge", [](rt_string* s) { return str_mid(s, INT32_MIN, INT32_MAX, 1); }, "abc", ""},
    {"ltrim spaces", str_ltrim, "   ", ""},
    {"ltrim tab kept", str_ltrim, " \tx", "\tx"},
    {"ltrim nothing", str_ltrim, "x  ", "x  "},
    {"rtrim", str_rtrim, " x  ", " x"},
    {"ucase", str_ucase, "az AZ 09 {`@[\xe4\x80", "AZ AZ 09 {`@[\xe4\x80"},
    {"lcase", str_lcase, "az AZ @[", "az az @["},
    {"ucase empty", str_ucase, "", ""},
};

TEST_F(string_functions_test, parts_follow_the_edge_rules_for_every_kind_of_string) {
    uint32_t mark = str_temp_mark();
    for (const part_case& c : part_cases) {
        for (kind k : {kind::variable, kind::temporary, kind::view}) {
            // A fresh copy for each kind, so a write through one argument cannot spoil the next
            // round.
            std::string input = c.input;
            rt_string* s = make(k, input);
            rt_string* r = c.apply(s);
            EXPECT_EQ(text_of(r), c.expected) << c.name << " kind " << static_cast<int>(k);
            // Temporaries are left out of this check because the function may have cut them in
            // place.
            if (k == kind::variable) {
                EXPECT_EQ(text_of(s), c.input) << c.name << ": argument changed";
            }
            if (k == kind::view) {
                EXPECT_EQ(input, c.input) << c.name << ": constant text changed";
            }
            // Must follow the comparisons, since r may be a temporary, or s itself when the whole
            // string was asked for.
            str_release_temps(mark);
        }
    }
}

TEST_F(string_functions_test, plain_temporaries_are_cut_in_place) {
    rt_string* t = temp("abcdef");
    uint8_t* start = t->data;
    EXPECT_EQ(str_right(t, 2), t);
    // The start moves past the four dropped bytes instead of the text being copied down, so data
    // no longer points where the string was allocated.
    EXPECT_EQ(t->data, start + 4);

    rt_string* m = temp("abcdef");
    start = m->data;
    EXPECT_EQ(str_mid(m, 2, 3, 1), m);
    EXPECT_EQ(m->data, start + 1);

    rt_string* spaces = temp("  z");
    EXPECT_EQ(str_ltrim(spaces), spaces);
    EXPECT_EQ(text_of(spaces), "z");

    rt_string* lower = temp("ab");
    EXPECT_EQ(str_ucase(lower), lower);
    EXPECT_EQ(text_of(lower), "AB");
}

// When nothing is cut off, even a variable comes back as itself, without a copy. A caller that
// writes into the result would therefore change the variable.
TEST_F(string_functions_test, whole_parts_return_the_argument_itself) {
    rt_string* v = variable("abc");
    EXPECT_EQ(str_mid(v, 1, 3, 1), v);
    EXPECT_EQ(str_left(v, 3), v);
    EXPECT_EQ(str_right(v, 99), v);
    EXPECT_EQ(str_ltrim(v), v);
}

TEST_F(string_functions_test, copies_release_a_temporary_argument) {
    uint32_t mark = str_temp_mark();
    std::string text = "  abc";
    rt_string* r = str_ltrim(view(text));
    EXPECT_EQ(text_of(r), "abc");
    EXPECT_EQ(text, "  abc");
    // The view took slot mark and the result slot mark + 1, so the result was made before the view
    // was released. The other order would have dropped the top slot and put the result at mark.
    EXPECT_EQ(strings_detail::temps().entries[mark], strings_detail::hole()) << "view released";
    EXPECT_EQ(strings_detail::temps().entries[mark + 1], r);
}

TEST_F(string_functions_test, chr_and_fill) {
    EXPECT_EQ(text_of(str_chr(255)), "\xff");
    // The one-byte string is built with a count, because a zero byte written as a literal would
    // compare as empty text.
    EXPECT_EQ(text_of(str_chr(0)), std::string(1, '\0'));
    EXPECT_EQ(take_error(), 0u);
    // The code is unsigned, so -1 arrives as 4294967295 and fails the same way as 256: an empty
    // result and error 5.
    for (uint32_t code : {256u, static_cast<uint32_t>(-1)}) {
        EXPECT_EQ(str_chr(code)->length, 0);
        EXPECT_EQ(take_error(), 5u);
    }
    EXPECT_EQ(text_of(str_fill(3, 48)), "000");
    // Unlike str_chr, the fill keeps only the low byte of a code above 255: 0x141 becomes 0x41,
    // the letter A.
    EXPECT_EQ(text_of(str_fill(2, 0x141)), "AA");
    EXPECT_EQ(str_fill(-2, 48)->length, 0);
    EXPECT_EQ(text_of(str_space(2)), "  ");
}

struct instr_case {
    int32_t start;
    int32_t start_given;
    const char* s;
    const char* sub;
    int32_t expected;
};

TEST_F(string_functions_test, instr_positions) {
    // An empty search text is found at the start position as long as that lies within the string:
    // 3 in "abc" gives 3, but 4 and -7 give 0. For a non-empty search text, start 0 searches from
    // the first byte. In "aaaab" the search for "aab" must step back after a partial match to find
    // position 3.
    const instr_case cases[] = {
        {0, 0, "abc", "", 1},      {3, 1, "abc", "", 3},      {4, 1, "abc", "", 0},
        {0, 0, "", "", 0},         {0, 1, "abc", "c", 3},     {0, 0, "aab", "ab", 2},
        {-7, 1, "abc", "", 0},     {0, 1, "ab", "abc", 0},    {2, 1, "abcabc", "abc", 4},
        {5, 1, "abcabc", "bc", 5}, {6, 1, "abcabc", "bc", 0}, {0, 0, "aaaab", "aab", 3},
        {0, 0, "abc", "x", 0},
    };
    for (const instr_case& c : cases) {
        std::string s = c.s, sub = c.sub;
        EXPECT_EQ(str_instr(c.start, view(s), view(sub), c.start_given), c.expected)
            << c.start << " '" << c.s << "' '" << c.sub << "'";
    }
    // The count keeps the zero byte in the text, and the match at 4 shows that the search goes by
    // length and does not stop at that byte.
    std::string with_zero("ab\0c", 4);
    EXPECT_EQ(str_instr(0, view(with_zero), view("c"), 0), 4);
}

TEST_F(string_functions_test, instr_rev_finds_the_last_occurrence) {
    EXPECT_EQ(str_instr_rev(0, view("abcabc"), view("bc"), 0), 5);
    // The start limits where a match may begin: the one at 5 lies beyond 4, so the one at 2 is
    // found.
    EXPECT_EQ(str_instr_rev(4, view("abcabc"), view("bc"), 1), 2);
    EXPECT_EQ(str_instr_rev(0, view("abc"), view("x"), 0), 0);
}

struct mid_assign_case {
    const char* target;
    int32_t start;
    int32_t length;
    int32_t length_given;
    const char* source;
    const char* expected;
};

TEST_F(string_functions_test, mid_assign_overwrites_without_changing_the_length) {
    // Source bytes that fall before position 1 are dropped, yet still count towards the length.
    // With start -1 and length 4, V and W land on -1 and 0, and only X and Y are written, giving
    // "XYcd". What would run past the end is cut off, so the target never grows.
    const mid_assign_case cases[] = {
        {"abcd", 3, 0, 0, "XYZ", "abXY"},
        {"abcd", 0, 0, 0, "XYZ", "YZcd"},
        {"abcd", 5, 0, 0, "XYZ", "abcd"},
        {"abcd", 2, 1, 1, "XYZ", "aXcd"},
        {"abcd", 2, 0, 1, "XYZ", "abcd"},
        {"abcd", -1, 0, 0, "XYZ", "Zbcd"},
        {"abcd", -1, 4, 1, "VWXYZ", "XYcd"},
        {"abcd", 1, 9, 1, "", "abcd"},
        {"abcd", INT32_MIN, INT32_MAX, 1, "XYZ", "abcd"},
    };
    for (const mid_assign_case& c : cases) {
        rt_string* d = variable(c.target);
        str_mid_assign(d, c.start, c.length, view(c.source), c.length_given);
        EXPECT_EQ(text_of(d), c.expected) << c.start << "," << c.length << " " << c.source;
    }
}

TEST_F(string_functions_test, mid_assign_of_a_string_onto_itself_is_overlap_safe) {
    rt_string* d = variable("abcdef");
    // Bytes 1 to 4 go to positions 3 to 6. A plain forward copy would read bytes it had already
    // overwritten and give "ababab".
    str_mid_assign(d, 3, 0, d, 0);
    EXPECT_EQ(text_of(d), "ababcd");
    rt_string* e = variable("abcdef");
    // Here the bytes move the other way, so a copy from the end backwards would smear the last f
    // over the whole string. The last byte has no source and stays.
    str_mid_assign(e, 0, 0, e, 0);  // skips the first source byte: a shift to the left
    EXPECT_EQ(text_of(e), "bcdeff");
}

TEST_F(string_functions_test, mid_assign_does_nothing_while_an_error_is_pending) {
    rt_string* d = variable("abcd");
    signal_error(error_illegal_function_call);
    str_mid_assign(d, 1, 0, view("XY"), 0);
    EXPECT_EQ(text_of(d), "abcd");
    // Taking the error here also clears it, so the two refusals below come from their targets, the
    // shared empty string and constant text, and not from a pending error.
    EXPECT_EQ(take_error(), 5u);
    str_mid_assign(str_shared_empty(), 1, 0, view("XY"), 0);
    EXPECT_EQ(str_shared_empty()->length, 0);
    static const char constant[] = "abcd";
    str_mid_assign(str_new_cstring(constant), 1, 0, view("XY"), 0);
    EXPECT_STREQ(constant, "abcd");
}

TEST_F(string_functions_test, asc_and_ordering) {
    EXPECT_EQ(str_asc(view("AB"), 0, 0), 65);
    EXPECT_EQ(str_asc(view("AB"), 2, 1), 66);
    EXPECT_EQ(str_asc(view(""), 0, 0), 0);
    // A result of 0 could also mean a zero byte, so the error code is what tells an empty string
    // apart.
    EXPECT_EQ(take_error(), 5u);
    // Comparisons give -1 for true and 0 for false, and a string that is a prefix of another sorts
    // before it.
    EXPECT_EQ(str_less(view("ab"), view("abc")), -1);
    EXPECT_EQ(str_less(view("b"), view("abc")), 0);
    // Bytes compare as unsigned: ff is 255 and sorts after 'a' at 97, where a signed comparison
    // would put it first.
    EXPECT_EQ(str_greater(view("\xff"), view("a")), -1);
    EXPECT_EQ(str_less_equal(view("a"), view("a")), -1);
    EXPECT_EQ(str_greater_equal(view("a"), view("b")), 0);
    EXPECT_EQ(str_compare_nocase(view("ABC"), view("abc")), 0);
    EXPECT_EQ(str_compare_nocase(view("[a"), view("A")), -1);  // '[' sorts before 'A' folded to 'a'
}

TEST_F(string_functions_test, date_and_time_texts_have_fixed_shapes) {
    std::time_t before = std::time(nullptr);
    std::string date = text_of(date_text());
    std::string time = text_of(time_text());
    // The sizes are asserted, which ends the test on failure, because the indexing and substr
    // calls below rely on them.
    ASSERT_EQ(date.size(), 10u);
    ASSERT_EQ(time.size(), 8u);
    EXPECT_EQ(date[2], '-');
    EXPECT_EQ(date[5], '-');
    EXPECT_EQ(time[2], ':');
    EXPECT_EQ(time[5], ':');
    std::tm t{};
    // The moment taken before the calls is split in local time. Only year and month are compared,
    // so running over midnight matters only when the month changes too.
    localtime_r(&before, &t);
    EXPECT_EQ(std::stoi(date.substr(6)), t.tm_year + 1900);
    EXPECT_EQ(std::stoi(date.substr(0, 2)), t.tm_mon + 1);
    EXPECT_EQ(take_error(), 0u);
}

TEST_F(string_functions_test, date_and_time_of_a_known_moment) {
    std::tm t{};
    // The tm fields count years from 1900 and months from 0, so month 2 must print as 03. The
    // single-digit fields show the zero padding.
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;  // March
    t.tm_mday = 5;
    t.tm_hour = 7;
    t.tm_min = 4;
    t.tm_sec = 9;
    EXPECT_EQ(text_of(strings_detail::date_text_of(t)), "03-05-2024");
    EXPECT_EQ(text_of(strings_detail::time_text_of(t)), "07:04:09");
    // Minutes and seconds keep their earlier values, hence 23:04:09 below.
    t.tm_hour = 23;
    t.tm_mon = 11;
    t.tm_mday = 31;
    EXPECT_EQ(text_of(strings_detail::date_text_of(t)), "12-31-2024");
    EXPECT_EQ(text_of(strings_detail::time_text_of(t)), "23:04:09");
}

}  // namespace
}  // namespace orv::test
