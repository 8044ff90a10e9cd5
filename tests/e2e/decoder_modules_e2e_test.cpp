// Every decoder module opened through the real viewer: one picture per module, made at test time
// by its format's own encoder (SVG written here) from four blocks of known colours. The viewer
// must show each block's colour where the block lies, with that format's module mapped into it.
// A module the program cannot find by its file name, or that cannot decode, leaves the screen
// black, and the case fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "harness.h"

namespace orv::e2e {
namespace {

constexpr int picture_width = 160, picture_height = 100;
// Top-left, top-right, bottom-left and bottom-right blocks (0xRRGGBB); no pure magenta, which
// the magnifier keys out.
constexpr uint32_t block_colours[4] = {0x2080C0, 0xE04030, 0x30B050, 0xF0D020};

uint32_t block_colour_at(int x, int y) {
    return block_colours[(x >= picture_width / 2 ? 1 : 0) + (y >= picture_height / 2 ? 2 : 0)];
}

struct module_case {
    const char* module;     // the module's format name: orvenna-<module>.so
    const char* file_name;  // the picture, with its format's usual extension
    // The encoder's argument vector; "{png}" and "{out}" stand for the source and the picture.
    // Empty: the picture is the SVG written by the test.
    std::vector<std::string> encoder;
};

void PrintTo(const module_case& c, std::ostream* os) {
    *os << c.file_name;
}

// Lossless wherever the format has it. HEIF's lossless mode still goes through YCbCr and back,
// which may move a channel by one; no case may move one by more than colour_slack.
constexpr int colour_slack = 2;
const module_case module_cases[] = {
    {"webp", "blocks.webp", {"cwebp", "-quiet", "-lossless", "-exact", "{png}", "-o", "{out}"}},
    {"avif", "blocks.avif", {"avifenc", "-l", "{png}", "{out}"}},
    {"heif", "blocks.heic", {"heif-enc", "-L", "-p", "chroma=444", "{png}", "-o", "{out}"}},
    {"jxl", "blocks.jxl", {"cjxl", "-d", "0", "{png}", "{out}"}},
    {"tiff", "blocks.tif", {"convert", "{png}", "{out}"}},
    {"svg", "blocks.svg", {}},
};

std::string hex(uint32_t rgb) {
    char text[8];
    std::snprintf(text, sizeof text, "%06X", rgb);
    return text;
}

bool near(uint32_t got, uint32_t want) {
    for (int shift : {0, 8, 16}) {
        if (std::abs(int(got >> shift & 0xFF) - int(want >> shift & 0xFF)) > colour_slack)
            return false;
    }
    return got >> 24 == want >> 24;
}

void write_svg(const std::string& path) {
    std::ofstream svg(path);
    svg << "<svg xmlns='http://www.w3.org/2000/svg' width='" << picture_width << "' height='"
        << picture_height << "'>";
    const int w = picture_width / 2, h = picture_height / 2;
    for (int i = 0; i < 4; ++i) {
        svg << "<rect x='" << (i % 2) * w << "' y='" << (i / 2) * h << "' width='" << w
            << "' height='" << h << "' fill='#" << hex(block_colours[i]) << "'/>";
    }
    svg << "</svg>";
}

// The source picture as a PNG: our BMP, turned into PNG by PIL, which every encoder reads. The
// converter's exit status; its messages in `output`.
int write_source_png(const x_server& x, const temp_dir& dir, const std::string& png,
                     std::string& output) {
    std::vector<uint32_t> rgb(size_t{picture_width} * picture_height);
    for (int y = 0; y < picture_height; ++y)
        for (int x_at = 0; x_at < picture_width; ++x_at)
            rgb[size_t(y) * picture_width + x_at] = block_colour_at(x_at, y);
    const std::string bmp = dir.file("blocks.bmp");
    write_bmp(bmp, picture_width, picture_height, rgb);
    return x.run(
        {"/usr/bin/python3", "-c",
         "import sys; from PIL import Image; Image.open(sys.argv[1]).save(sys.argv[2])", bmp, png},
        10000, &output, true);
}

std::vector<std::string> filled_in(const std::vector<std::string>& command, const std::string& png,
                                   const std::string& out) {
    std::vector<std::string> argv = command;
    for (std::string& a : argv) {
        if (a == "{png}") a = png;
        if (a == "{out}") a = out;
    }
    return argv;
}

bool module_mapped(pid_t pid, const std::string& file) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.find("/" + file) != std::string::npos) return true;
    }
    return false;
}

// The centre of each block, and a point just past the picture's corner (black).
struct probe {
    int x, y;
    uint32_t want;
};
std::vector<probe> probes() {
    std::vector<probe> out;
    for (int i = 0; i < 4; ++i) {
        const int x = (i % 2) * picture_width / 2 + picture_width / 4;
        const int y = (i / 2) * picture_height / 2 + picture_height / 4;
        out.push_back({x, y, block_colours[i]});
    }
    out.push_back({picture_width + 10, picture_height + 10, 0});
    return out;
}

class decoder_modules_e2e : public ::testing::TestWithParam<module_case> {};

TEST_P(decoder_modules_e2e, picture_shows_through_its_module) {
    const module_case& c = GetParam();
    x_server server(1920, 1080);
    temp_dir dir;
    const std::string picture = dir.file(c.file_name);
    if (c.encoder.empty()) {
        write_svg(picture);
    } else {
        const std::string png = dir.file("blocks.png");
        std::string output;
        ASSERT_EQ(write_source_png(server, dir, png, output), 0) << output;
        ASSERT_EQ(server.run(filled_in(c.encoder, png, picture), 30000, &output, true), 0)
            << output;
    }

    process viewer = server.spawn({ORV_VIEWER_PATH, picture});
    std::optional<window_info> found = wait_for_window(server, viewer.pid(), 20000);
    ASSERT_TRUE(found) << "the viewer opened no window";
    window_info window = *found;
    ASSERT_TRUE(wait_for_window_size(server, found->id, 1568, 980, window, 15000))
        << "window is " << window.width << " x " << window.height;

    const std::vector<probe> points = probes();
    rgb_image shot;
    const bool shown = wait_until(
        [&] {
            shot = screenshot(server, window);
            return std::all_of(points.begin(), points.end(),
                               [&](const probe& p) { return near(shot.at(p.x, p.y), p.want); });
        },
        10000);
    if (!shown) {
        for (const probe& p : points) {
            EXPECT_TRUE(near(shot.at(p.x, p.y), p.want))
                << "at (" << p.x << ", " << p.y << "): " << hex(shot.at(p.x, p.y)) << ", want "
                << hex(p.want);
        }
    }
    EXPECT_TRUE(module_mapped(viewer.pid(), std::string("orvenna-") + c.module + ".so"));

    focus_window(server, window.id);
    key(server, "q");
    EXPECT_EQ(viewer.wait(15000), 0);
}

INSTANTIATE_TEST_SUITE_P(modules, decoder_modules_e2e, ::testing::ValuesIn(module_cases),
                         [](const auto& param_info) {
                             return std::string(param_info.param.module);
                         });

}  // namespace
}  // namespace orv::e2e
