// The viewer's status text: the zero-padded, comma-grouped number field and the two lines printed
// over the picture while the user scrolls with Space and the mouse. Program thread only.
#include "graphics/drawing.h"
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

constexpr char number_template[] = "000,000,000,000,000";

// One piece of a printed line: moves to the next row first when the piece would not fit.
void print_piece(rt_string* piece) {
    print_fit_check(piece);
    print_text(piece, line_end_stay);
}

// The loop position is a single-precision local like every unnamed number of the viewer.
struct grouping_locals {
    float i;
    float last;
};

}  // namespace

rt_string* format_grouped(float x) {
    procedure_frame frame;
    statement_scope scope;
    grouping_locals& n = frame.locals<grouping_locals>();
    rt_string* t = str_new(0, str_lifetime::permanent);
    rt_string* s = str_new(0, str_lifetime::permanent);
    rt_string* r = str_new(0, str_lifetime::permanent);

    str_assign(t, str_ltrim(str_from_single(x)));                            ORV_END;
    if (ORV_IF(t->length > 3)) {
        if (ORV_IF(t->length % 3 == 0)) {
            str_assign(s, t);                                               ORV_END;
        } else {
            str_assign(s, str_concat(str_fill(3 - t->length % 3, 32), t));  ORV_END;
        }
        str_assign(t, lit(""));                                            ORV_END;
        n.last = static_cast<float>(s->length);
        for (n.i = 1; n.i <= n.last; n.i += 3) {                            ORV_END;
            str_assign(t, str_concat(str_concat(t, str_mid(s, round_single(n.i), 3,
                                                           str_length_given)),
                                     lit(",")));                           ORV_END;
        }
        str_assign(t, str_left(t, t->length - 1));                          ORV_END;
    }
    str_assign(t, str_ltrim(t));                                            ORV_END;
    str_assign(r, str_right(lit(number_template), round_single(viewer.number_width)));
                                                                            ORV_END;
    str_mid_assign(r, r->length - t->length + 1, t->length, t, str_length_given);  ORV_END;

    str_free(t);
    str_free(s);
    return str_make_temp(r);
}

void print_status_lines() {
    procedure_frame frame;
    statement_scope scope;
    set_text_cursor(2, 2, 0, 0, 0, cursor_row_given | cursor_column_given);
                                                                            ORV_END;
    print_piece(lit("Use Arrows (or hold Space and Mouse); ImageDimensions: "));
    print_piece(str_ltrim(str_from_single(viewer.picture_max_x + 1)));
    print_piece(lit(" x "));
    print_piece(str_ltrim(str_from_single(viewer.picture_max_y + 1)));
    print_piece(lit("; Use 1..9 for Scroll Granularity, 3 is default; "));
                                                                            ORV_END;
    set_text_cursor(3, 2, 0, 0, 0, cursor_row_given | cursor_column_given);
                                                                            ORV_END;
    print_piece(lit("TopLeftVerPos: "));
    print_piece(format_grouped(viewer.scroll_y));
    print_piece(lit("; TopLeftHorPos: "));
    print_piece(format_grouped(viewer.scroll_x));
    print_text(lit(""), line_end_new_line);                                 ORV_END;
}

}  // namespace orv
// clang-format on
