// Running Debian's encoders (and its Python with PIL) from the tests that make their fixtures
// at test time. Test thread only.
#pragma once

#include <string>
#include <vector>

#include "imageio/image_files.h"

namespace orv::test {

// Debian's interpreter, which has PIL (python3-pil), whatever interpreter comes first on the PATH.
inline const std::string debian_python = "/usr/bin/python3";

// Runs a tool with the given arguments (no shell), its output and errors discarded; its exit
// status, or -1 when it could not be started or did not end normally.
int run_tool(const std::vector<std::string>& args);

// An encoder's command with its "{in}" and "{out}" arguments replaced by the two paths.
std::vector<std::string> fill_in(const std::vector<std::string>& command, const std::string& in,
                                 const std::string& out);

// The bytes of a file (empty when it cannot be read).
bytes read_bytes(const std::string& path);

}  // namespace orv::test
