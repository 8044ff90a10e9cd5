// The fast blit paths against the literal reference path: random images, rectangles, option
// words, alphas, keys and coordinate modes; both paths must leave identical pixels, cursors and
// errors behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "graphics/blit_fixture.h"

namespace orv::test {
namespace {

// Draws pictures, option words and coordinates from one seeded generator. They are kept as plain
// descriptions, not as live images, so that run can build fresh images from the same description
// for each path and return everything a blit may change. The random test compares those outcomes
// field by field. The two tests after it use this type only for pixel content, reseeding it for
// each path so that both start from equal images.
struct random_blit {
    std::mt19937 rng;

    // Both ends are included.
    int32_t between(int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
    }
    bool chance(int32_t percent) { return between(1, 100) <= percent; }

    // Mostly opaque or clear pixels (the runs the fast paths look for), some 50 % and some other.
    uint32_t pixel32() {
        const uint32_t rgb = uint32_t(between(0, 0xFFFFFF));
        switch (between(0, 5)) {
            case 0:
                return rgb;
            case 1:
                return 0x7F000000u | rgb;
            case 2:
                return 0x80000000u | rgb;
            // The array is rebuilt on each visit, so its last entry is a new random alpha each
            // time.
            case 3: {
                // Next to the alphas with a rule of their own, or anywhere.
                const uint32_t edges[] = {1, 126, 129, 254, uint32_t(between(0, 255))};
                return edges[between(0, 4)] << 24 | rgb;
            }
            // Reached by 4 and 5, which makes opaque pixels twice as likely as any other case.
            default:
                return 0xFF000000u | rgb;
        }
    }

    // Rows are made of runs, so that whole rows are sometimes opaque (row repetition applies).
    std::vector<uint32_t> content(int32_t w, int32_t h, bool palette) {
        std::vector<uint32_t> px(size_t(w) * h);
        const bool opaque_only = chance(40);
        for (size_t i = 0; i < px.size();) {
            // Palette values stay within 0 to 7, the same range the transparent index is drawn
            // from, so keyed pixels are frequent.
            const uint32_t value = palette ? uint32_t(between(0, 7))
                                           : (opaque_only ? 0xFF000000u | pixel32() : pixel32());
            // A run may cross the end of a row; the second condition stops it at the end of the
            // image.
            for (int32_t n = between(1, 6); n > 0 && i < px.size(); --n) px[i++] = value;
        }
        return px;
    }

    // A coordinate near, inside or well outside an image of the given size.
    double coordinate(int32_t size) {
        // For size 12 this gives -36 to 48, while the usual range below is -3 to 14.
        if (chance(10)) return between(-3 * size, 4 * size);
        return between(-3, size + 2);
    }
};

struct blit_call {
    int32_t options;
    // In the order blit takes them: destination x1, y1, x2, y2, then the same for the source.
    double c[8];
};

class blit_paths_test : public blit_test {
   protected:
    struct image_setup {
        int32_t width, height, mode;
        std::vector<uint32_t> px;
        uint8_t blend_off;
        int32_t key;
        uint8_t coord_mode;
        int32_t origin_x, origin_y;
        float gx, gy;
    };

    int32_t make(const image_setup& s) {
        const int32_t h = image_with(s.width, s.height, s.mode, s.px);
        image_record& r = record(h);
        r.blend_off = s.blend_off;
        // The index is set only on palette images; 32-bit ones keep what they were created with.
        if (s.mode != 32) r.transparent_index = s.key;
        r.coord_mode = s.coord_mode;
        r.origin_x = s.origin_x;
        r.origin_y = s.origin_y;
        r.gx = s.gx;
        r.gy = s.gy;
        return h;
    }

    image_setup random_image(random_blit& r, int32_t mode) {
        image_setup s;
        // Small images are the rule, so that rectangles often cross an edge; one in five may be
        // larger to give longer rows.
        s.width = r.between(1, r.chance(20) ? 70 : 12);
        s.height = r.between(1, r.chance(20) ? 40 : 12);
        s.mode = mode;
        s.px = r.content(s.width, s.height, mode != 32);
        s.blend_off = r.chance(20);
        s.key = r.chance(50) ? r.between(0, 7) : -1;
        s.coord_mode = r.chance(15) ? 1 : 0;
        s.origin_x = r.between(-4, 4);
        s.origin_y = r.between(-4, 4);
        s.gx = float(r.between(-5, 10));
        s.gy = float(r.between(-5, 10));
        return s;
    }

