// Tests of the start-up prefetch through load_image: the picture decoded ahead is the one a plain
// load gives, and a prefetch of another file, or of a file changed since, never shows its
// picture in place of the file load_image is asked for. A JPEG handed over while its rows are
// still being decoded gives, row for row, the finished decode's pixels, and freeing it (or
// starting the store over) while it decodes stops the decode. So does a PNG handed over once the
// look ahead at its data has found it sound; a PNG whose data may fail, or whose pixels change
// after the last row, is handed over whole, and every file gives what a finished decode gives.
#include "imageio/picture_prefetch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "core/control_words.h"
#include "graphics/blit.h"
#include "graphics/image_store.h"
#include "imageio/decoders.h"
#include "imageio/image_files.h"
#include "imageio/image_loading.h"
#include "imageio/jpeg_decoder.h"
#include "imageio/jpeg_png_files.h"
#include "imageio/png_chunks.h"
#include "imageio/png_decoder.h"

namespace orv {
namespace {

using test::rgba_picture;

class picture_prefetch : public ::testing::Test {
   protected:
    void SetUp() override {
        image_store_init();
        pending_error.store(0);
        event_pending.store(0);
        // A sound PNG is always offered before its last row, whichever thread is faster.
        png_offer_waits_for_check.store(1);
    }
    void TearDown() override { png_offer_waits_for_check.store(0); }

    static std::vector<uint32_t> loaded_pixels(const std::string& path) {
        const int32_t handle = load_image_text(path, 32, {}, load_mode_given);
        if (handle >= -1) return {};
        const image_record& r = *image_at(uint32_t(-handle));
        wait_for_all_rows(r);
        std::vector<uint32_t> out(size_t{r.width} * r.height);
        std::memcpy(out.data(), r.pixels, out.size() * 4);
        free_image(handle, image_handle_given);
        return out;
    }

    static std::vector<uint32_t> argb_of(const rgba_picture& p) {
        std::vector<uint32_t> out;
        for (uint32_t y = 0; y < p.height; ++y)
            for (uint32_t x = 0; x < p.width; ++x) out.push_back(p.argb(x, y));
        return out;
    }

