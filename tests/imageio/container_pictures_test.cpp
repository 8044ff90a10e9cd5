// Pictures of the container formats come out upright and in sRGB: AVIF's rotation, mirroring and
// clean aperture (and libheif applying the same boxes itself), also a clean aperture at an odd
// offset in a subsampled picture, the EXIF orientation of WebP and the codestream orientation of
// JPEG XL, each orientation 1 to 8; embedded ICC profiles of WebP, AVIF, HEIF and JPEG XL, and
// AVIF's Display P3 primaries given by code points; 10 and 12-bit AVIF within a level of the exact
// conversion of their planes. Every fixture is made at test time by Debian's encoders (avifenc,
// heif-enc, cjxl, PIL) from a PNG we write; a clean aperture avifenc refuses is written into its
// output's box.
#include <avif/avif.h>
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/control_words.h"
#include "graphics/image_store.h"
#include "imageio/decoded_picture.h"
#include "imageio/fixture_bytes.h"
#include "imageio/image_files.h"
#include "imageio/image_loading.h"
#include "imageio/library_decoders.h"
#include "imageio/tool_runner.h"

namespace orv {
namespace {

using test::bytes;
using test::debian_python;
using test::read_bytes;
using test::rgba_picture;
using test::run_tool;

// Opaque, and no two pixels alike in any channel: a picture turned or cut wrongly never matches.
rgba_picture marked_picture(uint32_t width, uint32_t height) {
    rgba_picture p{width, height, bytes(size_t{width} * height * 4)};
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* px = &p.rgba[(size_t{y} * width + x) * 4];
            px[0] = uint8_t(20 + x * 23 + y * 3);
            px[1] = uint8_t(30 + y * 29 + x);
            px[2] = uint8_t(200 - x * 7 - y * 11);
            px[3] = 255;
        }
    }
    return p;
}

// The upright picture of one stored with EXIF orientation `o`: the source pixel each upright
// pixel (x, y) shows, written out per orientation from the tag's definition.
rgba_picture upright(const rgba_picture& s, int o) {
    const bool swap = o >= 5;
    const uint32_t w = s.width, h = s.height;
    rgba_picture out{swap ? h : w, swap ? w : h, bytes(s.rgba.size())};
    for (uint32_t y = 0; y < out.height; ++y) {
        for (uint32_t x = 0; x < out.width; ++x) {
            uint32_t sx = x, sy = y;
            switch (o) {
                case 2:
                    sx = w - 1 - x;
                    break;
                case 3:
                    sx = w - 1 - x;
                    sy = h - 1 - y;
                    break;
                case 4:
                    sy = h - 1 - y;
                    break;
                case 5:
                    sx = y;
                    sy = x;
                    break;
                case 6:
                    sx = y;
                    sy = h - 1 - x;
                    break;  // turned a quarter clockwise
                case 7:
                    sx = w - 1 - y;
                    sy = h - 1 - x;
                    break;
                case 8:
                    sx = w - 1 - y;
                    sy = x;
                    break;  // a quarter anticlockwise
                default:
                    break;
            }
            std::memcpy(&out.rgba[(size_t{y} * out.width + x) * 4],
                        &s.rgba[(size_t{sy} * w + sx) * 4], 4);
        }
    }
    return out;
}

rgba_picture cropped(const rgba_picture& s, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h) {
    rgba_picture out{w, h, bytes(size_t{w} * h * 4)};
    for (uint32_t y = 0; y < h; ++y) {
        std::memcpy(&out.rgba[size_t{y} * w * 4], &s.rgba[(size_t{y0 + y} * s.width + x0) * 4],
                    size_t{w} * 4);
    }
    return out;
}

class container_pictures : public ::testing::Test {
   protected:
    void SetUp() override {
        image_store_init();
        pending_error.store(0);
        event_pending.store(0);
    }
    void TearDown() override {
        pending_error.store(0);
        event_pending.store(0);
    }

    // Runs the command with {in} (the source as PNG, or `in_path` when given) and {out} (a file
    // named `name`) filled in; the result's bytes.
    bytes encode(const rgba_picture& source, const std::string& name,
                 const std::vector<std::string>& command, std::string in_path = {}) {
        if (in_path.empty()) in_path = dir.write(name + ".png", test::encode_png(source));
        const std::string out = dir.path() + "/" + name;
        EXPECT_EQ(run_tool(test::fill_in(command, in_path, out)), 0)
            << name << ": " << command[0] << " failed";
        return read_bytes(out);
    }

