// Which file a picture name means, for the start-up decode and the program's picture choice
// alike. Main thread at start-up and the program thread afterwards; both only read the start-up
// directories.
#include <string>
#include <string_view>

#include "core/process.h"
#include "imageio/image_loading.h"
#include "startup/startup.h"

namespace orv {

namespace {

bool is_absolute(std::string_view name) {
    return !name.empty() && (name[0] == '/' || name[0] == '\\');
}

}  // namespace

std::string picture_file_named(std::string_view name) {
    if (name.empty() || is_absolute(name)) return std::string(name);
    std::string there = start_directory() + "/" + std::string(name);
    if (file_exists_text(there)) return there;
    return std::string(name);
}

std::optional<std::string> command_line_picture_file(std::string_view joined,
                                                     std::string_view first,
                                                     std::string (*as_path)(std::string_view)) {
    for (std::string_view candidate : {joined, first}) {
        if (candidate.empty()) continue;
        std::string file =
            picture_file_named(as_path ? as_path(candidate) : std::string(candidate));
        if (file_exists_text(file)) return file;
    }
    return std::nullopt;
}

}  // namespace orv
