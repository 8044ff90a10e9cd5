// The argument vectors with which the desktop helpers (zenity, kdialog) are started, and the
// reading of their answers. Pure functions; any thread.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/dialogs/dialogs.h"

namespace orv {

namespace {

using argv_list = std::vector<std::string>;

// Icon names of the desktop theme for the library's icon words; null for unknown words.
const char* theme_icon(const std::string& icon) {
    // The comparison is exact and case-sensitive, so "Info" or an empty word ends in null, and the
    // callers then leave their icon option out.
    if (icon == "info") return "dialog-information";
    if (icon == "warning") return "dialog-warning";
    if (icon == "error") return "dialog-error";
    if (icon == "question") return "dialog-question";
    return nullptr;
}

// These labels and helper_box_answer belong together. The ok button ends zenity with status 0 and
// is answered 1. The extra button prints its own label, which is compared there with the literal
// "No", so changing that label here would lose answer 2.
void add_zenity_question_labels(argv_list& a, const std::string& type) {
    if (type == "okcancel") {
        a.insert(a.end(), {"--ok-label=OK", "--cancel-label=Cancel"});
    } else if (type == "yesnocancel") {
        a.insert(a.end(), {"--ok-label=Yes", "--cancel-label=Cancel", "--extra-button=No"});
    } else {
        // Any other type, "yesno" included, gets two buttons. "No" sits on zenity's cancel button
        // and is therefore answered 0.
        a.insert(a.end(), {"--ok-label=Yes", "--cancel-label=No"});
    }
}

// The "ok" type uses zenity's plain message kinds, which have one button. Other types go through
// --question with relabelled buttons. --no-markup makes zenity show characters such as & and <
// literally instead of reading them as markup.
argv_list zenity_message_box(const std::string& title, const std::string& message,
                             const std::string& type, const std::string& icon,
                             int32_t default_button) {
    const char* theme = theme_icon(icon);
    if (type == "ok") {
        // "info", "question" and unknown words all end in --info; the question icon is then added
        // by a separate option below.
        const char* kind = icon == "warning" ? "--warning" : icon == "error" ? "--error" : "--info";
        argv_list a{"zenity", kind, "--title=" + title, "--text=" + message, "--no-markup"};
        if (icon == "question") a.push_back("--icon-name=dialog-question");
        return a;
    }
    argv_list a{"zenity", "--question", "--title=" + title, "--text=" + message, "--no-markup"};
    // --question brings its own question icon, so the option is needed just for a different known
    // icon.
    if (theme && icon != "question") a.push_back(std::string("--icon-name=") + theme);
    add_zenity_question_labels(a, type);
    // Button 0 is the one behind zenity's cancel button, whatever its label: "Cancel" for okcancel
    // and yesnocancel, "No" for yesno. Other values leave zenity's own default in place.
    if (default_button == 0) a.push_back("--default-cancel");
    return a;
}

// In kdialog the icon word is expressed by the choice of dialog kind. Title and message are
// separate vector elements and reach the program without a shell, so spaces and quotes in them
// need no escaping.
argv_list kdialog_message_box(const std::string& title, const std::string& message,
                              const std::string& type, const std::string& icon) {
    if (type == "ok") {
        const char* kind = icon == "error" ? "--error" : icon == "warning" ? "--sorry" : "--msgbox";
        return {"kdialog", "--title", title, kind, message};
    }
    // This kind ends with 0 for Yes, 1 for No and 2 for Cancel, which helper_box_answer relies on.
    if (type == "yesnocancel") return {"kdialog", "--title", title, "--yesnocancel", message};
    const char* kind = icon == "warning" || icon == "error" ? "--warningyesno" : "--yesno";
    argv_list a{"kdialog", "--title", title, kind, message};
    // The OK button is kdialog's renamed yes button, so it still ends with status 0 and is
    // answered 1.
    if (type == "okcancel") a.insert(a.end(), {"--yes-label", "OK", "--no-label", "Cancel"});
    return a;
}

// The separator goes between parts and not after the last: "*.bas" and "*.bi" with a space give
// "*.bas *.bi". An empty list gives an empty text.
std::string join(const std::vector<std::string>& parts, char separator) {
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) text += separator;
        text += parts[i];
    }
    return text;
}

}  // namespace

// The limit counts bytes, not characters, and applies to the kept part; the appended note comes on
// top of it. A text exactly at the limit is returned unchanged.
std::string fit_helper_text(const std::string& text) {
    if (text.size() <= helper_text_limit) return text;
    // Reading text[cut] is in range because the text is longer than the limit at this point.
    size_t cut = helper_text_limit;
    // Back up over UTF-8 continuation bytes so that no character is split.
    while (cut > 0 && (uint8_t(text[cut]) & 0xC0) == 0x80) --cut;
    // The count starts from the final cut. With 10 bytes over the limit and a cut moved back by
    // one byte, the note says 11.
    return text.substr(0, cut) + "\n\n[" + std::to_string(text.size() - cut) +
           " more bytes of this message are not shown]";
}