    // The source written by PIL as `name` (PNG, or lossless WebP for a .webp name), carrying an
    // EXIF orientation (0: none) and an ICC profile when given.
    std::string png_with_metadata(const rgba_picture& source, const std::string& name,
                                  int orientation, const bytes& icc) {
        const std::string plain = dir.write(name + ".plain.png", test::encode_png(source));
        const std::string icc_path = dir.write(name + ".icc", icc);
        const std::string out = dir.path() + "/" + name;
        const std::string script =
            "import sys; from PIL import Image\n"
            "im = Image.open(sys.argv[1]); ex = Image.Exif(); o = int(sys.argv[3])\n"
            "if o: ex[0x0112] = o\n"
            "icc = open(sys.argv[4], 'rb').read() or None\n"
            "kw = {'icc_profile': icc} if icc else {}\n"
            "if sys.argv[2].endswith('.webp'): kw.update(lossless=True, quality=100)\n"
            "im.save(sys.argv[2], exif=ex.tobytes(), **kw)\n";
        EXPECT_EQ(run_tool({debian_python, "-c", script, plain, out, std::to_string(orientation),
                            icc_path}),
                  0);
        return out;
    }

    // Loads the file through load_image; its pixels as R, G, B, A bytes (empty on failure).
    rgba_picture load(const std::string& path) {
        const int32_t h = load_image_text(path, 32, {}, load_mode_given);
        if (h >= -1) return {};
        const image_record& r = *image_at(uint32_t(-h));
        rgba_picture out{uint32_t(r.width), uint32_t(r.height),
                         bytes(size_t(r.width) * r.height * 4)};
        const auto* words = reinterpret_cast<const uint32_t*>(r.pixels);
        for (size_t i = 0; i < size_t(r.width) * r.height; ++i) {
            out.rgba[i * 4] = uint8_t(words[i] >> 16);
            out.rgba[i * 4 + 1] = uint8_t(words[i] >> 8);
            out.rgba[i * 4 + 2] = uint8_t(words[i]);
            out.rgba[i * 4 + 3] = uint8_t(words[i] >> 24);
        }
        free_image(h, image_handle_given);
        return out;
    }

    test::temp_dir dir;
};

// Every channel of every pixel within `tolerance`, and the same size.
void expect_pictures(const rgba_picture& got, const rgba_picture& want, int tolerance,
                     const std::string& what) {
    ASSERT_EQ(got.width, want.width) << what;
    ASSERT_EQ(got.height, want.height) << what;
    for (size_t i = 0; i < want.rgba.size(); ++i) {
        ASSERT_NEAR(int(got.rgba[i]), int(want.rgba[i]), tolerance)
            << what << ": pixel " << i / 4 % want.width << ", " << i / 4 / want.width << " channel "
            << i % 4;
    }
}

rgba_picture picture_of(const decoded_picture& pic) {
    rgba_picture out{pic.width, pic.height, bytes(pic.rgba, pic.rgba + pic.byte_size())};
    if (pic.order == pixel_order::argb_words) {
        for (size_t i = 0; i < out.rgba.size(); i += 4) std::swap(out.rgba[i], out.rgba[i + 2]);
    }
    return out;
}

struct avif_transform_case {
    int rotation;  // irot's quarter turns anticlockwise, -1 for none
    int mirror;    // imir's mode (0 top and bottom, 1 left and right), -1 for none
    bool crop;     // a clean aperture of the 4 x 3 pixels at (1, 1)
};

