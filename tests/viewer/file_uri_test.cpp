// Paths from file managers' copies: file: URIs decoded to the path they name, other hosts and
// malformed escapes refused, URI lists read from their first URI line.
#include "viewer/file_uri.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orv {
namespace {

struct uri_case {
    std::string text;
    std::optional<std::string> path;  // nothing: not a local file URI
};

TEST(file_uri, decodes_local_uris_and_refuses_the_rest) {
    using namespace std::string_literals;
    const uri_case cases[] = {
        {"file:///home/me/My%20Photo.jpg", "/home/me/My Photo.jpg"},
        {"file://localhost/tmp/a.png", "/tmp/a.png"},
        {"FILE://LocalHost/tmp/a.png", "/tmp/a.png"},
        {"file:/tmp/a.png", "/tmp/a.png"},
        {"file:///a%2Fb%2fc.png", "/a/b/c.png"},  // an escaped slash is a slash in the path
        {"file:///caf%C3%A9.png", "/caf\xC3\xA9.png"},
        {"file:///100%25.png", "/100%.png"},
        {"file:///a.png#fragment", "/a.png"},
        {"file:///a.png?query", "/a.png"},
        {"file:///a%23b.png", "/a#b.png"},
        {"file:///a%2", std::nullopt},  // cut escape
        {"file:///a%zz.png", std::nullopt},
        {"file:///a%00b.png", std::nullopt},  // would name "/a"
        {"file://otherhost/tmp/a.png", std::nullopt},
        {"file://otherhost", std::nullopt},
        {"file:relative.png", std::nullopt},
        {"file:", std::nullopt},
        {"/tmp/a.png", std::nullopt},
        {"http://localhost/a.png", std::nullopt},
        {"", std::nullopt},
    };
    for (const uri_case& c : cases) {
        EXPECT_EQ(file_uri_path(c.text), c.path) << c.text;
    }
}

TEST(file_uri, a_uri_list_gives_its_first_uri_line) {
    const uri_case cases[] = {
        {"file:///tmp/one.png", "/tmp/one.png"},
        {"file:///tmp/one.png\r\nfile:///tmp/two.png\r\n", "/tmp/one.png"},
        {"file:///tmp/one.png\n", "/tmp/one.png"},
        {"# copied by a file manager\r\nfile:///tmp/My%20Photo.jpg\r\n", "/tmp/My Photo.jpg"},
        {"#a\n#b\n\nfile:///tmp/x.png", "/tmp/x.png"},
        {"# only comments\r\n", std::nullopt},
        {"/tmp/plain path.png\n", std::nullopt},
        {"file://elsewhere/tmp/x.png\r\nfile:///tmp/y.png", std::nullopt},  // the first URI counts
        {"", std::nullopt},
    };
    for (const uri_case& c : cases) {
        EXPECT_EQ(uri_list_path(c.text), c.path) << c.text;
    }
}

// A file name of any length decodes without a limit of its own (the system's path limit decides
// whether it names a file).
TEST(file_uri, long_uris_decode) {
    const std::string name(1 << 20, 'a');
    EXPECT_EQ(file_uri_path("file:///" + name), "/" + name);
}

}  // namespace
}  // namespace orv