// Makes control characters visible instead of letting a terminal act on them. Newline and tab
// stay, and so do other UTF-8 characters. An escape byte 0x1B comes out as the four characters
// \x1B.
std::string console_safe_text(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    char escape[8];
    for (size_t i = 0; i < text.size(); ++i) {
        // The unsigned copy matters: where char is signed, bytes from 0x80 up would be negative
        // and pass the test for being below 0x20.
        const uint8_t c = uint8_t(text[i]);
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) {
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            out += escape;
        } else if (c == 0xC2 && i + 1 < text.size() && uint8_t(text[i + 1]) >= 0x80 &&
                   uint8_t(text[i + 1]) <= 0x9F) {
            std::snprintf(escape, sizeof escape, "\\u%04X", uint8_t(text[++i]));
            out += escape;
        } else {
            out += char(c);
        }
    }
    return out;
}

// Changes ASCII letters only and does not depend on the locale; the bytes of multi-byte UTF-8
// characters pass through untouched.
std::string lower_case(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return text;
}

// Empty text gives an empty list, not a list with one empty pattern, so that callers can test for
// "no patterns". Empty pieces inside a text are kept: "a||b" gives "a", "" and "b".
std::vector<std::string> split_patterns(const std::string& text) {
    std::vector<std::string> patterns;
    if (text.empty()) return patterns;
    size_t start = 0;
    for (;;) {
        size_t bar = text.find('|', start);
        // Without a further bar, bar - start is a huge count, which substr limits to the rest of
        // the text.
        patterns.push_back(text.substr(start, bar - start));
        if (bar == std::string::npos) return patterns;
        start = bar + 1;
    }
}

// Reads the three components of one colour notation; false when the text is not in it.
static bool scan_components(const std::string& answer, unsigned c[3]) {
    const char* s = answer.c_str();
    int used = 0;
    if (answer.size() == 7) {
        // %n stores the number of characters read and is not counted in the result. "#12345g"
        // still yields three components, but used is 6, so it is refused.
        return std::sscanf(s, "#%2x%2x%2x%n", &c[0], &c[1], &c[2], &used) == 3 && used == 7;
    }
    if (answer.size() == 13) {
        // 16 bits per component: keep the high byte.
        if (std::sscanf(s, "#%4x%4x%4x%n", &c[0], &c[1], &c[2], &used) != 3 || used != 13) {
            return false;
        }
        // "#8080ffff0000" is read as 0x8080, 0xffff and 0 and becomes 128, 255, 0.
        for (int i = 0; i < 3; ++i) c[i] >>= 8;
        return true;
    }
    if (std::sscanf(s, "rgb(%u,%u,%u)%n", &c[0], &c[1], &c[2], &used) == 3 && used > 0) return true;
    return std::sscanf(s, "rgba(%u,%u,%u,", &c[0], &c[1], &c[2]) == 3;
}

// rgb is written only after all checks have passed, so on false the caller's colour is unchanged.
bool parse_colour_answer(const std::string& answer, uint8_t rgb[3]) {
    unsigned c[3] = {0, 0, 0};
    if (!scan_components(answer, c)) return false;
    // The decimal notations can hold larger numbers, and the narrowing below would turn 300 into
    // 44 without this test.
    if (c[0] > 255 || c[1] > 255 || c[2] > 255) return false;
    for (int i = 0; i < 3; ++i) rgb[i] = uint8_t(c[i]);
    return true;
}

// Title and message are shortened here, before the helper-specific builders, which take them as
// they come. The type and icon words are passed on unshortened.
std::vector<std::string> message_box_argv(dialog_helper helper, const std::string& title,
                                          const std::string& message,
                                          const std::string& dialog_type, const std::string& icon,
                                          int32_t default_button) {
    if (helper == dialog_helper::zenity) {
        return zenity_message_box(fit_helper_text(title), fit_helper_text(message), dialog_type,
                                  icon, default_button);
    }
    return kdialog_message_box(fit_helper_text(title), fit_helper_text(message), dialog_type, icon);
}

// Answers 1 for OK or Yes, 2 for the No of a three-button box and 0 for the rest. So 0 means No in
// a yesno box but Cancel in a yesnocancel box. A helper killed by a signal arrives as status 255
// and also counts as 0.
int32_t helper_box_answer(dialog_helper helper, const std::string& dialog_type, int exit_status,
                          const std::string& output) {
    if (exit_status == 0) return 1;
    if (dialog_type != "yesnocancel") return 0;
    // The third button: zenity reports its extra button on standard output, kdialog by status 1.
    if (helper == dialog_helper::zenity) return exit_status == 1 && output == "No" ? 2 : 0;
    return exit_status == 1 ? 2 : 0;
}

