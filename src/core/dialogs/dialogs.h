// Native dialogs: the runtime's message box and alert, and the plain layer under the program-level
// dialogs (notification, message box, input box, folder, colour and file choosers). Dialogs run
// on the calling thread (any thread) and block only it. They are shown by a desktop helper
// program (zenity, else kdialog) started with an argument vector; without a helper or a display
// they fall back to the console (stderr, answers read from a terminal, otherwise "no").
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv {

// ---- The runtime's own boxes --------------------------------------------------------------------

// Message box with the icon "error" and default button 1; buttons is "ok", "okcancel", "yesno" or
// "yesnocancel". Returns 1 for ok/yes, 0 for no, cancel or a closed box, 2 for no of three.
int32_t show_message_box(const char* message, const char* title, const char* buttons);

// printf-style "Alert" box (button "ok", icon "error") for internal failures. The text is cut to
// 2 * strlen(format) + 254 characters. Returns 1 when shown, 0 for a null format or a failure.
int32_t show_alert(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- Plain layer (library-style calls; texts are C++ strings) -----------------------------------

// Every message box goes through here. dialog_type and icon are used as given (lower case).
int32_t native_message_box(const std::string& title, const std::string& message,
                           const std::string& dialog_type, const std::string& icon,
                           int32_t default_button);
void native_notify_popup(const std::string& title, const std::string& message,
                         const std::string& icon);
// default_text nullopt asks for a hidden entry (a password). nullopt result: cancelled.
std::optional<std::string> native_input_box(const std::string& title, const std::string& message,
                                            const std::optional<std::string>& default_text);
std::optional<std::string> native_select_folder(const std::string& title,
                                                const std::string& default_path);
// rgb holds the default colour on entry and the chosen one on return; false when cancelled.
bool native_colour_chooser(const std::string& title, uint8_t rgb[3]);
// Several chosen files are joined with '|'. An empty description is left out.
std::optional<std::string> native_open_file(const std::string& title,
                                            const std::string& default_path,
                                            const std::vector<std::string>& patterns,
                                            const std::string& description, bool allow_multiple);
std::optional<std::string> native_save_file(const std::string& title,
                                            const std::string& default_path,
                                            const std::vector<std::string>& patterns,
                                            const std::string& description);

// ---- Helpers shared with the program-level wrappers (pure) --------------------------------------

std::string lower_case(std::string text);                          // A-Z to a-z only
std::vector<std::string> split_patterns(const std::string& text);  // at each '|'; "" gives none
// "#rrggbb", "#rrrrggggbbbb", "rgb(r,g,b)" or "rgba(r,g,b,a)"; false for anything else.
bool parse_colour_answer(const std::string& answer, uint8_t rgb[3]);

// Texts given to a helper program as arguments must stay under the kernel's limit for one
// argument (128 KiB): a longer text is cut at a character boundary with a visible note of how
// much was left out.
inline constexpr size_t helper_text_limit = 64 * 1024;
std::string fit_helper_text(const std::string& text);

// A text for the terminal: control characters other than line feed and tab become visible
// escapes (\xHH, \u0080-\u009F), so that a message cannot drive the terminal.
std::string console_safe_text(const std::string& text);

// ---- Back ends ----------------------------------------------------------------------------------

enum class dialog_backend : uint8_t {
    automatic = 0,  // zenity or kdialog when a display is set, else the console
    console = 1,    // always the console
};
// Any thread; the choice is a single word read by every dialog.
void set_dialog_backend(dialog_backend backend);

// A helper program's command: argv[0] is the program name searched on PATH.
enum class dialog_helper : uint8_t { zenity, kdialog };

// The argument vectors given to the helpers (pure, so they can be checked without a desktop).
std::vector<std::string> message_box_argv(dialog_helper helper, const std::string& title,
                                          const std::string& message,
                                          const std::string& dialog_type, const std::string& icon,
                                          int32_t default_button);
std::vector<std::string> notify_argv(dialog_helper helper, const std::string& title,
                                     const std::string& message, const std::string& icon);
std::vector<std::string> input_box_argv(dialog_helper helper, const std::string& title,
                                        const std::string& message,
                                        const std::optional<std::string>& default_text);
std::vector<std::string> select_folder_argv(dialog_helper helper, const std::string& title,
                                            const std::string& default_path);
std::vector<std::string> colour_chooser_argv(dialog_helper helper, const std::string& title,
                                             const uint8_t rgb[3]);
std::vector<std::string> file_dialog_argv(dialog_helper helper, bool save, const std::string& title,
                                          const std::string& default_path,
                                          const std::vector<std::string>& patterns,
                                          const std::string& description, bool allow_multiple);
// A helper's message-box exit status and output turned into the library's answer.
int32_t helper_box_answer(dialog_helper helper, const std::string& dialog_type, int exit_status,
                          const std::string& output);

// Test hook: when set, every message box calls it instead of showing anything and returns its
// answer. Any thread; set by tests before the code under test runs.
using message_box_fn = int32_t (*)(const char* title, const char* message, const char* dialog_type,
                                   const char* icon, int32_t default_button);
extern std::atomic<message_box_fn> message_box_hook;

// Test hook for the other plain calls: when set, each hands its arguments to it instead of showing
// anything, and its answer stands for the helper's (nullopt: cancelled; the colour chooser reads
// the answer as a colour text). Any thread; set by tests before the code under test runs.
struct dialog_request {
    std::string kind{};              // "notify", "input", "folder", "colour", "open" or "save"
    std::string title{}, message{};  // message: the prompt, or a chooser's default path
    std::string icon{};              // notification
    std::optional<std::string> default_text{};  // input box; nullopt asks for a hidden entry
    std::vector<std::string> patterns{};        // file choosers
    std::string description{};
    bool allow_multiple = false;
    uint8_t rgb[3] = {0, 0, 0};  // colour chooser: the colour offered
};
using dialog_fn = std::optional<std::string> (*)(const dialog_request& request);
extern std::atomic<dialog_fn> dialog_hook;

}  // namespace orv
