// Paths as file managers copy them: a `file:` URI (RFC 8089) or a `text/uri-list` (RFC 2483) of
// such URIs turned back into the local path they encode. Pure functions over byte views; any
// thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orv {

// The local path a `file:` URI names: "file:///p", "file://localhost/p" or "file:/p", with its
// percent escapes decoded and any query or fragment dropped. Nothing for another text, another
// host, an escape that is not two hex digits, or an escape that decodes to a zero byte (which
// would name a shorter path).
std::optional<std::string> file_uri_path(std::string_view uri);

// The path a name on the command line stands for: the path of a local `file:` URI, else the text
// as it is.
std::string path_of_name(std::string_view text);

// The path of the first line of a URI list that is neither empty nor a comment ("#"), when that
// line is a local `file:` URI; lines end with CR LF or LF. A text of one URI without a line end
// is a list of one.
std::optional<std::string> uri_list_path(std::string_view text);

}  // namespace orv