    blit_call random_call(random_blit& r, const image_setup& src, const image_setup& dst) {
        blit_call call{};
        const int32_t given = r.between(0, 15);
        // The second corner's bit is offered only together with the first's, and the source bits
        // below follow the same pattern.
        if (given & 1) call.options |= 1 | (r.chance(50) ? 4 : 0);
        if (given & 2) call.options |= 64 | (r.chance(85) ? 512 : 0);
        for (int32_t bit : {2, 16, 256, 1024})
            if (r.chance(15)) call.options |= bit;
        call.c[0] = r.coordinate(dst.width);
        call.c[1] = r.coordinate(dst.height);
        call.c[2] = r.coordinate(dst.width);
        call.c[3] = r.coordinate(dst.height);
        call.c[4] = r.coordinate(src.width);
        call.c[5] = r.coordinate(src.height);
        call.c[6] = r.coordinate(src.width);
        call.c[7] = r.coordinate(src.height);
        // Unscaled rectangles of equal size, sometimes mirrored, are the common case worth forcing.
        if ((call.options & (1 | 4 | 64 | 512)) == (1 | 4 | 64 | 512) && r.chance(40)) {
            // The destination takes the source's span with a random sign. Source x 2 to 7 with
            // destination x1 3 gives x2 = 8, or -2 when mirrored.
            call.c[2] = call.c[0] + (r.chance(50) ? 1 : -1) * std::abs(call.c[6] - call.c[4]);
            call.c[3] = call.c[1] + (r.chance(50) ? 1 : -1) * std::abs(call.c[7] - call.c[5]);
        }
        return call;
    }

    struct outcome {
        std::vector<uint32_t> dest;
        float dest_gx, dest_gy, source_gx, source_gy;
        uint32_t error;
    };

