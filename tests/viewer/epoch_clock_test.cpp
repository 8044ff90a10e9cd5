// The viewer's activity clock: a day count of 365-day years with a 28-day February, from the
// date and time texts; checked against a cumulative month table and against the system clock.
#include <gtest/gtest.h>

#include <ctime>

#include "viewer/viewer.h"
#include "viewer/viewer_fixture.h"

namespace orv {
namespace {

using epoch_clock = test::viewer_runtime;

// Days before each month in a year whose February has 28 days.
constexpr int64_t days_before_month[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

int64_t expected_seconds(int year, int month, int day, int h, int m, int s) {
    int64_t days = (year - 1970) * int64_t{365} + days_before_month[month - 1] + day - 1;
    return days * 86400 + h * 3600 + m * 60 + s;
}

int64_t count(const char* date, const char* time) {
    return epoch_seconds_from(str_new_cstring(date), str_new_cstring(time));
}

TEST_F(epoch_clock, counts_days_with_short_februaries) {
    struct clock_case {
        const char* date;
        const char* time;
        int64_t expected;
    };
    const clock_case cases[] = {
        {"01-01-1970", "00:00:00", 0},
        {"01-02-1970", "00:00:01", 86401},
        {"03-05-2024", "07:04:09", expected_seconds(2024, 3, 5, 7, 4, 9)},
        {"12-31-1999", "23:59:59", expected_seconds(1999, 12, 31, 23, 59, 59)},
        {"01-01-2000", "00:00:00", expected_seconds(2000, 1, 1, 0, 0, 0)},
        {"07-15-2038", "12:30:00", expected_seconds(2038, 7, 15, 12, 30, 0)},
        {"02-28-2023", "10:00:00", expected_seconds(2023, 2, 28, 10, 0, 0)},
    };
    for (const clock_case& c : cases) {
        uint32_t mark = str_temp_mark();
        EXPECT_EQ(count(c.date, c.time), c.expected) << c.date << " " << c.time;
        str_release_temps(mark);
    }
    // The last second of a year and the first of the next are one apart.
    EXPECT_EQ(count("01-01-2000", "00:00:00") - count("12-31-1999", "23:59:59"), 1);
}

TEST_F(epoch_clock, leap_day_counts_as_the_first_of_march) {
    EXPECT_EQ(count("02-29-2024", "08:00:00"), count("03-01-2024", "08:00:00"));
    EXPECT_EQ(count("03-01-2024", "00:00:00") - count("02-28-2024", "00:00:00"), 86400);
}

TEST_F(epoch_clock, empty_texts_count_as_zero_fields) {
    // A failing clock gives empty texts: month 0, day 0, year 0.
    EXPECT_EQ(count("", ""), ((0 - 1970) * int64_t{365} - 1) * 86400);
}

TEST_F(epoch_clock, follows_the_local_clock) {
    std::time_t before = std::time(nullptr);
    int64_t got = epoch_seconds();
    std::time_t after = std::time(nullptr);
    auto expect_at = [](std::time_t t) {
        std::tm tm{};
        localtime_r(&t, &tm);
        return expected_seconds(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                                tm.tm_sec);
    };
    EXPECT_GE(got, expect_at(before));
    EXPECT_LE(got, expect_at(after));
    EXPECT_EQ(dialogs_shown(), 0);
}

}  // namespace
}  // namespace orv