std::vector<std::string> notify_argv(dialog_helper helper, const std::string& long_title,
                                     const std::string& long_message, const std::string& icon) {
    const std::string title = fit_helper_text(long_title), message = fit_helper_text(long_message);
    const char* theme = theme_icon(icon);
    if (helper == dialog_helper::zenity) {
        // The notification has a single text option, so the title becomes its first line.
        argv_list a{"zenity", "--notification", "--text=" + title + "\n" + message};
        if (theme) a.push_back(std::string("--window-icon=") + theme);
        return a;
    }
    // The last element is the timeout argument of --passivepopup and must directly follow the
    // message.
    argv_list a{"kdialog", "--title", title, "--passivepopup", message, "5"};
    if (theme) a.insert(a.end(), {"--icon", theme});
    return a;
}

// A missing default_text asks for hidden input, while a present but empty one asks for an
// ordinary, empty entry field. Callers must keep the two apart.
std::vector<std::string> input_box_argv(dialog_helper helper, const std::string& long_title,
                                        const std::string& long_message,
                                        const std::optional<std::string>& default_text) {
    const std::string title = fit_helper_text(long_title), message = fit_helper_text(long_message);
    if (helper == dialog_helper::zenity) {
        argv_list a{"zenity", "--entry", "--title=" + title, "--text=" + message};
        if (default_text) {
            a.push_back("--entry-text=" + *default_text);
        } else {
            a.push_back("--hide-text");
        }
        return a;
    }
    if (!default_text) return {"kdialog", "--title", title, "--password", message};
    return {"kdialog", "--title", title, "--inputbox", message, *default_text};
}

std::vector<std::string> select_folder_argv(dialog_helper helper, const std::string& title,
                                            const std::string& default_path) {
    if (helper == dialog_helper::zenity) {
        argv_list a{"zenity", "--file-selection", "--directory", "--title=" + title};
        if (!default_path.empty()) a.push_back("--filename=" + default_path);
        return a;
    }
    // kdialog takes the start folder as a positional argument, so an empty path is replaced by the
    // current directory. zenity's option can simply be left out.
    return {"kdialog", "--title", title, "--getexistingdirectory",
            default_path.empty() ? "." : default_path};
}

std::vector<std::string> colour_chooser_argv(dialog_helper helper, const std::string& title,
                                             const uint8_t rgb[3]) {
    // Room for '#', six digits and the terminating null; 255, 128, 0 gives "#ff8000".
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
    if (helper == dialog_helper::zenity) {
        return {"zenity", "--color-selection", "--title=" + title, std::string("--color=") + hex};
    }
    return {"kdialog", "--title", title, "--getcolor", "--default", hex};
}

std::vector<std::string> file_dialog_argv(dialog_helper helper, bool save, const std::string& title,
                                          const std::string& default_path,
                                          const std::vector<std::string>& patterns,
                                          const std::string& description, bool allow_multiple) {
    // Both helpers expect the patterns of one filter separated by spaces.
    std::string pattern_text = join(patterns, ' ');
    if (helper == dialog_helper::zenity) {
        argv_list a{"zenity", "--file-selection", "--title=" + title};
        if (save) a.push_back("--save");
        if (!default_path.empty()) a.push_back("--filename=" + default_path);
        if (!patterns.empty()) {
            const std::string& name = description.empty() ? pattern_text : description;
            // zenity wants the name first: "Sources | *.c *.h". Without a description the patterns
            // also serve as the name.
            a.push_back("--file-filter=" + name + " | " + pattern_text);
        }
        // A save dialog names one file, so the request for several is ignored there. The '|'
        // separator gives zenity's answer the library's form directly.
        if (allow_multiple && !save) a.insert(a.end(), {"--multiple", "--separator=|"});
        return a;
    }
    std::string filter = pattern_text;
    // kdialog has the order reversed: "*.c *.h|Sources". A description without patterns is
    // dropped, as there is nothing to filter by.
    if (!filter.empty() && !description.empty()) filter += "|" + description;
    // The start path must be filled in even when empty: the filter is positional too and would
    // otherwise be taken for the path.
    argv_list a{"kdialog", "--title", title, save ? "--getsavefilename" : "--getopenfilename",
                default_path.empty() ? "." : default_path};
    if (!filter.empty()) a.push_back(filter);
    // --separate-output prints one file per line, which native_open_file later turns into the '|'
    // form.
    if (allow_multiple && !save) a.insert(a.end(), {"--multiple", "--separate-output"});
    return a;
}

}  // namespace orv