    test::temp_dir dir;
};

// A picture whose every pixel differs from the gradient's: the two files cannot be mistaken.
rgba_picture inverted(rgba_picture p) {
    for (size_t i = 0; i < p.rgba.size(); i += 4)
        for (size_t c = 0; c < 3; ++c) p.rgba[i + c] = uint8_t(255 - p.rgba[i + c]);
    return p;
}

TEST_F(picture_prefetch, the_prefetched_picture_is_the_one_a_plain_load_gives) {
    const rgba_picture p = test::gradient_picture(37, 23);
    const std::string path = dir.write("a.png", test::encode_png(p));
    prefetch_picture(path);
    EXPECT_EQ(loaded_pixels(path), argb_of(p));
    // Taken over once: the next load decodes the file as usual and still gives the picture.
    EXPECT_EQ(loaded_pixels(path), argb_of(p));
}

TEST_F(picture_prefetch, a_prefetch_of_another_file_is_dropped) {
    const rgba_picture a = test::gradient_picture(20, 10);
    const rgba_picture b = inverted(a);
    const std::string path_a = dir.write("a.png", test::encode_png(a));
    const std::string path_b = dir.write("b.png", test::encode_png(b));
    prefetch_picture(path_a);
    EXPECT_EQ(loaded_pixels(path_b), argb_of(b));
    // The prefetch was dropped: A loads from its file.
    EXPECT_EQ(loaded_pixels(path_a), argb_of(a));
}

TEST_F(picture_prefetch, a_file_replaced_or_rewritten_after_the_prefetch_loads_anew) {
    const rgba_picture first = test::gradient_picture(31, 17);
    const rgba_picture second = inverted(first);
    // Rewritten in place (same inode, new size or time) and replaced by another file (new inode)
    // under the same name.
    for (bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replaced" : "rewritten");
        const std::string path = dir.write("p.png", test::encode_png(first));
        prefetch_picture(path);
        if (replace) {
            const std::string other = dir.write("q.png", test::encode_png(second));
            ASSERT_EQ(rename(other.c_str(), path.c_str()), 0);
        } else {
            // A later modification time even on a coarse clock, with a size that differs too.
            usleep(20000);
            dir.write("p.png", test::encode_png(second));
        }
        EXPECT_EQ(loaded_pixels(path), argb_of(second));
    }
}

TEST_F(picture_prefetch, a_file_that_is_no_picture_loads_as_nothing) {
    const std::string path = dir.write_text("notes.png", "no picture here");
    prefetch_picture(path);
    EXPECT_EQ(load_image_text(path, 32, {}, load_mode_given), -1);
    EXPECT_EQ(pending_error.load(), 0u);
}

// A JPEG whose every row differs from its neighbours.
test::bytes busy_jpeg(uint32_t width, uint32_t height, const test::jpeg_options& o = {}) {
    return test::write_jpeg(width, height, test::busy_samples(width, height, o.components), o);
}

// The bytes of one stored row of a layout.
size_t png_rowbytes(uint32_t width, const test::png_layout& l) {
    const int channels = l.colour_type == PNG_COLOR_TYPE_RGB          ? 3
                         : l.colour_type == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                         : l.colour_type == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                      : 1;
    return (size_t{width} * unsigned(channels) * unsigned(l.depth) + 7) / 8;
}

// A PNG of the layout whose every row differs from its neighbours (a palette layout needs a
// palette of 2^depth colours).
test::bytes busy_png(uint32_t width, uint32_t height, const test::png_layout& l) {
    const size_t rowbytes = png_rowbytes(width, l);
    return test::write_png(width, height, test::busy_samples(uint32_t(rowbytes), height, 1), l);
}

// The same file with its picture data in IDAT chunks of `piece` bytes.
test::bytes with_idat_pieces(const test::bytes& file, size_t piece) {
    const std::vector<test::png_chunk> chunks = test::png_chunks(file);
    return test::png_file(test::with_idat_stream(chunks, test::idat_stream(chunks), piece));
}

// The words of the one-thread decode that ran to its end.
std::vector<uint32_t> finished_decode(const test::bytes& file) {
    decoded_picture pic;
    if (!decode_jpeg_split(file.data(), file.size(), pic, jpeg_one_thread)) return {};
    std::vector<uint32_t> out(size_t{pic.width} * pic.height);
    std::memcpy(out.data(), pic.rgba, out.size() * 4);
    return out;
}

// Rows first .. first + count - 1 of `handle`, as put_image copies them into an image of their
// own (the way the viewer draws the picture's window and scrolls, but without blending).
std::vector<uint32_t> rows_drawn(int32_t handle, int32_t first, int32_t count) {
    const int32_t width = image_width(handle, image_handle_given);
    const int32_t into = new_image(width, count, image_mode_32bit, image_mode_given);
    set_dont_blend(into, image_handle_given);  // translucent pixels are copied as they are
    put_image(handle, into, blit_both_handles | blit_dest_rect | blit_source_rect, 0, 0, width - 1,
              count - 1, 0, first, width - 1, first + count - 1);
    const image_record& r = *image_at(uint32_t(-into));
    std::vector<uint32_t> out(size_t(width) * size_t(count));
    std::memcpy(out.data(), r.pixels, out.size() * 4);
    free_image(into, image_handle_given);
    return out;
}

std::vector<uint32_t> rows_of(const std::vector<uint32_t>& all, uint32_t width, uint32_t first,
                              uint32_t count) {
    const auto from = all.begin() + ptrdiff_t(size_t{first} * width);
    return {from, from + ptrdiff_t(size_t{count} * width)};
}

TEST_F(picture_prefetch, rows_read_while_the_jpeg_decodes_are_the_finished_decodes_rows) {
    struct layout {
        const char* what;
        uint32_t width, height;
        test::jpeg_options options;
        bool streamed;  // handed over before its last row
    };
    test::jpeg_options progressive, grey, restarts, turned, cmyk;
    progressive.progressive = true;
    grey.components = 1;
    restarts.restart_rows = 1;
    turned.orientation = 6;
    cmyk.components = 4;
    // The first is divided between two threads (over jpeg_split_min_pixels).
    const layout layouts[] = {
        {"two threads", 2400, 1700, {}, true},
        {"one thread, restart markers", 1201, 999, restarts, true},
        {"progressive", 1200, 1000, progressive, true},
        {"grey", 1200, 1000, grey, true},
        {"turned (decoded whole first)", 1000, 1200, turned, false},
        {"CMYK (decoded whole first)", 1000, 1000, cmyk, false},
    };
    for (const layout& l : layouts) {
        SCOPED_TRACE(l.what);
        const test::bytes file = busy_jpeg(l.width, l.height, l.options);
        const std::vector<uint32_t> want = finished_decode(file);
        ASSERT_FALSE(want.empty());
        const std::string path = dir.write("p.jpg", file);
        prefetch_picture(path);
        const int32_t handle = load_image_text(path, 32, {}, load_mode_given);
        ASSERT_LT(handle, -1);
        EXPECT_EQ(pending_rows_slot() == uint32_t(-handle), l.streamed);
        const auto w = uint32_t(image_width(handle, image_handle_given));
        const auto h = uint32_t(image_height(handle, image_handle_given));
        const uint32_t screen_rows = std::min(h, 980u);
        // The screen's window at the top, then a scroll to the bottom, then the whole picture.
        EXPECT_EQ(rows_drawn(handle, 0, int32_t(screen_rows)), rows_of(want, w, 0, screen_rows));
        EXPECT_EQ(rows_drawn(handle, int32_t(h - 100), 100), rows_of(want, w, h - 100, 100));
        const int32_t copy = copy_image(handle, image_mode_32bit, image_mode_given);
        ASSERT_LT(copy, -1);
        const image_record& c = *image_at(uint32_t(-copy));
        EXPECT_EQ(std::memcmp(c.pixels, want.data(), want.size() * 4), 0);
        free_image(copy, image_handle_given);
        free_image(handle, image_handle_given);
        EXPECT_EQ(pending_rows_slot(), 0u);
    }
}

TEST_F(picture_prefetch, a_picture_freed_while_its_rows_are_decoded_stops_the_decode) {
    const test::bytes jpeg = busy_jpeg(2400, 1700);
    const test::bytes png = busy_png(2400, 1700, {});
    const rgba_picture small = test::gradient_picture(40, 30);
    const std::string small_path = dir.write("small.png", test::encode_png(small));
    for (const auto& [name, file] : {std::pair{"big.jpg", &jpeg}, std::pair{"big.png", &png}}) {
        SCOPED_TRACE(name);
        const std::string path = dir.write(name, *file);
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            prefetch_picture(path);
            const int32_t handle = load_image_text(path, 32, {}, load_mode_given);
            ASSERT_LT(handle, -1);
            free_image(handle, image_handle_given);
            EXPECT_EQ(pending_rows_slot(), 0u);
            EXPECT_EQ(pending_error.load(), 0u);
            // The store goes on as usual: the next picture loads whole (prefetched when the last
            // prefetch's thread is done by now, decoded here when not).
            prefetch_picture(small_path);
            EXPECT_EQ(loaded_pixels(small_path), argb_of(small));
        }
    }
    // Left decoding: the store started over (the next test's set-up) stops it.
    const std::string path = dir.write("last.png", png);
    prefetch_picture(path);
    EXPECT_LT(load_image_text(path, 32, {}, load_mode_given), -1);
}

TEST_F(picture_prefetch, every_file_gives_what_a_decode_finished_before_load_image_gives) {
    const test::bytes good = busy_jpeg(1300, 900);
    test::bytes cut_in_scan(good.begin(), good.begin() + ptrdiff_t(good.size() / 2));
    test::bytes cut_in_header(good.begin(), good.begin() + 40);
    test::bytes damaged_scan = good;
    for (size_t i = good.size() / 3; i < good.size() / 3 + 64; ++i) damaged_scan[i] = 0xFF;
    struct file_case {
        const char* what;
        test::bytes bytes;
    };
    const file_case cases[] = {
        {"whole", good},
        {"cut short in its scan", cut_in_scan},
        {"cut short in its header", cut_in_header},
        {"damaged scan data", damaged_scan},
        {"a PNG", test::encode_png(test::gradient_picture(300, 200))},
    };
    for (const file_case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.write("f.jpg", c.bytes);
        const std::vector<uint32_t> plain = loaded_pixels(path);
        prefetch_picture(path);
        EXPECT_EQ(loaded_pixels(path), plain);
    }
}

// ---- PNG --------------------------------------------------------------------------------------

// The words of a PNG decode that ran to its end, without a row offer.
std::vector<uint32_t> finished_png_decode(const test::bytes& file) {
    decoded_picture pic;
    if (!decode_png(file.data(), file.size(), pic)) return {};
    std::vector<uint32_t> out(size_t{pic.width} * pic.height);
    std::memcpy(out.data(), pic.rgba, out.size() * 4);
    return out;
}

// An eXIf chunk (TIFF structure) with one Orientation entry.
test::bytes exif_oriented(uint8_t orientation) {
    return {'M', 'M', 0, 42, 0, 0, 0,           8, 0, 1, 0x01, 0x12, 0,
            3,   0,   0, 0,  1, 0, orientation, 0, 0, 0, 0,    0,    0};
}

TEST_F(picture_prefetch, rows_read_while_the_png_decodes_are_the_finished_decodes_rows) {
    std::vector<png_color> palette;
    for (int i = 0; i < 256; ++i) palette.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
    const std::vector<png_color> four(palette.begin(), palette.begin() + 4);
    test::bytes alphas;
    for (int i = 0; i < 200; ++i) alphas.push_back(uint8_t(i * 3 + 1));
    struct layout {
        const char* what;
        test::png_layout layout;
    };
    const layout layouts[] = {
        {"RGB", {PNG_COLOR_TYPE_RGB, 8, false, {}, {}, {}, {}}},
        {"RGBA", {PNG_COLOR_TYPE_RGB_ALPHA, 8, false, {}, {}, {}, {}}},
        {"grey, 1 bit", {PNG_COLOR_TYPE_GRAY, 1, false, {}, {}, {}, {}}},
        {"grey, 4 bits, tRNS", {PNG_COLOR_TYPE_GRAY, 4, false, {}, {0, 3}, {}, {}}},
        {"grey, 16 bits", {PNG_COLOR_TYPE_GRAY, 16, false, {}, {}, {}, {}}},
        {"grey and alpha", {PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, {}, {}, {}, {}}},
        {"palette, tRNS", {PNG_COLOR_TYPE_PALETTE, 8, false, palette, alphas, {}, {}}},
        {"palette, 2 bits", {PNG_COLOR_TYPE_PALETTE, 2, false, four, {}, {}, {}}},
        {"RGB, 16 bits, tRNS", {PNG_COLOR_TYPE_RGB, 16, false, {}, {1, 2, 3, 4, 5, 6}, {}, {}}},
        {"RGBA, 16 bits", {PNG_COLOR_TYPE_RGB_ALPHA, 16, false, {}, {}, {}, {}}},
        {"RGB, upright eXIf", {PNG_COLOR_TYPE_RGB, 8, false, {}, {}, exif_oriented(1), {}}},
    };
    constexpr uint32_t width = 701, height = 1100;
    for (const layout& l : layouts) {
        const test::bytes written = busy_png(width, height, l.layout);
        // The encoder's IDAT chunks, one chunk, and pieces that divide rows and zlib's blocks
        // anywhere; single bytes for the smallest stream.
        std::vector<size_t> pieces = {0, SIZE_MAX, 8192, 997};
        if (l.layout.depth == 1) pieces.push_back(1);
        for (const size_t piece : pieces) {
            SCOPED_TRACE(std::string(l.what) + ", IDAT pieces of " + std::to_string(piece));
            const test::bytes file = piece ? with_idat_pieces(written, piece) : written;
            const std::vector<uint32_t> want = finished_png_decode(file);
            ASSERT_EQ(want.size(), size_t{width} * height);
            const std::string path = dir.write("p.png", file);
            prefetch_picture(path);
            const int32_t handle = load_image_text(path, 32, {}, load_mode_given);
            ASSERT_LT(handle, -1);
            EXPECT_EQ(pending_rows_slot(), uint32_t(-handle));
            EXPECT_EQ(rows_drawn(handle, 0, 980), rows_of(want, width, 0, 980));
            EXPECT_EQ(rows_drawn(handle, height - 100, 100),
                      rows_of(want, width, height - 100, 100));
            const int32_t copy = copy_image(handle, image_mode_32bit, image_mode_given);
            ASSERT_LT(copy, -1);
            EXPECT_EQ(std::memcmp(image_at(uint32_t(-copy))->pixels, want.data(), want.size() * 4),
                      0);
            free_image(copy, image_handle_given);
            free_image(handle, image_handle_given);
            EXPECT_EQ(pending_rows_slot(), 0u);
        }
    }
}

// A stream's first two bytes declaring another window size (2^(8 + cinfo) bytes), with the check
// bits made right again.
test::bytes with_window(test::bytes stream, uint8_t cinfo) {
    stream[0] = uint8_t(cinfo << 4 | 8);
    const unsigned flags = stream[1] & 0xE0u;
    const unsigned rest = (unsigned(stream[0]) * 256 + flags) % 31;
    stream[1] = uint8_t(flags | (rest ? 31 - rest : 0));
    return stream;
}

TEST_F(picture_prefetch, a_png_that_may_fail_or_change_is_handed_over_whole_as_it_decodes) {
    constexpr uint32_t width = 600, height = 500;
    const test::bytes written = busy_png(width, height, {});
    const std::vector<test::png_chunk> chunks = test::png_chunks(written);
    const test::bytes rows = test::inflated(test::idat_stream(chunks));
    ASSERT_EQ(rows.size(), size_t{height} * (width * 3 + 1));
    const size_t span = width * 3 + 1;
    const test::bytes stream = test::deflated(rows, 6);
    auto file_of = [&](const test::bytes& s, size_t piece = 8192) {
        return test::png_file(test::with_idat_stream(chunks, s, piece));
    };
    auto changed = [](test::bytes b, auto change) {
        change(b);
        return b;
    };
    const test::bytes sound = file_of(stream);
    const size_t last_idat_end = sound.size() - 12 - 4;  // before the last IDAT's CRC and IEND
    auto stream_with_idat_chunk = [&](size_t at, const test::png_chunk& extra) {
        std::vector<test::png_chunk> c = test::with_idat_stream(chunks, stream, 8192);
        size_t i = 0;
        while (c[i].type != "IDAT") ++i;
        c.insert(c.begin() + std::ptrdiff_t(i + at), extra);
        return test::png_file(c);
    };
    std::vector<test::png_chunk> exif_after = test::with_idat_stream(chunks, stream, 8192);
    exif_after.insert(exif_after.end() - 1, {"eXIf", exif_oriented(6), false});
    std::vector<test::png_chunk> bad_crcs = test::with_idat_stream(chunks, stream, 8192);
    for (test::png_chunk& c : bad_crcs) c.bad_crc = true;
    const test::bytes bad_adler = changed(stream, [](test::bytes& b) { b.back() ^= 1; });
    struct file_case {
        const char* what;
        test::bytes file;
        bool streamed;
    };
    const file_case cases[] = {
        {"sound", sound, true},
        {"every chunk with a wrong CRC", test::png_file(bad_crcs), true},
        {"no end chunk", test::bytes(sound.begin(), sound.end() - 12), true},
        {"damaged stream data near its end",
         file_of(changed(stream,
                         [](test::bytes& b) {
                             for (size_t i = b.size() - 40; i < b.size() - 32; ++i) b[i] ^= 0x5A;
                         })),
         false},
        {"filter type 5 in the last row",
         file_of(
             test::deflated(changed(rows, [&](test::bytes& b) { b[(height - 1) * span] = 5; }), 6)),
         false},
        {"a row's data short",
         file_of(test::deflated(test::bytes(rows.begin(), rows.end() - std::ptrdiff_t(span)), 6)),
         false},
        {"a row's data more",
         file_of(test::deflated(changed(rows,
                                        [&](test::bytes& b) {
                                            b.insert(b.end(), rows.begin(),
                                                     rows.begin() + std::ptrdiff_t(span));
                                        }),
                                6)),
         false},
        {"no Adler-32", file_of(test::bytes(stream.begin(), stream.end() - 4)), false},
        {"a wrong Adler-32", file_of(bad_adler), false},
        {"a wrong Adler-32 in a chunk of its own", file_of(bad_adler, bad_adler.size() - 4), false},
        {"cut inside the last IDAT chunk",
         test::bytes(sound.begin(), sound.begin() + std::ptrdiff_t(last_idat_end - 20)), false},
        {"data after the stream in its chunk",
         file_of(changed(stream,
                         [](test::bytes& b) {
                             b.insert(b.end(), {1, 2, 3});
                         }),
                 SIZE_MAX),
         false},
        {"a text chunk among the IDAT chunks",
         stream_with_idat_chunk(2, {"tEXt", {'a', 0, 'b'}, false}), false},
        {"an 8 KiB window declared", file_of(with_window(stream, 5)), false},
        {"an eXIf chunk after the rows, turned", test::png_file(exif_after), false},
        {"an ICC profile",
         busy_png(width, height,
                  {PNG_COLOR_TYPE_RGB, 8, false, {}, {}, {}, test::channel_turning_profile(0)}),
         false},
        {"interlaced", busy_png(width, height, {PNG_COLOR_TYPE_RGB, 8, true, {}, {}, {}, {}}),
         false},
    };
    for (const file_case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.write("f.png", c.file);
        const std::vector<uint32_t> plain = loaded_pixels(path);
        prefetch_picture(path);
        const int32_t handle = load_image_text(path, 32, {}, load_mode_given);
        EXPECT_EQ(handle < -1 && pending_rows_slot() == uint32_t(-handle), c.streamed);
        std::vector<uint32_t> got;
        if (handle < -1) {
            const image_record& r = *image_at(uint32_t(-handle));
            wait_for_all_rows(r);
            got.assign(reinterpret_cast<const uint32_t*>(r.pixels),
                       reinterpret_cast<const uint32_t*>(r.pixels) + size_t{r.width} * r.height);
            free_image(handle, image_handle_given);
        }
        EXPECT_EQ(got, plain);
    }
}

}  // namespace
}  // namespace orv
