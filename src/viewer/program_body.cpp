// The viewer's program body: start-up (picture choice, the growing window, the mask) and the main
// loop that waits for input while redrawing, scrolls, magnifies and quits on Q.
// Program thread only; every statement ends with the runtime's statement end.
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "core/process.h"
#include "core/timing.h"
#include "display/clipboard.h"
#include "display/display_frames.h"
#include "display/window_controls.h"
#include "graphics/blit.h"
#include "graphics/blit_masked.h"
#include "graphics/drawing.h"
#include "graphics/image_store.h"
#include "imageio/image_loading.h"
#include "input/input_wait.h"
#include "input/keyboard.h"
#include "input/mouse.h"
#include "startup/startup.h"
#include "startup/statement.h"
#include "strings/rt_string.h"
#include "viewer/file_uri.h"
#include "viewer/program_statements.h"
#include "viewer/viewer.h"

// The statement ends (ORV_END) stand in one column at the right, apart from the statements, so
// that the end of each statement is seen at a glance; the formatter leaves the statements as they
// are.
// clang-format off
namespace orv {

namespace {

viewer_state& v = viewer;

// The start-up values of the viewer's variables.
constexpr float first_picture_scale = 1;
constexpr int16_t first_scope_size = 600;
constexpr int16_t no_magnification = 1;
constexpr float first_scroll_step = 3;
constexpr float first_base_rate = 500;
constexpr float first_number_width = 6;
// The activity level while the user is active, and the seconds without input after which it
// drops to none (the loop then runs at its idle pace).
constexpr float full_activity = 10;
constexpr float no_activity = 0;
constexpr uint64_t idle_after_seconds = 120;

// The growing window's steps follow one another every 50 ms.
constexpr double window_step_seconds = 0.05;

// The width of the monitor the window opens on, as the window-factor table asks for it.
int32_t monitor_width() {
    return viewer.desktop.monitor.width;
}

// The magnifier's size changes by 100 pixels a wheel step, from 100 up to 1100.
constexpr int16_t scope_size_step = 100;
constexpr int16_t smallest_scope_size = 100, largest_scope_size = 1100;
// The wheel's steps as mouse_wheel reports them: towards the user grows the magnifier.
constexpr float wheel_towards_user = -1, wheel_away = 1;

// The key whose holding turns pointer moves into scrolling, and the mouse buttons read.
constexpr int32_t code_space = ' ';
constexpr int32_t left_button = 1, right_button = 2, middle_button = 3;
// The characters that cut a clipboard text into lines.
constexpr uint32_t line_feed = 10, carriage_return = 13;

// load_image and new_image answer -1 when they make nothing; an image's handle is below that.
bool is_image(int32_t handle) { return handle < -1; }

// The viewer opens the picture its command line names: start-up decodes it while the window is
// being made, and load_image takes it over.
[[maybe_unused]] const bool opens_its_picture = (opens_command_line_picture = true);
// It answers --help, --version and a name that names no file before the window opens.
[[maybe_unused]] const bool answers_its_command_line =
    (answer_command_line = answer_viewer_command_line) != nullptr;

void make_string_variable(rt_string*& var) {
    if (!var) var = str_new(0, str_lifetime::permanent);
}

// The screen-sized window of the picture whose top-left is the scroll position, unscaled.
void picture_draw() {
    put_image(v.picture, v.screen_image, blit_both_handles | blit_dest_rect | blit_source_rect,
              0, 0, v.screen_max_x, v.screen_max_y,
              v.scroll_x, v.scroll_y, v.scroll_x + v.screen_max_x, v.scroll_y + v.screen_max_y);
}

void redraw() {
    statement_scope scope;
    v.hover_shown.held = false;
    clear_screen(0, 0, 0);                                                  ORV_END;
    picture_draw();                                                         ORV_END;
}

void mark_activity() {
    statement_scope scope;
    v.last_activity = epoch_seconds();                                      ORV_END;
    v.activity_level = full_activity;                                       ORV_END;
}

// The loop rate while active (505 per call) or idle (5 per call), in double precision. The two
// paces of a pass multiply in different orders and each keeps its own: a product that rounds just
// below a whole number floors differently.
double pass_rate() {
    return std::floor(static_cast<double>(v.base_rate) * 0.1 * static_cast<double>(v.activity_level)) + 5;
}
double pass_rate_again() {
    return std::floor(static_cast<double>(v.base_rate) * static_cast<double>(v.activity_level) * 0.1) + 5;
}

// The file a picture name means (picture_file_named: the launch folder's file first), as a new
// temporary; the argument is left alone. Making the answer may move the argument's bytes (the
// string arena is compacted or grown), so they are copied out first.
rt_string* from_launch_folder(const rt_string* path) {
    const std::string file = picture_file_named(
        std::string_view(reinterpret_cast<const char*>(path->data), size_t(path->length)));
    rt_string* out = str_new_temp(static_cast<uint32_t>(file.size()));
    if (!file.empty()) std::memcpy(out->data, file.data(), file.size());
    return out;
}

std::string_view view_of(const rt_string* s) {
    return {reinterpret_cast<const char*>(s->data), size_t(s->length)};
}

rt_string* temp_copy(std::string_view text) {
    rt_string* out = str_new_temp(static_cast<uint32_t>(text.size()));
    if (!text.empty()) std::memcpy(out->data, text.data(), text.size());
    return out;
}

// True (-1) when the text is a file manager's copy: a URI list, or one URI, whose first URI is
// a local file: URI.
int32_t names_file_uri(const rt_string* text) {
    return uri_list_path(view_of(text)) ? -1 : 0;
}

// The path the first URI of a URI list names, as a new temporary (empty when there is none).
rt_string* uri_list_file(const rt_string* text) {
    const std::optional<std::string> path = uri_list_path(view_of(text));
    return temp_copy(path ? *path : std::string_view());
}

// The picture the command line names (command_line_picture_file: the joined text, else the first
// argument; a local file: URI stands for the path it names), as a new temporary; empty when it
// names none.
rt_string* command_line_picture() {
    const std::string joined(view_of(command_line_text(0, 0)));
    const std::string first(view_of(command_line_text(1, 1)));
    return temp_copy(command_line_picture_file(joined, first, path_of_name).value_or(""));
}

void choose_picture() {
    statement_scope scope;
    str_assign(v.picture_path, clipboard_text());                           ORV_END;
    // A file manager's copy names its files as URIs, one per line after any comment lines.
    // Any other clipboard text with a line break holds the path on its first line; the clipboard
    // is read again for each cut, and the cut positions come from the previous reading.
    if (ORV_IF(is_true(names_file_uri(v.picture_path)))) {
        str_assign(v.picture_path, uri_list_file(v.picture_path));          ORV_END;
    } else if (ORV_IF(str_instr(1, v.picture_path, str_chr(line_feed), 0) > 0)) {
        str_assign(v.picture_path,
                   str_left(clipboard_text(),
                            str_instr(1, v.picture_path, str_chr(line_feed), 0) - 1));
                                                                            ORV_END;
        if (ORV_IF(is_true(str_equal(str_right(v.picture_path, 1), str_chr(carriage_return))))) {
            str_assign(v.picture_path,
                       str_left(clipboard_text(),
                                str_instr(1, v.picture_path, str_chr(carriage_return), 0) - 1));
                                                                            ORV_END;
        }
    }
    str_assign(v.picture_path, from_launch_folder(v.picture_path));         ORV_END;
    if (ORV_IF(is_true(str_not_equal(command_line_picture(), lit(""))))) {
        str_assign(v.picture_path, command_line_picture());                 ORV_END;
    }
    if (ORV_IF(is_true(file_exists(v.picture_path)))) {
        v.picture = load_image(v.picture_path, image_mode_32bit, lit(""), load_mode_given);
                                                                            ORV_END;
    } else {
        v.picture = load_image(str_concat(v.program_dir, lit(default_picture_name)),
                               image_mode_32bit, lit(""), load_mode_given); ORV_END;
    }
}

// The window starts at 672 x 420 and grows by 112 x 70 every 50 ms up to its final size, its
// top-left corner kept in place; each step's image becomes the screen. The image a step
// replaces is no longer reachable and is freed (on a wide desktop the steps would otherwise keep
// over a hundred megabytes).
void grow_window() {
    statement_scope scope;
    int32_t replaced = 0;
    const screen_point corner = grown_window_corner(v.window_factor, v.desktop);
    for (float f = first_window_factor; f <= v.window_factor; f += 1) {     ORV_END;
        v.screen_image = new_image(round_single(f * window_step_width),
                                   round_single(f * window_step_height), image_mode_32bit,
                                   image_mode_given);
                                                                            ORV_END;
        // Polls without sleeping: the window normally exists before the program thread starts.
        while (!orv_until(is_true(window_exists()))) {                      ORV_END;
        }                                                                   ORV_END;
        position_window(corner.x, corner.y, position_window_at);          ORV_END;
        set_screen(v.screen_image, 0, 0, screen_mode_given);                ORV_END;
        if (ORV_IF(is_image(replaced) && display_handle() == v.screen_image)) {
            free_image(replaced, image_handle_given);                       ORV_END;
        }
        replaced = v.screen_image;                                          ORV_END;
        delay_seconds(window_step_seconds);                                 ORV_END;
    }
}

void start_up() {
    statement_scope scope;
    set_window_title(lit(key_help_title));                                  ORV_END;
    str_assign(v.program_dir, current_directory());                         ORV_END;
    if (ORV_IF(is_true(str_not_equal(str_right(v.program_dir, 1), lit("/"))))) {
        str_assign(v.program_dir, str_concat(v.program_dir, lit("/")));     ORV_END;
    }
    choose_picture();                                                       ORV_END;
    v.picture_scale = first_picture_scale;                                  ORV_END;
    v.scope_size = first_scope_size;                                        ORV_END;
    v.mag_factor = no_magnification;                                        ORV_END;
    v.scroll_step = first_scroll_step;                                      ORV_END;
    v.base_rate = first_base_rate;                                          ORV_END;
    v.desktop = pointer_desktop_area();                                     ORV_END;
    v.window_factor = choose_window_factor(&monitor_width);                 ORV_END;
    v.window_factor = fitting_window_factor(v.window_factor, v.desktop);    ORV_END;
    grow_window();                                                          ORV_END;
    build_scope_mask();                                                     ORV_END;
    // The then-branch is empty and the close sits in the else-branch: a pending error makes the
    // condition true, so it is reported and the program goes on instead of closing.
    if (ORV_IF(is_image(v.picture))) {
    } else {
        system_exit();
    }
    v.screen_max_x = static_cast<float>(image_width(v.screen_image, image_handle_given) - 1);   ORV_END;
    v.screen_max_y = static_cast<float>(image_height(v.screen_image, image_handle_given) - 1);  ORV_END;
    v.picture_max_x = static_cast<float>(image_width(v.picture, image_handle_given) - 1);       ORV_END;
    v.picture_max_y = static_cast<float>(image_height(v.picture, image_handle_given) - 1);      ORV_END;
    v.scroll_x = 0;                                                         ORV_END;
    v.scroll_y = 0;                                                         ORV_END;
    v.number_width = first_number_width;                                    ORV_END;
    picture_draw();                                                         ORV_END;
    v.last_mouse_x = mouse_x();                                             ORV_END;
    v.last_mouse_y = mouse_y();                                             ORV_END;
    v.last_activity = epoch_seconds();                                      ORV_END;
    v.activity_level = full_activity;                                       ORV_END;
}

// The three wait conditions, each evaluated on every pass and in this order (key_hit consumes an
// entry of the key-hit queue each time it is asked).
bool keep_waiting() {
    int32_t no_key_text = str_equal(v.typed_key, lit(""));
    int32_t no_key_hit = truth(key_hit() == 0);
    int32_t no_button =
        truth(v.left_button + v.right_button + (std::fabs(v.wheel_step) + v.middle_button) == 0);
    return is_true(no_key_text & no_key_hit & no_button);
}

void read_mouse_message() {
    statement_scope scope;
    v.mouse_message_read = static_cast<int16_t>(mouse_input());             ORV_END;
    if (ORV_IF(v.mouse_message_read != 0)) {
        v.left_button = static_cast<float>(mouse_button(left_button));      ORV_END;
        v.right_button = static_cast<float>(mouse_button(right_button));    ORV_END;
        v.middle_button = static_cast<float>(mouse_button(middle_button));  ORV_END;
        v.wheel_step = static_cast<float>(mouse_wheel());                   ORV_END;
    }
    if (ORV_IF(v.wheel_step == wheel_towards_user && v.scope_size < largest_scope_size)) {
        v.scope_size = static_cast<int16_t>(v.scope_size + scope_size_step);  ORV_END;
    } else if (ORV_IF(v.wheel_step == wheel_away && v.scope_size > smallest_scope_size)) {
        v.scope_size = static_cast<int16_t>(v.scope_size - scope_size_step);  ORV_END;
    }
}

// The screen the hover redraw draws at this moment: the picture window, and the magnifier at the
// pointer when the factor is above 1.
hover_screen hover_target() {
    hover_screen s;
    s.held = true;
    s.scroll_x = v.scroll_x;
    s.scroll_y = v.scroll_y;
    s.factor = v.mag_factor;
    if (v.mag_factor > no_magnification) {
        s.size = v.scope_size;
        s.scale = v.picture_scale;
        s.mask = v.scope_mask;
        s.x = mouse_x();
        s.y = mouse_y();
    }
    return s;
}

// With the screen holding the picture window at the current scroll position, makes it ready for
// the magnifier `target` asks for without a whole redraw: where the screen holds no magnifier
// there is nothing to take away, and one that is there is covered by the picture again inside its
// square. A magnifier drawn next moves every cursor that the redraw would have moved. False: the
// caller redraws.
bool window_ready_for(const hover_screen& target) {
    const hover_screen& shown = v.hover_shown;
    if (target.factor <= no_magnification) return false;
    if (shown.factor <= no_magnification) return true;
    // The square the magnifier was stamped on (its corner comes from a pointer position that may
    // fall between pixels), with a pixel to spare on every side.
    int32_t half = shown.size >> 1;
    int32_t left = static_cast<int32_t>(std::floor(static_cast<float>(-1 - half) + shown.x)) - 1;
    int32_t top = static_cast<int32_t>(std::floor(static_cast<float>(-1 - half) + shown.y)) - 1;
    picture_window square{v.picture, v.screen_image, v.scroll_x, v.scroll_y,
                          left, top, left + shown.size + 1, top + shown.size + 1};
    return restore_picture_window(square);
}

// When the screen holds the picture window at the current scroll position, the redraw waits
// until the pointer is known after the queue is drained: a pass that would draw what the screen
// holds draws nothing, one whose magnifier moved puts the picture back under the old one only,
// and any other pass redraws before its magnifier as usual. A pass that raised an error leaves
// the screen unknown.
void hover_redraw() {
    statement_scope scope;
    if (ORV_IF(v.mag_factor != no_magnification)) {
        hide_mouse_cursor();                                                ORV_END;
    } else {
        set_mouse_cursor(lit("DEFAULT"), cursor_style_given);               ORV_END;
    }
    bool window_held = v.hover_shown.held && v.hover_shown.scroll_x == v.scroll_x &&
                       v.hover_shown.scroll_y == v.scroll_y;
    bool clean = true;
    if (!window_held) {
        redraw();
        clean = !error_pending();                                           ORV_END;
    }
    if (ORV_IF(is_true(mouse_input()))) {
        mark_activity();                                                    ORV_END;
    }
    while (ORV_IF(is_true(mouse_input()))) {
    }
    hover_screen target = hover_target();
    bool already_shown = window_held && target == v.hover_shown;
    if (window_held && !already_shown && !window_ready_for(target)) {
        redraw();
        clean = !error_pending();                                           ORV_END;
    }
    if (ORV_IF(v.mag_factor > no_magnification)) {
        if (!already_shown) {
            show_scope(v.mag_factor, v.picture, v.scope_size, v.picture_scale, v.scope_mask);
            clean = clean && !error_pending();
        }                                                                   ORV_END;
    }
    v.hover_shown = target;
    v.hover_shown.held = clean;
    v.pass_drew_nothing = already_shown && clean;
    // Nothing drawn since the last display_now: the page is known to be unchanged.
    if (already_shown && clean) {
        display_now_untouched();                                            ORV_END;
    } else {
        display_now();                                                      ORV_END;
    }
}

// One Space-drag step: the view follows the pointer by one scroll step per axis, where the whole
// step fits.
void space_drag() {
    statement_scope scope;
    set_mouse_cursor(lit("CROSSHAIR"), cursor_style_given);                 ORV_END;
    mark_activity();                                                        ORV_END;
    if (ORV_IF(v.last_mouse_y < mouse_y() &&
               v.scroll_y + v.scroll_step <= v.picture_max_y - v.screen_max_y)) {
        v.scroll_y += v.scroll_step;                                        ORV_END;
    }
    if (ORV_IF(v.last_mouse_y > mouse_y() && v.scroll_y - v.scroll_step >= 0)) {
        v.scroll_y -= v.scroll_step;                                        ORV_END;
    }
    if (ORV_IF(v.last_mouse_x < mouse_x() &&
               v.scroll_x + v.scroll_step <= v.picture_max_x - v.screen_max_x)) {
        v.scroll_x += v.scroll_step;                                        ORV_END;
    }
    if (ORV_IF(v.last_mouse_x > mouse_x() && v.scroll_x - v.scroll_step >= 0)) {
        v.scroll_x -= v.scroll_step;                                        ORV_END;
    }
    redraw();                                                               ORV_END;
    print_status_lines();                                                   ORV_END;
    display_now();                                                          ORV_END;
    v.last_mouse_x = mouse_x();                                             ORV_END;
    v.last_mouse_y = mouse_y();                                             ORV_END;
}

// How long a wait-loop pass that found nothing to do may rest: until the two-minute slowdown
// is due (the activity clock counts whole seconds, so the rest ends within a second after it),
// and at most five seconds.
int32_t rest_limit_ms() {
    constexpr uint64_t longest_ms = 5000;
    if (v.activity_level == 0 || v.idle_seconds > 120) return static_cast<int32_t>(longest_ms);
    uint64_t until_slowdown_ms = (121 - v.idle_seconds) * 1000;
    return static_cast<int32_t>(until_slowdown_ms < longest_ms ? until_slowdown_ms : longest_ms);
}

void wait_pass() {
    statement_scope scope;
    v.pass_drew_nothing = false;
    read_mouse_message();                                                   ORV_END;
    str_assign(v.typed_key, key_read_text());                               ORV_END;
    v.idle_seconds = static_cast<uint64_t>(epoch_seconds() - v.last_activity);  ORV_END;
    if (ORV_IF(v.idle_seconds > idle_after_seconds)) {
        v.activity_level = no_activity;                                     ORV_END;
    }
    limit_rate(pass_rate());                                                ORV_END;
    if (ORV_IF(!is_true(key_down(code_space)))) {
        hover_redraw();                                                     ORV_END;
    }
    {
        int32_t moved_x = truth(v.last_mouse_x != mouse_x());
        int32_t moved_y = truth(v.last_mouse_y != mouse_y());
        int32_t space_held = key_down(code_space);
        if (ORV_IF(is_true((moved_x | moved_y) & space_held))) {
            space_drag();                                                   ORV_END;
        }
    }
    limit_rate(pass_rate_again());                                          ORV_END;
    // A pass that took no key or button and drew nothing would be repeated unchanged until
    // input arrives or the slowdown is due; the loop rests until then. Whatever arrives is read
    // by the next pass, as it would have been.
    bool no_key_or_button = v.typed_key->length == 0 && v.left_button + v.right_button +
                            (std::fabs(v.wheel_step) + v.middle_button) == 0;
    if (v.pass_drew_nothing && no_key_or_button) {
        wait_for_input(rest_limit_ms());                                    ORV_END;
    }
}

void one_character_key() {
    statement_scope scope;
    mark_activity();                                                        ORV_END;
    if (ORV_IF(str_instr(1, lit("123456789"), v.key, 0) > 0)) {
        v.scroll_step = static_cast<float>(text_value(v.key));              ORV_END;
    }
    int32_t letter = str_instr(1, lit("ZXCVBNM"), str_ucase(v.key), 0);     ORV_END;
    if (ORV_IF(letter > 0)) {
        hide_mouse_cursor();                                                ORV_END;
        v.mag_factor = static_cast<int16_t>(letter + 1);                    ORV_END;
    } else {
        v.mag_factor = no_magnification;                                    ORV_END;
        if (ORV_IF(is_true(str_not_equal(v.key, lit(" "))))) {
            set_mouse_cursor(lit("DEFAULT"), cursor_style_given);           ORV_END;
        }
    }
}

// Arrow keys arrive as 0 and a PC scan code: H up, P down, K left, M right.
void two_character_key() {
    statement_scope scope;
    mark_activity();                                                        ORV_END;
    if (ORV_IF(is_true(str_equal(str_right(v.key, 1), lit("P"))) &&
               v.scroll_y + v.scroll_step <= v.picture_max_y - v.screen_max_y)) {
        v.scroll_y += v.scroll_step;                                        ORV_END;
    }
    if (ORV_IF(is_true(str_equal(str_right(v.key, 1), lit("H"))) &&
               v.scroll_y - v.scroll_step >= 0)) {
        v.scroll_y -= v.scroll_step;                                        ORV_END;
    }
    if (ORV_IF(is_true(str_equal(str_right(v.key, 1), lit("M"))) &&
               v.scroll_x + v.scroll_step <= v.picture_max_x - v.screen_max_x)) {
        v.scroll_x += v.scroll_step;                                        ORV_END;
    }
    if (ORV_IF(is_true(str_equal(str_right(v.key, 1), lit("K"))) &&
               v.scroll_x - v.scroll_step >= 0)) {
        v.scroll_x -= v.scroll_step;                                        ORV_END;
    }
    redraw();                                                               ORV_END;
    display_now();                                                          ORV_END;
}

// One pass of the main loop; false when Q was pressed.
bool main_pass() {
    statement_scope scope;
    v.left_button = 0;                                                      ORV_END;
    v.right_button = 0;                                                     ORV_END;
    v.middle_button = 0;                                                    ORV_END;
    v.wheel_step = 0;                                                       ORV_END;
    str_assign(v.typed_key, lit(""));                                       ORV_END;
    while (ORV_IF(keep_waiting())) {
        wait_pass();                                                        ORV_END;
    }
    str_assign(v.key, v.typed_key);                                         ORV_END;
    if (ORV_IF(v.key->length == 1)) {
        one_character_key();                                                ORV_END;
    } else if (ORV_IF(v.key->length == 2)) {
        two_character_key();                                                ORV_END;
    }
    return !ORV_IF(is_true(str_equal(str_ucase(v.key), lit("Q"))));
}

}  // namespace

void program_body() {
    statement_scope scope;
    make_string_variable(v.program_dir);
    make_string_variable(v.picture_path);
    make_string_variable(v.typed_key);
    make_string_variable(v.key);
    start_up();                                                             ORV_END;
    while (main_pass()) {
    }
    free_image(v.picture, image_handle_given);                              ORV_END;
    system_exit();
}

}  // namespace orv
// clang-format on