TEST_F(container_pictures, avif_rotation_mirroring_and_clean_aperture_are_applied) {
    const rgba_picture source = marked_picture(7, 5);
    const avif_transform_case cases[] = {
        {1, -1, false}, {2, -1, false}, {3, -1, false}, {-1, 0, false}, {-1, 1, false},
        {1, 0, false},  {3, 1, false},  {-1, -1, true}, {3, 0, true},
    };
    // irot's quarter turns anticlockwise as the EXIF orientation that shows them; imir as well.
    const int turn[4] = {1, 8, 3, 6};
    for (const avif_transform_case& c : cases) {
        // Appended piece by piece: GCC 12 at -O3 reports a false overlap (restrict) for a short
        // literal followed by a temporary string.
        std::string name = "t";
        name.append(std::to_string(c.rotation)).append("_").append(std::to_string(c.mirror));
        name.append(c.crop ? "_crop" : "").append(".avif");
        std::vector<std::string> command = {"avifenc", "-l"};
        if (c.rotation >= 0) command.insert(command.end(), {"--irot", std::to_string(c.rotation)});
        if (c.mirror >= 0) command.insert(command.end(), {"--imir", std::to_string(c.mirror)});
        if (c.crop) command.insert(command.end(), {"--crop", "1,1,4,3"});
        command.insert(command.end(), {"{in}", "{out}"});
        const bytes file = encode(source, name, command);
        ASSERT_FALSE(file.empty()) << name;

        rgba_picture want = c.crop ? cropped(source, 1, 1, 4, 3) : source;
        if (c.rotation >= 0) want = upright(want, turn[c.rotation]);
        if (c.mirror >= 0) want = upright(want, c.mirror == 0 ? 4 : 2);
        expect_pictures(load(dir.write(name, file)), want, 0, name);

        // libheif reads the same boxes and applies them itself while decoding.
        decoded_picture by_heif;
        ASSERT_TRUE(decode_heif(file.data(), file.size(), by_heif)) << name;
        expect_pictures(picture_of(by_heif), want, 0, name + " through libheif");
    }
}

// Rewrites the clean aperture box of an AVIF file: width, height, horizontal and vertical offset
// as fractions (numerator, denominator), big-endian words after the box's type.
void set_clean_aperture(bytes& file, const std::array<int32_t, 8>& fields) {
    const char type[] = "clap";
    const auto at = std::search(file.begin(), file.end(), type, type + 4);
    ASSERT_NE(at, file.end()) << "no clean aperture box";
    ASSERT_GE(file.end() - at, 4 + 32);
    uint8_t* p = &*at + 4;
    for (const int32_t field : fields) {
        const auto v = uint32_t(field);
        *p++ = uint8_t(v >> 24);
        *p++ = uint8_t(v >> 16);
        *p++ = uint8_t(v >> 8);
        *p++ = uint8_t(v);
    }
}

// A 4:2:0 picture cut at an odd offset to an odd size, which the library's strict checks refuse:
// the crop of the same stream decoded whole, exactly, before it is turned and mirrored. Each file
// comes from one avifenc output with a whole-picture aperture, so the AV1 stream is the same.
TEST_F(container_pictures, avif_clean_aperture_at_odd_offsets_in_420) {
    const rgba_picture source = marked_picture(12, 10);
    struct odd_crop_case {
        const char* name;
        std::vector<std::string> transforms;
        // The aperture (x, y, width, height) in stored pixels, and the rectangle it becomes in
        // the picture as shown whole.
        uint32_t x, y, width, height;
        uint32_t shown_x, shown_y, shown_width, shown_height;
    };
    const odd_crop_case cases[] = {
        {"crop", {}, 3, 1, 5, 7, 3, 1, 5, 7},
        // A quarter turn anticlockwise takes stored (x, y) to (y, 11 - x).
        {"turned", {"--irot", "1"}, 3, 1, 5, 7, 1, 4, 7, 5},
        // The turn, then top and bottom exchanged: (x, y) to (y, x).
        {"turned_mirrored", {"--irot", "1", "--imir", "0"}, 3, 1, 5, 7, 1, 3, 7, 5},
    };
    for (const odd_crop_case& c : cases) {
        std::vector<std::string> command = {"avifenc", "-y", "420", "--clap", "12,1,10,1,0,1,0,1"};
        command.insert(command.end(), c.transforms.begin(), c.transforms.end());
        command.insert(command.end(), {"{in}", "{out}"});
        const std::string name = std::string(c.name).append(".avif");
        bytes file = encode(source, name, command);
        ASSERT_FALSE(file.empty()) << c.name;
        const rgba_picture whole = load(dir.write("whole_" + name, file));
        ASSERT_FALSE(whole.rgba.empty()) << c.name;
        // The centre's offset from the picture's, in halves: 2x + width - 12.
        set_clean_aperture(
            file, {int32_t(c.width), 1, int32_t(c.height), 1, int32_t(2 * c.x + c.width) - 12, 2,
                   int32_t(2 * c.y + c.height) - 10, 2});
        expect_pictures(load(dir.write(name, file)),
                        cropped(whole, c.shown_x, c.shown_y, c.shown_width, c.shown_height), 0,
                        c.name);
    }
    // An aperture that is not whole pixels, or reaches beyond the picture, is ignored.
    bytes file = encode(source, "odd.avif",
                        {"avifenc", "-y", "420", "--clap", "12,1,10,1,0,1,0,1", "{in}", "{out}"});
    ASSERT_FALSE(file.empty());
    const rgba_picture whole = load(dir.write("odd_whole.avif", file));
    const std::array<int32_t, 8> unusable[] = {
        {5, 1, 7, 1, 0, 1, 0, 1},    // centred: starts at 3.5
        {11, 2, 7, 1, -1, 2, 0, 1},  // half a pixel wide
        {5, 1, 7, 1, 9, 2, -1, 2},   // ends at 13
        {5, 1, 7, 1, -1, 0, -1, 2},  // a zero denominator
    };
    for (const auto& fields : unusable) {
        set_clean_aperture(file, fields);
        expect_pictures(load(dir.write("odd.avif", file)), whole, 0,
                        "aperture " + std::to_string(fields[0]) + "/" + std::to_string(fields[1]));
    }
}

