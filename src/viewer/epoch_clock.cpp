// The viewer's activity clock: seconds since 1970 of local time counted from the date and time
// texts, every year 365 days and every February 28 (the idle test only needs differences, and
// the count keeps that simple rule). Program thread only.
#include "startup/statement.h"
#include "strings/rt_string.h"
#include "viewer/program_statements.h"
#include "viewer/viewer.h"

// The statement ends (ORV_END) stand in one column at the right, apart from the statements, so
// that the end of each statement is seen at a glance; the formatter leaves the statements as they
// are.
// clang-format off
namespace orv {

namespace {

struct day_count_locals {
    int32_t month, day, years, days, m;
};

// Days that month m adds when the months before the current one are counted (m = 1 adds none).
int32_t days_added_by(int32_t m) {
    switch (m) {
        case 2: case 4: case 6: case 8: case 9: case 11: return 31;
        case 3: return 28;
        case 5: case 7: case 10: case 12: return 30;
        default: return 0;
    }
}

// The value of a part of a string variable (the part is a temporary; the variable stays).
long double field(rt_string* s, int32_t start, int32_t length) {
    return text_value(str_mid(s, start, length, str_length_given));
}

}  // namespace

int64_t epoch_seconds_from(rt_string* date, rt_string* time) {
    procedure_frame frame;
    statement_scope scope;
    day_count_locals& v = frame.locals<day_count_locals>();
    rt_string* d = str_new(0, str_lifetime::permanent);
    rt_string* t = str_new(0, str_lifetime::permanent);
    str_assign(d, date);                                                    ORV_END;
    str_assign(t, time);                                                    ORV_END;
    v.month = static_cast<int32_t>(round_to_integer(field(d, 1, 2)));       ORV_END;
    v.day = static_cast<int32_t>(round_to_integer(field(d, 4, 2)));         ORV_END;
    v.years = static_cast<int32_t>(round_to_integer(text_value(str_right(d, 4)) - 1970));
                                                                            ORV_END;
    v.days = v.day;                                                         ORV_END;
    for (v.m = 1; v.m <= v.month; ++v.m) {                                  ORV_END;
        v.days += days_added_by(v.m);                                       ORV_END;
    }
    v.days = v.years * 365 + v.days;                                        ORV_END;
    v.days = v.days - 1;                                                    ORV_END;
    long double seconds = static_cast<long double>(v.days) * 86400 + field(t, 1, 2) * 3600 +
                          field(t, 4, 2) * 60 + field(t, 7, 2);
    int64_t result = round_to_integer(seconds);                             ORV_END;
    str_free(d);
    str_free(t);
    return result;
}

int64_t epoch_seconds() {
    procedure_frame frame;
    statement_scope scope;
    rt_string* d = str_new(0, str_lifetime::permanent);
    rt_string* t = str_new(0, str_lifetime::permanent);
    str_assign(d, date_text());                                             ORV_END;
    str_assign(t, time_text());                                             ORV_END;
    // A date change between the two readings would mix two days: read both again until the
    // date has stayed the same.
    while (ORV_IF(str_not_equal(d, date_text()) != 0)) {
        str_assign(d, date_text());                                         ORV_END;
        str_assign(t, time_text());                                         ORV_END;
    }
    int64_t result = epoch_seconds_from(d, t);                              ORV_END;
    str_free(d);
    str_free(t);
    return result;
}

}  // namespace orv
// clang-format on
