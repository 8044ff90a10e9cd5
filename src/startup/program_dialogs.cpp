// The program-level dialogs: runtime-string arguments with "given" bits turned into calls of the
// plain dialog layer, and its answers turned into temporaries. Program thread only.
#include "startup/program_dialogs.h"

#include <cstring>
#include <optional>
#include <string>

#include "core/dialogs/dialogs.h"

namespace orv {

namespace {

// An argument's text: empty when it was not given (or is null).
std::string arg(const rt_string* s, int32_t given, int32_t bit) {
    // The bit is tested before the pointer is touched, so an argument that was not given may hold
    // any value, even null. A given argument that is null or has no length also becomes empty, so
    // callers that must tell the two cases apart have to test the bit again.
    if (!(given & bit) || !s || s->length <= 0) return {};
    // Copied by length, so the runtime string needs no closing NUL and bytes after an embedded NUL
    // are kept.
    return std::string(reinterpret_cast<const char*>(s->data), size_t(s->length));
}

// The fallback depends on the bit alone: a given but empty or null text stays empty and does not
// become the fallback.
std::string arg_or(const rt_string* s, int32_t given, int32_t bit, const char* fallback) {
    return (given & bit) ? arg(s, given, bit) : std::string(fallback);
}

// No answer and an empty answer both become a zero-length temporary, so the program cannot tell
// them apart.
rt_string* temp_answer(const std::optional<std::string>& text) {
    size_t n = text ? text->size() : 0;
    rt_string* s = str_new_temp(uint32_t(n));
    // The test also guards the dereference: without an answer n is 0 and text holds nothing to
    // copy from.
    if (n) std::memcpy(s->data, text->data(), n);
    return s;
}

}  // namespace

void notify_popup(rt_string* title, rt_string* message, rt_string* icon, int32_t given) {
    native_notify_popup(arg(title, given, dialog_first_given),
                        arg(message, given, dialog_second_given),
                        lower_case(arg_or(icon, given, dialog_third_given, "info")));
}

void message_box(rt_string* title, rt_string* message, rt_string* icon, int32_t given) {
    // One "ok" button leaves nothing to choose, so the answer is dropped.
    native_message_box(arg(title, given, dialog_first_given),
                       arg(message, given, dialog_second_given), "ok",
                       lower_case(arg_or(icon, given, dialog_third_given, "info")), 1);
}

int32_t message_box_answer(rt_string* title, rt_string* message, rt_string* dialog_type,
                           rt_string* icon, int32_t default_button, int32_t given) {
    // The default button is passed on as given, without a range check; 1 stands in only when bit
    // 16 is clear.
    return native_message_box(arg(title, given, dialog_first_given),
                              arg(message, given, dialog_second_given),
                              lower_case(arg_or(dialog_type, given, dialog_third_given, "ok")),
                              lower_case(arg_or(icon, given, dialog_fourth_given, "info")),
                              (given & dialog_fifth_given) ? default_button : 1);
}

rt_string* input_box(rt_string* title, rt_string* message, rt_string* default_text, int32_t given) {
    // Given but empty asks for a hidden entry; not given is an ordinary empty entry.
    std::optional<std::string> initial = arg(default_text, given, dialog_third_given);
    // arg() gives an empty text in both cases, so the bit decides: not given stays "", given as ""
    // becomes nullopt, and given as "abc" stays "abc".
    if ((given & dialog_third_given) && initial->empty()) initial = std::nullopt;
    return temp_answer(native_input_box(arg(title, given, dialog_first_given),
                                        arg(message, given, dialog_second_given), initial));
}

rt_string* select_folder_dialog(rt_string* title, rt_string* default_path, int32_t given) {
    return temp_answer(native_select_folder(arg(title, given, dialog_first_given),
                                            arg(default_path, given, dialog_second_given)));
}

uint32_t colour_chooser(rt_string* title, uint32_t default_colour, int32_t given) {
    uint32_t colour = (given & dialog_second_given) ? default_colour : 0;
    // 0x336699 splits into 0x33, 0x66, 0x99. The top byte is dropped, so an earlier result with
    // 0xFF on top can be passed back as the default.
    uint8_t rgb[3] = {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour)};
    // rgb goes in as the starting colour and is read back below as the chosen one.
    if (!native_colour_chooser(arg(title, given, dialog_first_given), rgb)) return 0;
    // The set top byte keeps chosen black, 0xFF000000, distinct from the 0 of a cancelled dialog.
    return 0xFF000000u | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
}

rt_string* open_file_dialog(rt_string* title, rt_string* default_path, rt_string* patterns,
                            rt_string* description, int32_t allow_multiple, int32_t given) {
    bool multiple = (given & dialog_fifth_given) && allow_multiple != 0;
    return temp_answer(native_open_file(arg(title, given, dialog_first_given),
                                        arg(default_path, given, dialog_second_given),
                                        split_patterns(arg(patterns, given, dialog_third_given)),
                                        arg(description, given, dialog_fourth_given), multiple));
}

rt_string* save_file_dialog(rt_string* title, rt_string* default_path, rt_string* patterns,
                            rt_string* description, int32_t given) {
    // The first four bits mean the same as in open_file_dialog; bit 16 is not looked at here.
    return temp_answer(native_save_file(arg(title, given, dialog_first_given),
                                        arg(default_path, given, dialog_second_given),
                                        split_patterns(arg(patterns, given, dialog_third_given)),
                                        arg(description, given, dialog_fourth_given)));
}

}  // namespace orv
