// Writes small valid files of every format the loader reads into one folder per target under the
// corpus root: raw files for the PCX, general, QOI and SVG targets (the SVG ones after the
// scale byte) and, prefixed with the mode/scaler byte, inputs for the load_image target. Forged
// headers declaring large pictures over a few bytes start the general and SVG targets off.
// Usage: fuzz_seeds CORPUS_ROOT (its fuzz_* folders must exist)
#include <cstdio>
#include <fstream>
#include <string>

#include "fuzz/jpeg_png_seeds.h"
#include "imageio/forged_pictures.h"
#include "imageio/image_files.h"

using orv::test::bytes;

namespace {

void write(const std::string& path, const bytes& data) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

bytes pcx_seed(uint32_t bits, uint32_t planes, bool trailer) {
    orv::test::pcx_layout s;
    s.width = 7;
    s.height = 3;
    s.bits = bits;
    s.planes = planes;
    s.with_trailer = trailer;
    for (size_t i = 0; i < s.header_palette.size(); ++i) s.header_palette[i] = uint8_t(i * 5);
    const bool true_colour = bits == 8 && planes >= 3;
    bytes values(size_t{s.width} * s.height * (true_colour ? planes : 1));
    const uint32_t colours = true_colour ? 256 : 1u << (bits * planes);
    for (size_t i = 0; i < values.size(); ++i) values[i] = uint8_t(i / 3 % colours);
    return orv::test::encode_pcx(s, values);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds CORPUS_ROOT\n");
        return 2;
    }
    const std::string root = argv[1];
    const std::string pcx_dir = root + "/fuzz_pcx", load_dir = root + "/fuzz_load_image";
    const std::pair<uint32_t, uint32_t> layouts[] = {{1, 1}, {1, 4}, {2, 1}, {4, 1},
                                                     {8, 1}, {8, 3}, {8, 4}};
    int n = 0;
    for (auto [bits, planes] : layouts) {
        const bytes f = pcx_seed(bits, planes, bits == 8 && planes == 1);
        write(pcx_dir + "/pcx" + std::to_string(n++), f);
    }
    const auto pic = orv::test::gradient_picture(5, 4);
    std::array<uint8_t, 768> palette{};
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = uint8_t(i);
    const std::string svg =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="5" height="4"><circle cx="2" cy="2" r="2" fill="red" opacity="0.5"/></svg>)";
    const bytes files[] = {
        orv::test::encode_png(pic),
        orv::test::encode_bmp(pic),
        orv::test::encode_jpeg(pic, 80),
        orv::test::encode_qoi(pic),
        orv::test::encode_gif(5, 4, bytes(20, 9), palette),
        orv::test::encode_pcx_lookalike_tga(5, 4, bytes(20, 1), {1, 2, 3, 4, 5, 6}),
        pcx_seed(8, 1, true),
        pcx_seed(1, 4, false),
        bytes(svg.begin(), svg.end()),
    };
    n = 0;
    for (const bytes& f : files) {
        write(root + "/fuzz_general/file" + std::to_string(n), f);
        write(root + "/fuzz_qoi/file" + std::to_string(n), f);
        bytes scaled{uint8_t(n)};
        scaled.insert(scaled.end(), f.begin(), f.end());
        write(root + "/fuzz_svg/file" + std::to_string(n++), scaled);
    }
    for (const orv::test::forged_picture& f : orv::test::forged_pictures(23170, 23170, 65535)) {
        write(root + "/fuzz_general/" + f.name, f.data);
        bytes scaled{2};
        scaled.insert(scaled.end(), f.data.begin(), f.data.end());
        write(root + "/fuzz_svg/" + f.name, scaled);
    }
    n = 0;
    for (const bytes& f : files) {
        // Selector bits 0-1 pick the mode, bits 2-4 the scaler word: 32 plain, 256 SXBR2, 257
        // hq3xa.
        for (uint8_t selector : {0x00, 0x09, 0x1A}) {
            bytes input{selector};
            input.insert(input.end(), f.begin(), f.end());
            write(load_dir + "/load" + std::to_string(n++), input);
        }
    }
    orv::test::write_jpeg_png_seeds(root);
    return 0;
}
