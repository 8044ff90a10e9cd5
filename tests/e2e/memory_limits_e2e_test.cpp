// The viewer under an address-space limit and with a thread that cannot be started: it shows a
// picture that fits, closes with status 0 on one that does not (loading fails: the program
// closes at once), and ends with a message when its frame thread cannot start, never crashing
// or leaving a window that nothing answers.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "harness.h"

namespace orv::e2e {
namespace {

// An address-space limit (prlimit --as) that fits the viewer at rest (about 530 MB with the
// software renderer) and a picture of some megabytes, but not one of 1.28 GB beside it.
constexpr const char* address_space_limit = "--as=1610612736";  // 1.5 GiB

// A sanitizer reserves terabytes of address space for its shadow memory, and its runtime must come
// first among the preloaded libraries: neither test can run there.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

constexpr uint32_t fitting_colour = 0x3366CC;

std::string write_fitting_picture(const temp_dir& dir) {
    const std::string path = dir.file("fits.bmp");
    write_bmp(path, 1200, 800, std::vector<uint32_t>(size_t{1200} * 800, fitting_colour));
    return path;
}

// A valid grey PNG of one bit a pixel, written row by row: 20000 x 16000 pixels, 1.28 GB once
// decoded to four bytes a pixel, in a file of a few megabytes.
std::string write_huge_picture(const temp_dir& dir) {
    constexpr uint32_t width = 20000, height = 16000;
    const std::string path = dir.file("huge.png");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return {};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return {};
    }
    png_init_io(png, f);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, width, height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(width / 8);
    for (uint32_t y = 0; y < height; ++y) {
        for (size_t x = 0; x < row.size(); x += 16) row[x] = png_byte(x * 7 + y * 13);
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0 ? path : std::string{};
}

TEST(memory_limits_e2e, picture_that_fits_is_shown_and_one_that_does_not_closes_the_viewer) {
    if (sanitized) GTEST_SKIP() << "no address-space limit beside a sanitizer's shadow memory";
    x_server server(1920, 1080);
    temp_dir dir;
    {
        SCOPED_TRACE("a picture that fits");
        process viewer = server.spawn(
            {"prlimit", address_space_limit, ORV_VIEWER_PATH, write_fitting_picture(dir)});
        std::optional<window_info> window = wait_for_window(server, viewer.pid(), 20000);
        ASSERT_TRUE(window) << "the viewer opened no window";
        EXPECT_TRUE(wait_until(
            [&] {
                return screenshot(server, window->x + 100, window->y + 100, 1, 1).at(0, 0) ==
                       fitting_colour;
            },
            15000))
            << "the picture was not shown";
        focus_window(server, window->id);
        key(server, "q");
        EXPECT_EQ(viewer.wait(15000), 0);
    }
    {
        SCOPED_TRACE("a picture that does not fit");
        const std::string huge = write_huge_picture(dir);
        ASSERT_FALSE(huge.empty());
        process viewer = server.spawn({"prlimit", address_space_limit, ORV_VIEWER_PATH, huge});
        // Loading fails before the picture's memory is taken: the viewer closes at once.
        EXPECT_EQ(viewer.wait(15000), 0) << "-1: still running; above 128: killed by a signal";
    }
}

// The frame thread (the fourth thread the main thread starts: after the picture's prefetch, the
// program thread and the timer thread) cannot start: the process ends with a message and status
// 1, instead of leaving a window that answers nothing.
TEST(memory_limits_e2e, frame_thread_that_cannot_start_ends_the_process) {
    if (sanitized) GTEST_SKIP() << "the sanitizer's runtime must be the first preloaded library";
    x_server server(1920, 1080);
    temp_dir dir;
    std::string output;
    const int status =
        server.run({"env", std::string("LD_PRELOAD=") + ORV_FAILING_THREAD_START,
                    "ORV_E2E_FAILING_THREAD=4", ORV_VIEWER_PATH, write_fitting_picture(dir)},
                   20000, &output, true);
    EXPECT_EQ(status, 1) << "-1: still running after 20 s; output: " << output;
    EXPECT_NE(output.find("cannot start the runtime's threads"), std::string::npos) << output;
}

}  // namespace
}  // namespace orv::e2e
