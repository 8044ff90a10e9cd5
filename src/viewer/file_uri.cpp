// Decoding of `file:` URIs and URI lists. Pure functions; any thread.
#include "viewer/file_uri.h"

namespace orv {
namespace {

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != b[i]) return false;
    }
    return true;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The path with every %XX replaced by its byte; nothing for a malformed escape or a zero byte.
std::optional<std::string> percent_decoded(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] != '%') {
            out.push_back(path[i]);
            continue;
        }
        if (path.size() - i < 3) return std::nullopt;
        const int high = hex_value(path[i + 1]), low = hex_value(path[i + 2]);
        if (high < 0 || low < 0 || (high | low) == 0) return std::nullopt;
        out.push_back(char(high << 4 | low));
        i += 2;
    }
    return out;
}

}  // namespace

std::optional<std::string> file_uri_path(std::string_view uri) {
    constexpr std::string_view scheme = "file:";
    if (uri.size() < scheme.size() || !equal_ignoring_case(uri.substr(0, scheme.size()), scheme)) {
        return std::nullopt;
    }
    std::string_view rest = uri.substr(scheme.size());
    if (rest.substr(0, 2) == "//") {
        // An authority: empty or "localhost" is this machine; any other host is not ours to open.
        rest.remove_prefix(2);
        const size_t slash = rest.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        const std::string_view host = rest.substr(0, slash);
        if (!host.empty() && !equal_ignoring_case(host, "localhost")) return std::nullopt;
        rest.remove_prefix(slash);
    }
    if (rest.empty() || rest[0] != '/') return std::nullopt;
    // A literal '?' or '#' begins the query or fragment; file managers escape those in names.
    rest = rest.substr(0, rest.find_first_of("?#"));
    return percent_decoded(rest);
}

std::optional<std::string> uri_list_path(std::string_view text) {
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == '#') continue;
        return file_uri_path(line);
    }
    return std::nullopt;
}

std::string path_of_name(std::string_view text) {
    return file_uri_path(text).value_or(std::string(text));
}

}  // namespace orv