    outcome run(blit_path path, const image_setup& src, const image_setup& dst,
                const blit_call& call, bool same_image) {
        select_blit_path(path);
        const int32_t d = make(dst);
        // With one image as both source and destination, pixels being read may already have been
        // overwritten, so both paths must also agree on overlaps.
        const int32_t s = same_image ? d : make(src);
        blit(s, d, call.options, call.c[0], call.c[1], call.c[2], call.c[3], call.c[4], call.c[5],
             call.c[6], call.c[7]);
        // Braced initialisers are evaluated left to right, so the error is collected last, after
        // the pixels and cursors have been read.
        outcome o{pixels(d), record(d).gx, record(d).gy, record(s).gx, record(s).gy, take_error()};
        free_image(d, image_handle_given);
        // When both handles are the same, the image has already been freed above.
        if (!same_image) free_image(s, image_handle_given);
        // Drops anything raised while freeing, so it is not counted against the next run.
        take_error();
        return o;
    }
};

TEST_F(blit_paths_test, fast_paths_match_the_reference_on_random_blits) {
    // A fixed seed makes the sequence repeatable, so the case number in the trace is enough to
    // find a failure again.
    random_blit r{std::mt19937(20240611u)};
    const int32_t pairs[][2] = {{32, 32}, {256, 256}, {256, 32}, {13, 256}};
    for (int32_t n = 0; n < 6000; ++n) {
        const auto& pair = pairs[r.between(0, 3)];
        const image_setup src = random_image(r, pair[0]);
        const image_setup dst = random_image(r, pair[1]);
        const bool same = pair[0] == pair[1] && r.chance(10);
        // When the image is blitted onto itself, the source coordinates must be scaled to dst,
        // since src is never built.
        const blit_call call = random_call(r, same ? dst : src, dst);
        const outcome reference = run(blit_path::reference, src, dst, call, same);
        const outcome fast = run(blit_path::automatic, src, dst, call, same);
        SCOPED_TRACE(testing::Message() << "case " << n << " options " << call.options << " modes "
                                        << pair[0] << "->" << pair[1] << " same " << same);
        // Fatal checks, so the test ends at the first mismatch instead of reporting thousands of
        // them.
        ASSERT_EQ(fast.error, reference.error);
        ASSERT_EQ(fast.dest, reference.dest);
        ASSERT_EQ(fast.dest_gx, reference.dest_gx);
        ASSERT_EQ(fast.dest_gy, reference.dest_gy);
        ASSERT_EQ(fast.source_gx, reference.source_gx);
        ASSERT_EQ(fast.source_gy, reference.source_gy);
    }
}

// Wide rows are copied a piece at a time when a piece is all opaque; one pixel that is not
// opaque, wherever it falls (the first or last pixel of a piece, the rest after the last whole
// piece), must still be blended.
TEST_F(blit_paths_test, wide_opaque_rows_match_the_reference_wherever_a_translucent_pixel_is) {
    // Wide enough for two whole 256-pixel pieces and a rest of 88, which is where column 599
    // falls.
    const int32_t width = 600, height = 3;
    struct odd_pixel {
        int32_t column;  // -1: none
        uint32_t value;
    };
    const odd_pixel cases[] = {{-1, 0},
                               {0, 0x80123456u},
                               {255, 0x00ABCDEFu},
                               {256, 0x7F00FF00u},
                               {511, 0x40FF0000u},
                               {599, 0x01020304u}};
    for (const odd_pixel& c : cases) {
        std::vector<uint32_t> results[2];
        for (blit_path path : {blit_path::reference, blit_path::automatic}) {
            select_blit_path(path);
            random_blit content{std::mt19937{7u}};
            std::vector<uint32_t> px(size_t(width) * height);
            for (uint32_t& p : px) p = 0xFF000000u | content.pixel32();
            // Placed in the middle row, so the rows above and below stay fully opaque.
            if (c.column >= 0) px[size_t(width) + size_t(c.column)] = c.value;
            const int32_t source = image_with(width, height, 32, px);
            // Ten columns wider than the source: with the blit at x 3, columns 0 to 2 and 603 to
            // 609 must keep this translucent fill.
            const int32_t dest = filled(width + 10, height, 32, 0x80406080u);
            blit(source, dest, 1, 3, 0);
            // The comparison serves as the index: 0 for the reference, 1 for the automatic path.
            results[path == blit_path::automatic] = pixels(dest);
            EXPECT_EQ(take_error(), 0u);
        }
        EXPECT_EQ(results[0], results[1]) << "odd pixel at " << c.column;
    }
}

// The viewer's magnifier: an opaque picture region enlarged 2x..8x into a transparent square,
// a stretched colour-keyed mask over it, and the result blended onto the screen.
TEST_F(blit_paths_test, magnifier_sequence_matches_the_reference) {
    for (int32_t factor = 2; factor <= 8; ++factor) {
        const int32_t size = 100 + 40 * factor;
        // Rounded to nearest: factor 3 gives size 220 and 110 / 3 = 36.67, so 37.
        const int32_t reach = int32_t(std::lround(double(size / 2) / factor));
        std::vector<uint32_t> results[2];
        for (blit_path path : {blit_path::reference, blit_path::automatic}) {
            select_blit_path(path);
            random_blit content{std::mt19937{uint32_t(factor)}};
            std::vector<uint32_t> picture_px = content.content(160, 120, false);
            for (uint32_t& p : picture_px) p |= 0xFF000000u;
            const int32_t picture = image_with(160, 120, 32, picture_px);
            std::vector<uint32_t> mask_px(60 * 60, 0xFFFF00FFu);
            for (int32_t y = 0; y < 60; ++y)
                for (int32_t x = 0; x < 60; ++x)
                    if ((x - 29) * (x - 29) + (y - 29) * (y - 29) <= 29 * 29)
                        mask_px[size_t(y) * 60 + x] = 0;
            const int32_t mask = image_with(60, 60, 32, mask_px);
            const int32_t screen = filled(300, 250, 32, 0xFF202020u);
            const int32_t scope = new_image(size, size, 32, image_mode_given);
            // Low factors reach past the picture: at 2 the centre is 16, 90 and the reach 45, so x
            // starts at -29 and y ends at 135 of 120. At 8 the square lies wholly inside.
            const double cx = 10 + factor * 3, cy = 100 - factor * 5;
            blit(picture, scope, 64 | 512, 0, 0, 0, 0, cx - reach, cy - reach, cx + reach,
                 cy + reach);
            blit(mask, scope, 0);
            // Has to come after the mask, whose corners supply the colour being cleared.
            set_clear_colour(0xFFFF00FFu, scope, 2 | 4);
            // At factor 8 the 420-pixel square starts at -61, -91 and covers the whole screen; at
            // factor 2 it fits inside, starting at 59, 29.
            blit(scope, screen, 1, -1 - size / 2 + 150.0, -1 - size / 2 + 120.0);
            results[path == blit_path::automatic] = pixels(screen);
            EXPECT_EQ(take_error(), 0u);
        }
        EXPECT_EQ(results[0], results[1]) << "factor " << factor;
    }
}

}  // namespace
}  // namespace orv::test
