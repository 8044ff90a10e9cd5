// The Debian package as a user gets it: the .deb that cpack built (the package_deb_build test,
// which runs first) is unpacked into a scratch root, its files and dependencies are checked, and
// its `orvenna`, found on the PATH through the link in usr/bin, is started from an unrelated
// folder: on a WebP picture, which must show pixel for pixel, and without one, when the default
// picture beside the real program must be found. Q ends it with status 0.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "harness.h"

namespace orv::e2e {
namespace {

namespace fs = std::filesystem;

const char default_picture[] = "60dfcf94-841f-4e50-849a-163c0242efda_sharpen.webp.png";

// The one .deb in the package folder.
std::string find_package() {
    std::string found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(ORV_PACKAGE_DIR, ec)) {
        if (entry.path().extension() == ".deb") found = entry.path().string();
    }
    return found;
}

// Neighbouring pixels differ and no two rows are alike, so any shift or wrong decode shows.
std::vector<uint32_t> test_pattern(int w, int h) {
    std::vector<uint32_t> rgb(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            rgb[static_cast<size_t>(y) * w + x] = uint32_t((x * 7 + y) & 0xFF) << 16 |
                                                  uint32_t((y * 3 + (x >> 5)) & 0xFF) << 8 |
                                                  uint32_t((x ^ y) & 0xFF);
    return rgb;
}

// A binary PPM of the 0xRRGGBB pixels, the simplest input cwebp reads.
void write_ppm(const std::string& path, int w, int h, const std::vector<uint32_t>& rgb) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f) << path;
    std::fprintf(f, "P6\n%d %d\n255\n", w, h);
    for (uint32_t p : rgb) {
        const unsigned char px[3] = {static_cast<unsigned char>(p >> 16),
                                     static_cast<unsigned char>(p >> 8),
                                     static_cast<unsigned char>(p)};
        std::fwrite(px, 1, 3, f);
    }
    std::fclose(f);
}

class package_e2e : public ::testing::Test {
   protected:
    void SetUp() override {
        deb = find_package();
        ASSERT_FALSE(deb.empty()) << "no .deb in " << ORV_PACKAGE_DIR;
        server = std::make_unique<x_server>(1920, 1080);
        ASSERT_EQ(server->run({"dpkg-deb", "-x", deb, root.path()}, 60000), 0);
        bin = root.file("usr/bin");
    }

    // Starts the packaged viewer by name, through the PATH, from a folder of its own.
    void start(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"orvenna"};
        argv.insert(argv.end(), args.begin(), args.end());
        const char* path = std::getenv("PATH");
        viewer = server->spawn(argv, {{"PATH", bin + ":" + (path ? path : "/usr/bin:/bin")}},
                               std::nullopt, elsewhere.path());
        std::optional<window_info> found = wait_for_window(*server, viewer.pid(), 20000);
        ASSERT_TRUE(found) << "the packaged viewer opened no window";
        ASSERT_TRUE(wait_until(
            [&] {
                window = window_state(*server, found->id).value_or(window_info{});
                return window.width == 1568 && window.height == 980;
            },
            15000))
            << "window is " << window.width << " x " << window.height;
    }

    int quit() {
        focus_window(*server, window.id);
        server->run({"xdotool", "key", "q"});
        return viewer.wait(15000);
    }

    std::string deb, bin;
    temp_dir root, elsewhere, pictures;
    std::unique_ptr<x_server> server;
    process viewer;
    window_info window;
};

TEST_F(package_e2e, package_holds_the_program_its_picture_and_desktop_files) {
    const fs::path usr = root.file("usr");
    EXPECT_TRUE(fs::is_symlink(usr / "bin/orvenna"));
    EXPECT_EQ(fs::canonical(usr / "bin/orvenna"), fs::canonical(usr / "lib/orvenna/orvenna"));
    EXPECT_TRUE(fs::is_regular_file(usr / "lib/orvenna" / default_picture));
    for (const char* file :
         {"share/applications/orvenna.desktop", "share/metainfo/org.orvenna.Orvenna.metainfo.xml",
          "share/man/man1/orvenna.1.gz", "share/icons/hicolor/scalable/apps/orvenna.svg",
          "share/icons/hicolor/48x48/apps/orvenna.png",
          "share/icons/hicolor/128x128/apps/orvenna.png",
          "share/icons/hicolor/256x256/apps/orvenna.png"}) {
        EXPECT_TRUE(fs::is_regular_file(usr / file)) << file;
    }
    // The dependencies come from the libraries the program links, format libraries included.
    std::string depends;
    ASSERT_EQ(server->run({"dpkg-deb", "-f", deb, "Depends"}, 10000, &depends), 0);
    for (const char* library :
         {"libwebp", "libavif", "libheif", "libjxl", "libtiff", "libglut", "libglew", "librsvg"}) {
        EXPECT_NE(depends.find(library), std::string::npos) << library << " in: " << depends;
    }
}

TEST_F(package_e2e, webp_picture_shows_from_any_folder_and_q_exits_0) {
    const int w = 1700, h = 1100;
    const std::vector<uint32_t> rgb = test_pattern(w, h);
    const std::string ppm = pictures.file("photo.ppm"), webp = pictures.file("photo.webp");
    write_ppm(ppm, w, h, rgb);
    ASSERT_EQ(
        server->run({"cwebp", "-quiet", "-lossless", "-exact", "-z", "0", ppm, "-o", webp}, 60000),
        0);
    start({webp});

    std::vector<uint32_t> want(static_cast<size_t>(window.width) * window.height);
    for (int y = 0; y < window.height; ++y)
        for (int x = 0; x < window.width; ++x)
            want[static_cast<size_t>(y) * window.width + x] = rgb[static_cast<size_t>(y) * w + x];
    rgb_image shot;
    const bool shown = wait_until(
        [&] {
            shot = screenshot(*server, window);
            return shot.pixels == want;
        },
        15000);
    EXPECT_TRUE(shown) << "the WebP picture is not on the screen";
    if (!shown) save_ppm(shot, "package_webp_screen.ppm");
    EXPECT_EQ(quit(), 0);
}

// Without a picture the viewer loads the default one beside the real program; were it missing,
// the viewer would close at once (no picture, nothing to show).
TEST_F(package_e2e, default_picture_beside_the_real_program_is_found) {
    start({});
    bool drawn = wait_until(
        [&] {
            rgb_image shot = screenshot(*server, window);
            for (uint32_t p : shot.pixels)
                if (p != shot.pixels[0]) return true;
            return false;
        },
        15000);
    EXPECT_TRUE(drawn) << "the screen stays blank";
    EXPECT_TRUE(viewer.running());
    EXPECT_EQ(quit(), 0);
}

}  // namespace
}  // namespace orv::e2e
