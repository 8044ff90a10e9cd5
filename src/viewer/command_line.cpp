// The viewer's answer to its command line, given by main before the window opens: the usage, the
// version, and the one line that says a name names no file. Main thread at start-up.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "core/process.h"
#include "startup/startup.h"
#include "viewer/file_uri.h"
#include "viewer/viewer.h"

namespace orv {

namespace {

// The option words, taken as such only when the command line names no file.
constexpr std::string_view help_word = "--help", short_help_word = "-h", version_word = "--version";

constexpr const char usage[] =
    "Usage: orvenna [picture]\n"
    "       orvenna --help | -h | --version\n"
    "\n"
    "Shows one picture in a window sized to the desktop, with a round magnifier that follows\n"
    "the mouse.\n"
    "\n"
    "The picture is the file the command line names (all its words joined with spaces, or else\n"
    "its first word); otherwise the path on the clipboard (its first line); otherwise the default\n"
    "picture beside the program. A relative name means the file in the folder orvenna was\n"
    "started in, or, when that folder has none, the one in the program's folder. A name that\n"
    "names no file is reported, and the clipboard and the default picture are tried.\n"
    "\n"
    "Keys:\n"
    "  arrow keys            scroll by the scroll step\n"
    "  1 ... 9               scroll step 1 to 9 pixels (3 at start); magnifier off\n"
    "  Z X C V B N M         magnifier on, enlarging 2x to 8x\n"
    "  any other character   magnifier off\n"
    "  mouse wheel           magnifier diameter +100 / -100 pixels (100 to 1100)\n"
    "  Space + mouse move    scroll toward the movement, with the size and position shown\n"
    "  Q                     quit\n"
    "\n"
    "Formats: PNG, JPEG, GIF, BMP, TGA, PSD, HDR, PIC, PNM, PCX, QOI, SVG, WebP, AVIF,\n"
    "HEIF/HEIC, JPEG XL and TIFF.\n";

}  // namespace

bool answer_viewer_command_line(int argc, char** argv) {
    if (argc < 2) return false;
    const std::string joined = join_command_line(argc, argv);
    if (command_line_picture_file(joined, argv[1], path_of_name)) return false;
    const std::string_view first = argv[1];
    if (first == help_word || first == short_help_word) {
        std::fputs(usage, stdout);
        return true;
    }
    if (first == version_word) {
        std::fputs("orvenna " ORV_VERSION "\n", stdout);
        return true;
    }
    std::fprintf(stderr, "orvenna: %s: no such file\n", joined.c_str());
    return false;
}

}  // namespace orv
