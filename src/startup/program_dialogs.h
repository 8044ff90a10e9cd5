// The program-level dialogs: runtime-string arguments plus a word of "given" bits (1 first
// optional argument, 2 second, 4 third, 8 fourth, 16 the default button or the multiple-selection
// switch) over the plain dialog layer. Program thread; each blocks until the user answers.
#pragma once

#include <cstdint>

#include "strings/rt_string.h"

namespace orv {

// Given bits by argument position: the dialogs take different arguments in the same places.
inline constexpr int32_t dialog_first_given = 1;
inline constexpr int32_t dialog_second_given = 2;
inline constexpr int32_t dialog_third_given = 4;
inline constexpr int32_t dialog_fourth_given = 8;
inline constexpr int32_t dialog_fifth_given = 16;  // default button, or multiple selection

// Arguments not given are empty texts; the icon defaults to "info". Icons and dialog types are
// lower-cased. Text results are new temporaries, empty when cancelled.
void notify_popup(rt_string* title, rt_string* message, rt_string* icon, int32_t given);
void message_box(rt_string* title, rt_string* message, rt_string* icon, int32_t given);
// Dialog type defaults to "ok", icon to "info", default button to 1 (bit 16).
// Returns 1 ok/yes, 0 no/cancel, 2 no of three.
int32_t message_box_answer(rt_string* title, rt_string* message, rt_string* dialog_type,
                           rt_string* icon, int32_t default_button, int32_t given);
// A default text that is given but empty asks for a hidden entry.
rt_string* input_box(rt_string* title, rt_string* message, rt_string* default_text, int32_t given);
rt_string* select_folder_dialog(rt_string* title, rt_string* default_path, int32_t given);
// default_colour 0xRRGGBB (black when not given); 0xFF000000 | chosen colour, or 0 when cancelled.
uint32_t colour_chooser(rt_string* title, uint32_t default_colour, int32_t given);
// Patterns: one text split at each '|'. Multiple selection only when bit 16 is given and
// allow_multiple is non-zero.
rt_string* open_file_dialog(rt_string* title, rt_string* default_path, rt_string* patterns,
                            rt_string* description, int32_t allow_multiple, int32_t given);
rt_string* save_file_dialog(rt_string* title, rt_string* default_path, rt_string* patterns,
                            rt_string* description, int32_t given);

}  // namespace orv
