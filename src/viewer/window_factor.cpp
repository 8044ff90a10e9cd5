// The viewer's screen size: the window factor chosen from the desktop width, and the one set of
// viewer variables. Program thread only.
#include "startup/statement.h"
#include "viewer/program_statements.h"
#include "viewer/viewer.h"

// The statement ends (ORV_END) stand in one column at the right, apart from the statements, so
// that the end of each statement is seen at a glance; the formatter leaves the statements as they
// are.
// clang-format off
namespace orv {

viewer_state viewer;

float choose_window_factor(int32_t (*desktop_width_query)()) {
    statement_scope scope;
    float factor = 0;
    if (ORV_IF(desktop_width_query() <= 1650)) {
        factor = 10;                                                        ORV_END;
    }
    if (ORV_IF(desktop_width_query() > 2879)) {
        factor = 25;                                                        ORV_END;
    }
    {
        int32_t above = desktop_width_query() > 1919 ? -1 : 0;
        int32_t below = desktop_width_query() <= 2879 ? -1 : 0;
        if (ORV_IF((above & below) != 0)) {
            factor = 14;                                                    ORV_END;
        }
    }
    {
        // 1651 to 1919 pixels would otherwise leave the screen a text page on which the picture
        // copy fails: such a desktop gets the 1568 x 980 screen, which it holds with room to spare.
        int32_t above = desktop_width_query() > 1650 ? -1 : 0;
        int32_t below = desktop_width_query() <= 1919 ? -1 : 0;
        if (ORV_IF((above & below) != 0)) {
            factor = 14;                                                    ORV_END;
        }
    }
    return factor;
}

}  // namespace orv
// clang-format on
