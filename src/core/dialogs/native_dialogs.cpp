// The runtime's message box and alert, and the plain dialog layer: each call is shown by the
// desktop helper when there is one, else on the console. Any thread; blocks only the caller.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/dialogs/dialogs.h"
#include "core/dialogs/helper_process.h"

namespace orv {

// Null means that no hook is set. This one replaces native_message_box, while the other dialogs
// ask dialog_hook.
std::atomic<message_box_fn> message_box_hook{nullptr};
std::atomic<dialog_fn> dialog_hook{nullptr};

namespace {

// The test hook's answer for a request, when a hook is set.
std::optional<std::optional<std::string>> hooked(const dialog_request& request) {
    // Loaded once into a local, so that a hook cleared by another thread between the test and the
    // call cannot lead to a call through null.
    dialog_fn hook = dialog_hook.load(std::memory_order_acquire);
    if (!hook) return std::nullopt;
    // The result has two levels. An empty outer optional means no hook, so the real dialog goes
    // on; an empty inner one is the hook's answer "cancelled" and must be returned as such.
    return hook(request);
}

// Runs the helper; nullopt when it could not be started (the caller falls back to the console).
std::optional<helper_result> run_with(std::optional<dialog_helper> helper,
                                      const std::vector<std::string>& argv) {
    // Accepting an empty helper lets callers build the vector first and treat "no helper" and "did
    // not start" alike.
    if (!helper) return std::nullopt;
    return run_helper(argv);
}

// A text answer: the output on success, nullopt on cancel.
std::optional<std::string> text_answer(const helper_result& r) {
    // Status 0 with no output is an empty text, which is different from a cancel.
    if (r.exit_status != 0) return std::nullopt;
    return r.output;
}

// kdialog lists several files one per line; the library's answer joins them with '|'.
std::string join_lines(std::string text) {
    // "/a/x" and "/a/y" on two lines become "/a/x|/a/y". No bar is left at the end, since
    // run_helper has already removed the last newline.
    for (char& c : text) {
        if (c == '\n') c = '|';
    }
    return text;
}

}  // namespace

// Tries the hook, then the helper, then the console. The result uses the numbering of
// helper_box_answer: 1 for OK or Yes, 2 for the third button's No, 0 otherwise.
int32_t native_message_box(const std::string& title, const std::string& message,
                           const std::string& dialog_type, const std::string& icon,
                           int32_t default_button) {
    if (message_box_fn hook = message_box_hook.load(std::memory_order_acquire)) {
        return hook(title.c_str(), message.c_str(), dialog_type.c_str(), icon.c_str(),
                    default_button);
    }
    std::optional<dialog_helper> helper = find_dialog_helper();
    if (helper) {
        auto argv = message_box_argv(*helper, title, message, dialog_type, icon, default_button);
        // An empty result means the helper could not be started, and only then does the console
        // take over. Once it has run, any exit status is final, so a closed box is not asked again
        // on the console.
        if (auto r = run_helper(argv)) {
            return helper_box_answer(*helper, dialog_type, r->exit_status, r->output);
        }
    }
    return console_message_box(title, message, dialog_type);
}

namespace {

// The runtime's boxes are shown from freeglut callbacks and the frame thread as well as from the
// program thread, so nothing may escape them: false when the box could not be built (no memory
// for its texts), which counts as a closed box.
bool try_error_box(const char* title, const char* message, const char* dialog_type,
                   int32_t& answer) noexcept {
    try {
        // The std::string arguments are built from the C strings inside the try block, so running
        // out of memory there is caught as well. The pointers must not be null.
        answer = native_message_box(title, message, dialog_type, "error", 1);
        return true;
    } catch (...) {
        // The answer is set on this path too, so callers can read it without looking at the
        // returned flag.
        answer = 0;
        return false;
    }
}

}  // namespace

// Null title and message become empty texts and null buttons become "ok", because a std::string
// must not be built from a null pointer. The flag can be ignored: a failed box leaves the answer
// at 0.
int32_t show_message_box(const char* message, const char* title, const char* buttons) {
    int32_t answer = 0;
    try_error_box(title ? title : "", message ? message : "", buttons ? buttons : "ok", answer);
    return answer;
}

// Takes a printf-style format whose arguments must match it. Returns 1 when the box was shown and
// 0 when it was not, including for a null format.
int32_t show_alert(const char* format, ...) {
    if (!format) return 0;
    // The room depends on the format's length, not on the arguments: a format of 10 characters
    // gets 275 bytes, thus at most 274 characters of text. vsnprintf cuts off what is longer.
    size_t size = 2 * std::strlen(format) + 255;
    char* buffer = static_cast<char*>(std::malloc(size));
    if (!buffer) return 0;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    // A negative result is a formatting error and leaves no text to show. A result of size or more
    // just means a shortened text, which is still shown.
    if (n < 0) {
        std::free(buffer);
        return 0;
    }
    int32_t answer = 0;
    bool shown = try_error_box("Alert", buffer, "ok", answer);
    // Always reached after the box, because try_error_box lets no exception out.
    std::free(buffer);
    return shown ? 1 : 0;
}

void native_notify_popup(const std::string& title, const std::string& message,
                         const std::string& icon) {
    // A set hook ends the call whatever it answers, since a notification has no result.
    if (hooked({.kind = "notify", .title = title, .message = message, .icon = icon})) return;
    std::optional<dialog_helper> helper = find_dialog_helper();
    // Only a failed start leads to the console; the helper's exit status is not looked at.
    if (helper && run_helper(notify_argv(*helper, title, message, icon))) return;
    console_notify(title, message);
}

std::optional<std::string> native_input_box(const std::string& title, const std::string& message,
                                            const std::optional<std::string>& default_text) {
    if (auto answer = hooked(
            {.kind = "input", .title = title, .message = message, .default_text = default_text})) {
        // Removes the outer level only, so a hook's "cancelled" reaches the caller as nullopt.
        return *answer;
    }
    std::optional<dialog_helper> helper = find_dialog_helper();
    if (helper) {
        if (auto r = run_helper(input_box_argv(*helper, title, message, default_text))) {
            return text_answer(*r);
        }
    }
    // A missing default asks for hidden typing, the same rule that input_box_argv applies.
    std::optional<std::string> typed = console_read_answer(title, message, !default_text);
    // An empty line accepts the offered default. Without a default it stays an empty answer, and
    // nullopt stays nullopt.
    if (typed && typed->empty() && default_text) return default_text;
    return typed;
}

std::optional<std::string> native_select_folder(const std::string& title,
                                                const std::string& default_path) {
    // The request carries the start path in its message field; the open and save dialogs do the
    // same.
    if (auto answer = hooked({.kind = "folder", .title = title, .message = default_path})) {
        return *answer;
    }
    std::optional<dialog_helper> helper = find_dialog_helper();
    // The vector is built before run_with checks the helper, so an absent one needs a stand-by
    // value. That vector is then thrown away unused.
    if (auto r = run_with(helper, select_folder_argv(helper.value_or(dialog_helper::zenity), title,
                                                     default_path))) {
        return text_answer(*r);
    }
    std::optional<std::string> typed = console_read_answer(title, "Folder:", false);
    // An empty line cannot name a folder and counts as a cancel.
    if (!typed || typed->empty()) return std::nullopt;
    return typed;
}

// rgb carries the default colour in and the chosen one out. It keeps the default when the call
// returns false.
bool native_colour_chooser(const std::string& title, uint8_t rgb[3]) {
    dialog_request request{.kind = "colour", .title = title};
    std::copy(rgb, rgb + 3, request.rgb);
    if (auto hook_answer = hooked(request)) {
        // The first star gives the hook's answer, which may itself be empty for a cancel; the
        // second gives the text to be parsed.
        return *hook_answer && parse_colour_answer(**hook_answer, rgb);
    }
    std::optional<dialog_helper> helper = find_dialog_helper();
    std::optional<std::string> answer;
    if (auto r = run_with(
            helper, colour_chooser_argv(helper.value_or(dialog_helper::zenity), title, rgb))) {
        answer = text_answer(*r);
    } else {
        char prompt[64];
        std::snprintf(prompt, sizeof prompt, "Colour as #rrggbb (default #%02x%02x%02x):", rgb[0],
                      rgb[1], rgb[2]);
        answer = console_read_answer(title, prompt, false);
        if (answer && answer->empty()) return true;  // the default accepted unchanged
    }
    // A cancel and a text that is no known colour notation both end in false.
    return answer && parse_colour_answer(*answer, rgb);
}

std::optional<std::string> native_open_file(const std::string& title,
                                            const std::string& default_path,
                                            const std::vector<std::string>& patterns,
                                            const std::string& description, bool allow_multiple) {
    if (auto answer = hooked({.kind = "open",
                              .title = title,
                              .message = default_path,
                              .patterns = patterns,
                              .description = description,
                              .allow_multiple = allow_multiple})) {
        return *answer;
    }
    std::optional<dialog_helper> helper = find_dialog_helper();
    auto argv = file_dialog_argv(helper.value_or(dialog_helper::zenity), false, title, default_path,
                                 patterns, description, allow_multiple);
    if (auto r = run_with(helper, argv)) {
        auto text = text_answer(*r);
        // Only kdialog lists the files by line; zenity was told to use '|' itself.
        if (text && helper == dialog_helper::kdialog) return join_lines(*text);
        return text;
    }
    // The console takes the typed line as it is; patterns and default path are not applied to it.
    std::optional<std::string> typed = console_read_answer(title, "File:", false);
    if (!typed || typed->empty()) return std::nullopt;
    return typed;
}

std::optional<std::string> native_save_file(const std::string& title,
                                            const std::string& default_path,
                                            const std::vector<std::string>& patterns,
                                            const std::string& description) {
    if (auto answer = hooked({.kind = "save",
                              .title = title,
                              .message = default_path,
                              .patterns = patterns,
                              .description = description})) {
        return *answer;
    }
    std::optional<dialog_helper> helper = find_dialog_helper();
    auto argv = file_dialog_argv(helper.value_or(dialog_helper::zenity), true, title, default_path,
                                 patterns, description, false);
    // One file at most is asked for, so kdialog's answer needs no joining of lines here.
    if (auto r = run_with(helper, argv)) return text_answer(*r);
    std::optional<std::string> typed = console_read_answer(title, "File:", false);
    if (!typed || typed->empty()) return std::nullopt;
    return typed;
}

}  // namespace orv
