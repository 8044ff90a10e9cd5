// Writes small valid files of every format the loader reads into one folder per target under the
// corpus root: raw files for the PCX, general, QOI, SVG, BMP, PNM, TGA and HDR targets (the SVG
// ones after the scale byte) and, prefixed with the mode/scaler byte, inputs for the load_image
// target; plus seed.png, from which tools/fuzz.sh makes the format libraries' seeds with their
// encoders. Forged headers declaring large pictures over a few bytes start the general and SVG
// targets off. Usage: fuzz_seeds CORPUS_ROOT (its fuzz_* folders must exist)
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

bytes text(const std::string& s) {
    return bytes(s.begin(), s.end());
}

bytes operator+(bytes a, const bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// BMP, PNM, TGA and HDR files of the variants our own decoders read.
void write_own_format_seeds(const std::string& root, const orv::test::rgba_picture& pic) {
    const bytes bmp_rle8 =
        {
            'B', 'M', 0x5C, 0, 0, 0, 0, 0, 0, 0, 0x3E, 0, 0,    0,  // file header
            40,  0,   0,    0, 4, 0, 0, 0, 2, 0, 0,    0, 1,    0, 8, 0,
            1,   0,   0,    0, 0, 0, 0, 0, 0, 0, 0,    0, 0,    0, 0, 0,
            2,   0,   0,    0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0, 0,   // two palette entries
            2,   1,   0,    3, 0, 1, 0, 0, 0, 2, 1,    1, 1,    0, 0, 1};  // runs and escapes
    const bytes bmp_files[] = {orv::test::encode_bmp(pic), bmp_rle8};
    const bytes pnm_files[] = {
        text("P1\n# c\n3 2\n010\n1 0 1\n"),
        text("P2 2 1 15\n0 7\n"),
        text("P3\n2 1\n100\n100 50 0  0 0 250\n"),
        text("P4\n10 2\n\x80\x40\xFF\xC0"),
        text("P5 2 1 65535\n\x19\x19\xFF\xFF"),
        text("P6 1 1 255\n\x01\x02\x03"),
        text("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n"
             "\x01\x02\x03\x04")};
    const bytes tga_rle = {0, 0, 10, 0,  0,    0,    0, 0, 0,   0,    0,   0, 2,
                           0, 2, 0,  24, 0x20, 0x82, 0, 0, 255, 0x00, 255, 0, 0};
    // A 32-bit pixel followed by an extension area (attributes type 4 at its end) and the footer.
    bytes tga_extension = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 32, 8, 16, 32, 64, 128};
    tga_extension.insert(tga_extension.end(), {0xEF, 0x01});
    tga_extension.resize(22 + 494, 0);
    tga_extension.push_back(4);
    tga_extension.insert(tga_extension.end(), {22, 0, 0, 0, 0, 0, 0, 0});
    const bytes footer = text("TRUEVISION-XFILE.");
    tga_extension.insert(tga_extension.end(), footer.begin(), footer.end());
    tga_extension.push_back(0);
    const bytes tga_files[] = {
        orv::test::encode_pcx_lookalike_tga(5, 4, bytes(20, 1), {1, 2, 3, 4, 5, 6}), tga_rle,
        tga_extension};
    const bytes hdr_header = text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n");
    const bytes hdr_files[] = {
        hdr_header + text("-Y 1 +X 2\n") + bytes{128, 64, 0, 129, 9, 9, 9, 0},
        hdr_header + text("-Y 2 +X 8\n") +
            bytes{128, 64, 0, 129, 1, 1, 1, 7, 2, 2, 0, 8, 136, 128, 136, 64, 136, 0, 136, 129}};
    int n = 0;
    for (const bytes& f : hdr_files) write(root + "/fuzz_hdr/hdr" + std::to_string(n++), f);
    for (const bytes& f : bmp_files) write(root + "/fuzz_bmp/bmp" + std::to_string(n++), f);
    for (const bytes& f : pnm_files) write(root + "/fuzz_pnm/pnm" + std::to_string(n++), f);
    for (const bytes& f : tga_files) write(root + "/fuzz_tga/tga" + std::to_string(n++), f);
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
    write_own_format_seeds(root, pic);
    // The format libraries' seeds are made from this picture by their encoders (tools/fuzz.sh).
    write(root + "/seed.png", orv::test::encode_png(orv::test::gradient_picture(16, 12)));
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
