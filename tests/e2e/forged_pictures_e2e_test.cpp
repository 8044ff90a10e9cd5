// The viewer given a forged picture: a few bytes whose header declares a huge picture, or a large
// file that is no picture at all. Nothing can be loaded, so the viewer must close at once with
// status 0, without first allocating or reading gigabytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "harness.h"
#include "imageio/forged_pictures.h"

namespace orv::e2e {
namespace {

constexpr int exit_limit_ms = 2000;
constexpr long rss_limit_kib = 400 * 1024;
// In a sanitizer build the program's own start-up and the sanitizer's shadow memory outweigh what
// the two limits measure; there only the status is checked.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool limits_apply = false;
#else
constexpr bool limits_apply = true;
#endif

struct forged_case {
    std::string name;
    std::string path;
};

std::vector<forged_case> write_forged_files(const temp_dir& dir) {
    std::vector<forged_case> cases;
    for (const test::forged_picture& f : test::forged_pictures(23170, 23170, 65535)) {
        const std::string path = dir.file(f.name);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(f.data.data()), std::streamsize(f.data.size()));
        cases.push_back({f.name + " (" + std::to_string(f.data.size()) + " bytes)", path});
    }
    // 1 GiB of zeros, sparse: no decoder takes it, and it must not be read whole to find out.
    const std::string big = dir.file("notes.dat");
    const int fd = open(big.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    if (fd >= 0 && ftruncate(fd, off_t{1} << 30) == 0) cases.push_back({"1 GiB of zeros", big});
    if (fd >= 0) close(fd);
    return cases;
}

TEST(forged_pictures_e2e, viewer_closes_at_once_with_little_memory) {
    // A fresh server has no clipboard owner: the clipboard reads empty and the picture is the
    // command line's file, which exists, so the default picture is never tried.
    x_server server(1920, 1080);
    temp_dir dir;
    const std::vector<forged_case> cases = write_forged_files(dir);
    ASSERT_EQ(cases.size(), 9u);
    for (const forged_case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = std::chrono::steady_clock::now();
        process viewer = server.spawn({ORV_VIEWER_PATH, c.path});
        // Waited for longer than the limit, so that a slow close still shows its time and memory.
        const int status = viewer.wait(10 * exit_limit_ms);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
        EXPECT_EQ(status, 0) << "-1: still running after " << ms << " ms";
        if (limits_apply) {
            EXPECT_LT(ms, exit_limit_ms);
        }
        if (status >= 0 && limits_apply) {
            EXPECT_LT(viewer.peak_rss_kib(), rss_limit_kib);
        }
        std::printf("%-28s status %d  %5lld ms  peak RSS %ld MiB\n", c.name.c_str(), status,
                    static_cast<long long>(ms), viewer.peak_rss_kib() / 1024);
    }
}

}  // namespace
}  // namespace orv::e2e