// The exact conversion of a 4:4:4 or 4:0:0 picture's planes to 8-bit RGB, in doubles: the matrix
// of its coefficients (BT.601 or BT.709), limited or full range, rounded once to nearest.
rgba_picture exact_conversion(const avifImage& im) {
    const bool bt709 = im.matrixCoefficients == AVIF_MATRIX_COEFFICIENTS_BT709;
    const double kr = bt709 ? 0.2126 : 0.299, kb = bt709 ? 0.0722 : 0.114;
    const double scale = double(1u << (im.depth - 8)), top = double((1u << im.depth) - 1);
    const bool limited = im.yuvRange == AVIF_RANGE_LIMITED;
    const bool grey = im.yuvFormat == AVIF_PIXEL_FORMAT_YUV400;
    rgba_picture out{im.width, im.height, bytes(size_t{im.width} * im.height * 4)};
    const auto sample = [&](int plane, uint32_t x, uint32_t y) {
        const uint8_t* row = im.yuvPlanes[plane] + size_t{y} * im.yuvRowBytes[plane];
        return double(reinterpret_cast<const uint16_t*>(row)[x]);
    };
    const auto byte = [](double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    for (uint32_t y = 0; y < im.height; ++y) {
        for (uint32_t x = 0; x < im.width; ++x) {
            double luma = sample(AVIF_CHAN_Y, x, y), cb = 0, cr = 0;
            luma = limited ? (luma - 16 * scale) / (219 * scale) : luma / top;
            if (!grey) {
                const double mid = limited ? 128 * scale : double(1u << (im.depth - 1));
                const double range = limited ? 224 * scale : top;
                cb = (sample(AVIF_CHAN_U, x, y) - mid) / range;
                cr = (sample(AVIF_CHAN_V, x, y) - mid) / range;
            }
            const double r = luma + 2 * (1 - kr) * cr, b = luma + 2 * (1 - kb) * cb;
            const double g = (luma - kr * r - kb * b) / (1 - kr - kb);
            uint8_t* px = &out.rgba[(size_t{y} * im.width + x) * 4];
            px[0] = byte(r);
            px[1] = byte(g);
            px[2] = byte(b);
            px[3] = 255;
        }
    }
    return out;
}

// Deep AVIF pictures come out within a level of the exact conversion of their planes, which the
// test decodes itself. The 10-bit 4:4:4 picture is the one a conversion with too few bits of
// precision puts several levels off.
TEST_F(container_pictures, deep_avif_within_a_level_of_the_exact_conversion) {
    const rgba_picture source = marked_picture(40, 24);
    const std::vector<std::string> cases[] = {
        {"-d", "10", "-y", "444"},
        {"-d", "10", "-y", "444", "-r", "limited", "--cicp", "1/13/1"},
        {"-d", "12", "-y", "444", "-r", "limited"},
        {"-d", "10", "-y", "400"},
    };
    for (const std::vector<std::string>& options : cases) {
        std::string name = "deep";
        for (const std::string& o : options) name.append(o);
        std::replace(name.begin(), name.end(), '/', '_');
        name.append(".avif");
        std::vector<std::string> command = {"avifenc"};
        command.insert(command.end(), options.begin(), options.end());
        command.insert(command.end(), {"{in}", "{out}"});
        const bytes file = encode(source, name, command);
        ASSERT_FALSE(file.empty()) << name;

        avifDecoder* decoder = avifDecoderCreate();
        avifImage* planes = avifImageCreateEmpty();
        ASSERT_EQ(avifDecoderReadMemory(decoder, planes, file.data(), file.size()), AVIF_RESULT_OK)
            << name;
        ASSERT_GT(planes->depth, 8u) << name;
        const rgba_picture want = exact_conversion(*planes);
        avifImageDestroy(planes);
        avifDecoderDestroy(decoder);
        expect_pictures(load(dir.write(name, file)), want, 1, name);
    }
}

TEST_F(container_pictures, webp_and_jpeg_xl_orientations_1_to_8_come_out_upright) {
    const rgba_picture source = marked_picture(6, 4);
    for (int o = 1; o <= 8; ++o) {
        const std::string stem = std::string("o").append(std::to_string(o));
        // WebP: an EXIF chunk written by PIL. JPEG XL: cjxl takes the PNG's eXIf orientation
        // into the codestream.
        const std::string webp = png_with_metadata(source, stem + ".webp", o, {});
        const std::string png = png_with_metadata(source, stem + ".png", o, {});
        const bytes jxl = encode(source, stem + ".jxl", {"cjxl", "-d", "0", "{in}", "{out}"}, png);
        ASSERT_FALSE(jxl.empty());
        const rgba_picture want = upright(source, o);
        expect_pictures(load(webp), want, 0, stem + " WebP");
        expect_pictures(load(dir.write(stem + ".jxl", jxl)), want, 0, stem + " JPEG XL");
    }
}

TEST_F(container_pictures, embedded_profiles_are_converted_to_srgb) {
    const rgba_picture source = marked_picture(6, 4);
    const bytes icc = test::channel_turning_profile();
    rgba_picture want = source;
    for (size_t i = 0; i < want.rgba.size(); i += 4) {
        want.rgba[i] = source.rgba[i + 2];
        want.rgba[i + 1] = source.rgba[i];
        want.rgba[i + 2] = source.rgba[i + 1];
    }
    const std::string icc_path = dir.write("rotated.icc", icc);
    const std::string png = png_with_metadata(source, "profiled.png", 0, icc);
    const std::string webp = png_with_metadata(source, "profiled.webp", 0, icc);
    struct profile_case {
        std::string name;
        bytes file;
        int tolerance;  // the rounding of 8-bit (WebP, AVIF) conversions; HEIC is lossy
    };
    const profile_case cases[] = {
        {"WebP", read_bytes(webp), 1},
        {"AVIF", encode(source, "p.avif", {"avifenc", "-l", "--icc", icc_path, "{in}", "{out}"}),
         1},
        {"HEIC",
         encode(source, "p.heic", {"heif-enc", "-L", "-p", "chroma=444", "{in}", "-o", "{out}"},
                png),
         12},
        {"JPEG XL", encode(source, "p.jxl", {"cjxl", "-d", "0", "{in}", "{out}"}, png), 1},
    };
    for (const profile_case& c : cases) {
        ASSERT_FALSE(c.file.empty()) << c.name;
        expect_pictures(load(dir.write("profiled_" + c.name, c.file)), want, c.tolerance, c.name);
    }
}

// Display P3 named by code points (no profile): a colour comes out as the published P3-to-sRGB
// matrix makes it, grey stays grey.
TEST_F(container_pictures, avif_display_p3_primaries_are_converted_to_srgb) {
    rgba_picture source{2, 1, {200, 100, 50, 255, 128, 128, 128, 255}};
    const bytes file =
        encode(source, "p3.avif", {"avifenc", "-l", "--cicp", "12/13/0", "{in}", "{out}"});
    ASSERT_FALSE(file.empty());
    const rgba_picture want{2, 1, {215, 93, 31, 255, 128, 128, 128, 255}};
    expect_pictures(load(dir.write("p3.avif", file)), want, 2, "Display P3");
}

}  // namespace
}  // namespace orv
