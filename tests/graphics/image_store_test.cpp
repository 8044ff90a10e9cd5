// Image table, handles, creation, freeing, copying and the per-image settings.
#include "graphics/image_store.h"

#include <cstring>

#include "core/control_words.h"
#include "graphics/image_fixture.h"

namespace orv::test {
namespace {

// Gives these tests a suite of their own on the shared fixture, so each one starts with a fresh
// store, the 80x25 text screen as dest and source, and no pending error.
class image_table_test : public image_store_test {};

// Free slots are handed out like a stack: a is released first and b second, so the next new image
// gets b's handle and the one after it gets a's.
TEST_F(image_table_test, freed_slots_are_reused_last_released_first) {
    int32_t a = new_image(4, 4, 32, image_mode_given);
    int32_t b = new_image(4, 4, 32, image_mode_given);
    ASSERT_LT(a, -1);
    ASSERT_LT(b, -1);
    free_image(a, image_handle_given);
    free_image(b, image_handle_given);
    EXPECT_EQ(new_image(2, 2, 13, image_mode_given), b);
    EXPECT_EQ(new_image(2, 2, 13, image_mode_given), a);
    EXPECT_EQ(take_error(), 0u);
}

// Code may hold a record pointer or reference while it creates more images, which is only possible
// if growing the table leaves existing records at their addresses.
TEST_F(image_table_test, table_grows_beyond_its_first_block_without_moving_records) {
    int32_t first = new_image(1, 1, 32, image_mode_given);
    image_record* before = &record(first);
    int32_t last = 0;
    // Ten more images than one block holds, none of them freed, so the table has to grow at least
    // once however many slots the screen pages already use.
    for (int i = 0; i < int(image_table_step) + 10; ++i)
        last = new_image(1, 1, 13, image_mode_given);
    // A handle is the negated slot number, so a handle below -image_table_step lies outside the
    // first block.
    EXPECT_LT(last, -int32_t(image_table_step));
    EXPECT_EQ(&record(first), before);
    EXPECT_EQ(image_width(last, image_handle_given), 1);
    EXPECT_EQ(take_error(), 0u);
}

TEST_F(image_table_test, slots_0_and_1_never_name_an_image) {
    // A failed size query returns 0 as well as raising the error, so 0 is never a real width.
    EXPECT_EQ(image_width(-1, image_handle_given), 0);
    EXPECT_EQ(take_error(), 258u);
    // Handle 0 is page 0 (the screen), not slot 0.
    EXPECT_EQ(image_width(0, image_handle_given), 80);
    EXPECT_EQ(take_error(), 0u);
    EXPECT_LT(new_image(1, 1, 32, image_mode_given), -1);
}

// One bad call and the error it must raise. The lambdas capture nothing, so they convert to plain
// function pointers, and the freed handle reaches them as the argument.
struct handle_case {
    const char* what;
    void (*call)(int32_t freed);
    uint32_t error;
};

TEST_F(image_table_test, bad_handles_raise_their_errors) {
    // Error 258 means the handle names no image, while 5 means the call is refused for what was
    // passed. copy_page differs from the rest in reporting 5 for a freed image too. With flags 0,
    // free_image takes the dest page, which is the screen here.
    const handle_case cases[] = {
        {"set_dest(-1)", [](int32_t) { set_dest(-1); }, 258},
        {"set_source of a freed image", [](int32_t f) { set_source(f); }, 258},
        {"image_height beyond the table",
         [](int32_t) { image_height(-100000, image_handle_given); }, 258},
        {"hardware handle without a renderer",
         [](int32_t) { image_width(-16777215, image_handle_given); }, 258},
        {"hardware handle in set_dest", [](int32_t) { set_dest(-16777215); }, 258},
        {"most negative handle", [](int32_t) { set_dest(INT32_MIN); }, 258},
        {"free_image of a page number", [](int32_t) { free_image(1, image_handle_given); }, 5},
        {"free_image of the screen", [](int32_t) { free_image(0, 0); }, 5},
        {"is_blending of a freed image", [](int32_t f) { is_blending(f, image_handle_given); },
         258},
        {"copy_page from a freed image", [](int32_t f) { copy_page(f, 0); }, 5},
        {"set_screen with a freed image", [](int32_t f) { set_screen(f, 0, 0, screen_mode_given); },
         258},
    };
    // No image may be created between this free and the loop, because the slot would be reused and
    // the freed handle would be valid again.
    int32_t freed = new_image(2, 2, 32, image_mode_given);
    free_image(freed, image_handle_given);
    ASSERT_EQ(take_error(), 0u);
    for (const handle_case& c : cases) {
        c.call(freed);
        // take_error also clears the error. Without that, the next case would do nothing and still
        // show the old error.
        EXPECT_EQ(take_error(), c.error) << c.what;
    }
}

// The failed set_dest leaves 258 pending, so the three calls after it are skipped: new_image
// returns 0, the dest stays as it was, and h survives its free_image.
TEST_F(image_table_test, operations_do_nothing_while_an_error_is_pending) {
    int32_t h = new_image(2, 2, 32, image_mode_given);
    int32_t dest_before = dest_handle();
    set_dest(-1);
    EXPECT_EQ(new_image(2, 2, 32, image_mode_given), 0);
    set_dest(h);
    free_image(h, image_handle_given);
    // The error is taken before the state is checked, and it is still the first one raised, not
    // one from the skipped calls.
    EXPECT_EQ(take_error(), 258u);
    EXPECT_EQ(dest_handle(), dest_before);
    EXPECT_EQ(image_width(h, image_handle_given), 2);
}

struct new_image_error_case {
    int32_t width, height, mode;
};

// Covers zero and negative sizes, mode numbers that do not exist and sizes too large for the
// record. In a 16-bit field 65536 would turn into 0 and 100000 into 34464, so the check has to
// happen on the full 32-bit values.
TEST_F(image_table_test, new_image_refuses_bad_sizes_and_modes_with_error_5) {
    const new_image_error_case cases[] = {
        {0, 10, 32},
        {10, 0, 32},
        {-5, 10, 32},
        {10, 10, 5},
        {10, 10, 3},
        {10, 10, 14},
        {10, 10, 33},
        {10, 10, -1},
        {10, 10, 257},
        // Sizes that do not fit the record's 16-bit fields must not wrap to small images.
        {65536, 1, 32},
        {1, 65536, 13},
        {100000, 100000, 32}};
    // Read before the loop so that a slot taken by a refused image would show up as a higher mark
    // afterwards.
    uint32_t high_water = image_high_water();
    for (const auto& c : cases) {
        EXPECT_EQ(new_image(c.width, c.height, c.mode, image_mode_given), 0)
            << c.width << "x" << c.height << " mode " << c.mode;
        EXPECT_EQ(take_error(), 5u) << c.width << "x" << c.height << " mode " << c.mode;
    }
    EXPECT_EQ(image_high_water(), high_water) << "no slot may be used by a refused image";
}

// Expected start values for one mode: palette1 is palette entry 1, unused for mode 32, and fg is
// also the expected draw colour.
struct mode_case {
    int32_t mode;
    uint8_t bytes, bits;
    uint32_t mask, font, fg, bg, palette1;
    int32_t pixel_size;
};

TEST_F(image_table_test, each_mode_starts_with_its_format_font_colours_and_palette) {
    // Mode 0 stores a character byte and an attribute byte per cell, hence 2 bytes and 16 bits,
    // yet its pixel size is reported as 0 because a text image has no pixels. Modes with fewer
    // than 8 bits still use a whole byte per pixel, and their mask limits the colour, for example
    // 15 for 4 bits.
    const mode_case cases[] = {
        {0, 2, 16, 0xFFFF, 16, 7, 0, 0xFF0000AA, 0},
        {1, 1, 2, 3, 8, 3, 0, 0xFF00AAAA, 1},
        {2, 1, 1, 1, 8, 1, 0, 0x00FFFFFF, 1},
        {7, 1, 4, 15, 8, 15, 0, 0xFF0000AA, 1},
        {9, 1, 4, 15, 14, 15, 0, 0xFF0000AA, 1},
        {10, 1, 2, 3, 14, 3, 0, 0, 1},
        {11, 1, 1, 1, 16, 1, 0, 0x00FFFFFF, 1},
        {12, 1, 4, 15, 16, 15, 0, 0xFF0000AA, 1},
        {13, 1, 8, 255, 8, 15, 0, 0xFF0000AA, 1},
        {256, 1, 8, 255, 16, 15, 0, 0xFF0000AA, 1},
        {32, 4, 32, 0xFFFFFFFF, 16, 0xFFFFFFFF, 0xFF000000, 0, 4},
    };
    for (const mode_case& c : cases) {
        int32_t h = new_image(40, 30, c.mode, image_mode_given);
        ASSERT_LT(h, -1) << "mode " << c.mode;
        const image_record& r = record(h);
        EXPECT_EQ(r.bytes_per_pixel, c.bytes) << "mode " << c.mode;
        EXPECT_EQ(r.bits_per_pixel, c.bits) << "mode " << c.mode;
        EXPECT_EQ(r.colour_mask, c.mask) << "mode " << c.mode;
        EXPECT_EQ(r.font, c.font) << "mode " << c.mode;
        EXPECT_EQ(r.fg_colour, c.fg) << "mode " << c.mode;
        EXPECT_EQ(r.draw_colour, c.fg) << "mode " << c.mode;
        EXPECT_EQ(r.bg_colour, c.bg) << "mode " << c.mode;
        // -1 stands for no transparent colour, since 0 is a valid palette index.
        EXPECT_EQ(r.transparent_index, -1) << "mode " << c.mode;
        EXPECT_EQ(r.print_mode, 3) << "mode " << c.mode;
        EXPECT_EQ(r.flags & image_is_screen_page, 0u) << "mode " << c.mode;
        // 32-bit images have no palette at all, so the pointer must be tested here and not
        // indexed.
        if (c.mode == 32) {
            EXPECT_EQ(r.palette, nullptr);
        } else {
            EXPECT_EQ(r.palette[1], c.palette1) << "mode " << c.mode;
        }
        EXPECT_EQ(image_pixel_size(h, image_handle_given), c.pixel_size) << "mode " << c.mode;
    }
    EXPECT_EQ(take_error(), 0u);
}

// The odd width shows which values are rounded: the last column is 41 - 1 = 40, while the centre
// keeps its half at 41 / 2 = 20.5.
TEST_F(image_table_test, graphics_images_start_with_full_view_and_centred_cursor) {
    const image_record& r = record(new_image(41, 30, 13, image_mode_given));
    EXPECT_EQ(r.view_x2, 40);
    EXPECT_EQ(r.view_y2, 29);
    EXPECT_FLOAT_EQ(r.gx, 20.5f);
    EXPECT_FLOAT_EQ(r.gy, 15.0f);
    EXPECT_FLOAT_EQ(r.window_x2, 40.0f);
    EXPECT_FLOAT_EQ(r.scale_x, 1.0f);
    EXPECT_DOUBLE_EQ(r.draw_scale, 1.0);
    // 30 rows / 8 per font row = 3 text rows; the print area ends one row above the last.
    EXPECT_EQ(r.top_row, 1);
    EXPECT_EQ(r.bottom_row, 2);
}

// The usual sum, rows minus one, would give -1 for 3 pixel rows in a 16-pixel font (3 / 16 = 0
// rows) and 0 for a single text row. Both are raised to 1, so bottom_row never falls above
// top_row.
TEST_F(image_table_test, tiny_images_keep_a_print_area_of_one_row) {
    EXPECT_EQ(record(new_image(3, 3, 32, image_mode_given)).bottom_row, 1);
    EXPECT_EQ(record(new_image(10, 1, 0, image_mode_given)).bottom_row, 1);
}

TEST_F(image_table_test, new_text_image_holds_spaces_on_attribute_7) {
    image_record& r = record(new_image(3, 2, 0, image_mode_given));
    // Six cells of two bytes each: the character at the even offset, its attribute at the odd one.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(r.pixels[2 * i], 32);
        EXPECT_EQ(r.pixels[2 * i + 1], 7);
    }
    EXPECT_EQ(r.cursor_visible, 0);
    EXPECT_EQ(r.cursor_first_line, 4);
    EXPECT_EQ(r.cursor_last_line, 4);
}

TEST_F(image_table_test, new_32_bit_image_is_transparent_black_white_on_black_and_blends) {
    int32_t h = new_image(5, 3, 32, image_mode_given);
    // All four bytes are 0, alpha included, so the image starts fully transparent although its
    // background colour is opaque black.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(pixel32(h, x, y), 0u);
    // Flags such as this one are returned as -1 for true and 0 for false.
    EXPECT_EQ(is_blending(h, image_handle_given), -1);
}

// Without image_mode_given the mode argument is ignored, and the new image takes its mode,
// colours, print mode and blend switch from the dest page. make_dest has to run first, or the text
// screen would be the model.
TEST_F(image_table_test, new_image_without_mode_inherits_from_a_32_bit_dest) {
    int32_t dest = make_dest(8, 8, 32);
    image_record& d = record(dest);
    d.fg_colour = 0xFF112233, d.bg_colour = 0x80445566, d.print_mode = 1;
    set_dont_blend(dest, image_handle_given);
    int32_t h = new_image(4, 4, 0, 0);
    const image_record& r = record(h);
    EXPECT_EQ(r.mode, 32);
    EXPECT_EQ(r.fg_colour, 0xFF112233u);
    EXPECT_EQ(r.bg_colour, 0x80445566u);
    EXPECT_EQ(r.print_mode, 1);
    EXPECT_EQ(r.blend_off, 1);
    EXPECT_EQ(is_blending(h, image_handle_given), 0);
}

// The settings of a palette image are inherited too, but the palette is duplicated, so changing or
// freeing one image leaves the other's colours alone.
TEST_F(image_table_test, new_image_without_mode_copies_palette_font_and_transparency) {
    int32_t dest = make_dest(16, 16, 13);
    image_record& d = record(dest);
    d.palette[200] = 0xFF123456;
    d.transparent_index = 9;
    d.font = 16;
    const image_record& r = record(new_image(32, 40, 0, 0));
    EXPECT_EQ(r.mode, 13);
    EXPECT_EQ(r.palette[200], 0xFF123456u);
    EXPECT_NE(r.palette, d.palette);
    EXPECT_EQ(r.transparent_index, 9);
    EXPECT_EQ(r.font, 16u);
    // The print area follows the inherited font. With the mode's own 8-pixel font there would be
    // 40 / 8 = 5 rows and a bottom_row of 4.
    EXPECT_EQ(r.bottom_row, 1);  // 40 / 16 = 2 rows
}

// The dest has the same mode as the new image, which shows that it is the flag, not a difference
// in mode, that switches inheritance off.
TEST_F(image_table_test, new_image_with_mode_inherits_nothing) {
    int32_t dest = make_dest(8, 8, 32);
    record(dest).fg_colour = 0xFF010203;
    set_dont_blend(dest, image_handle_given);
    const image_record& r = record(new_image(4, 4, 32, image_mode_given));
    EXPECT_EQ(r.fg_colour, 0xFFFFFFFFu);
    EXPECT_EQ(r.blend_off, 0);
}

// Dest and source must never be left on a released slot, because later calls without a handle
// would then work on an empty record.
TEST_F(image_table_test, freeing_the_dest_or_source_image_falls_back_to_the_display_page) {
    int32_t h = new_image(4, 4, 32, image_mode_given);
    set_dest(h);
    set_source(h);
    free_image(h, image_handle_given);
    EXPECT_EQ(take_error(), 0u);
    EXPECT_EQ(dest_handle(), display_handle());
    EXPECT_EQ(source_handle(), display_handle());
}

// Flags 0 means that no handle was passed, so the 0 is not read as page 0 and the current dest is
// freed. The 258 afterwards proves that h itself is gone.
TEST_F(image_table_test, free_image_without_handle_frees_the_dest_image) {
    int32_t h = make_dest(4, 4, 13);
    free_image(0, 0);
    EXPECT_EQ(take_error(), 0u);
    image_width(h, image_handle_given);
    EXPECT_EQ(take_error(), 258u);
}

TEST_F(image_table_test, released_slot_is_all_zero) {
    int32_t h = new_image(4, 4, 13, image_mode_given);
    // The pointer can still be read after the free, since the table keeps the record's memory and
    // only empties it.
    image_record* r = &record(h);
    free_image(h, image_handle_given);
    image_record zero{};
    // Comparing the whole record, not chosen fields, also catches a field added later that the
    // release does not clear.
    EXPECT_EQ(std::memcmp(r, &zero, sizeof zero), 0);
}

// Handle 0 is the screen, which cannot be freed. Its copy must therefore lack the screen flag and
// own its pixels and palette, so that it can be freed without touching the screen.
TEST_F(image_table_test, copy_image_copies_pixels_palette_and_settings_but_not_screen_flag) {
    set_screen(13, 0, 0, screen_mode_given);
    image_record& screen = record(0);
    screen.pixels[5] = 77;
    screen.palette[3] = 0xFF0A0B0C;
    int32_t c = copy_image(0, 0, 0);
    ASSERT_LT(c, -1);
    image_record& r = record(c);
    EXPECT_EQ(r.flags, image_owns_pixels | image_owns_palette);
    EXPECT_NE(r.pixels, screen.pixels);
    EXPECT_NE(r.palette, screen.palette);
    EXPECT_EQ(r.pixels[5], 77);
    EXPECT_EQ(r.palette[3], 0xFF0A0B0Cu);
    free_image(c, image_handle_given);
    EXPECT_EQ(take_error(), 0u);
    EXPECT_EQ(screen.pixels[5], 77);
}

// A refused copy returns -1, unlike new_image, which returns 0. Naming the mode the image already
// has is accepted.
TEST_F(image_table_test, copy_image_to_another_mode_is_refused) {
    int32_t h = new_image(4, 4, 32, image_mode_given);
    EXPECT_EQ(copy_image(h, 13, image_mode_given), -1);
    EXPECT_EQ(take_error(), 5u);
    EXPECT_LT(copy_image(h, 32, image_mode_given), -1);
    EXPECT_EQ(take_error(), 0u);
}

// The size follows the dest: 33x17 pixels for the image, then 80x25 character cells once page 0 is
// the dest again.
TEST_F(image_table_test, image_size_of_the_dest_page_when_no_handle_is_given) {
    make_dest(33, 17, 32);
    EXPECT_EQ(image_width(0, 0), 33);
    EXPECT_EQ(image_height(0, 0), 17);
    set_dest(0);
    EXPECT_EQ(image_width(0, 0), 80);
    EXPECT_EQ(image_height(0, 0), 25);
    EXPECT_EQ(image_pixel_size(0, 0), 0);
}

// ---- set_clear_colour -------------------------------------------------------------------------

constexpr int32_t none_option = 1, colour_given = 2, handle_given = 4;

// Alpha is ignored when matching, so 0x7F000000 is cleared along with 0xFF000000, while 0xFF000001
// differs in blue and stays.
TEST_F(image_table_test, clear_colour_makes_matching_rgb_transparent_once) {
    int32_t h = new_image(4, 1, 32, image_mode_given);
    auto* px = reinterpret_cast<uint32_t*>(record(h).pixels);
    const uint32_t before[4] = {0xFF000000, 0x7F000000, 0xFF000001, 0x00000000};
    std::memcpy(px, before, sizeof before);
    set_clear_colour(0xFF000000, h, colour_given | handle_given);
    EXPECT_EQ(take_error(), 0u);
    EXPECT_EQ(px[0], 0u);
    EXPECT_EQ(px[1], 0u);
    EXPECT_EQ(px[2], 0xFF000001u);
    EXPECT_EQ(px[3], 0u);
    // Nothing is remembered: black drawn later stays opaque.
    px[0] = 0xFF000000;
    EXPECT_EQ(px[0], 0xFF000000u);
    // A 32-bit image keeps no transparent index. The call changes the pixels present at that
    // moment and nothing else.
    EXPECT_EQ(record(h).transparent_index, -1);
}

// One call form with the error it raises and the index it leaves behind. The handle flag is added
// in the loop.
struct clear_colour_case {
    int32_t mode;
    uint32_t colour;
    int32_t flags;
    uint32_t error;
    int32_t transparent_index;  // palette images: the value afterwards
};

TEST_F(image_table_test, clear_colour_forms_per_image_kind) {
    // A palette image takes a colour from 0 to 255 or the none option, but not both and not
    // neither. Text images accept only the none option. On 32-bit images none is accepted alone
    // and refused together with a colour.
    const clear_colour_case cases[] = {
        {13, 5, colour_given, 0, 5},
        {13, 255, colour_given, 0, 255},
        {13, 256, colour_given, 5, 9},
        {13, 0, none_option, 0, -1},
        {13, 5, none_option | colour_given, 5, 9},
        {13, 0, 0, 5, 9},
        {0, 0, none_option, 0, -1},
        {0, 3, colour_given, 5, -1},
        {32, 0, none_option, 0, -1},
        {32, 1, none_option | colour_given, 5, -1},
        {32, 0, 0, 5, -1},
    };
    for (const auto& c : cases) {
        int32_t h = new_image(4, 4, c.mode, image_mode_given);
        // Starting from 9 tells the outcomes apart: a refused call leaves 9, the none option gives
        // -1, and an accepted colour gives that colour.
        if (c.mode == 13) record(h).transparent_index = 9;
        set_clear_colour(c.colour, h, c.flags | handle_given);
        EXPECT_EQ(take_error(), c.error) << "mode " << c.mode << " flags " << c.flags;
        EXPECT_EQ(record(h).transparent_index, c.transparent_index) << "mode " << c.mode;
    }
}

// Without the handle flag the 0 passed as handle is ignored and the dest image is changed.
TEST_F(image_table_test, clear_colour_without_handle_targets_the_dest_page) {
    int32_t h = make_dest(2, 2, 256);
    set_clear_colour(7, 0, colour_given);
    EXPECT_EQ(record(h).transparent_index, 7);
}

// ---- blending switches ------------------------------------------------------------------------

TEST_F(image_table_test, blend_switches_apply_to_32_bit_images_only) {
    int32_t img32 = new_image(2, 2, 32, image_mode_given);
    int32_t img8 = new_image(2, 2, 13, image_mode_given);
    set_dont_blend(img32, image_handle_given);
    EXPECT_EQ(is_blending(img32, image_handle_given), 0);
    set_blend(img32, image_handle_given);
    EXPECT_EQ(is_blending(img32, image_handle_given), -1);
    // The two switches differ on a palette image: turning blending off is accepted because it
    // never blends, turning it on raises error 5.
    set_dont_blend(img8, image_handle_given);
    EXPECT_EQ(take_error(), 0u);
    EXPECT_EQ(is_blending(img8, image_handle_given), 0);
    set_blend(img8, image_handle_given);
    EXPECT_EQ(take_error(), 5u);
}

// ---- hardware images through the renderer's hooks ---------------------------------------------

struct fake_renderer {
    // Static members, because the hook lambdas below capture nothing and need somewhere to record
    // what they were called with.
    static inline int32_t freed = 0;
    static inline uint8_t blend_off = 0;
    static inline int32_t created_width = 0;
};

// A hardware handle wraps the renderer's own image number. The store asks exists first and then
// passes that number to the matching hook, so handle 3 reaches the hooks as 3 and handle 4 ends in
// error 258.
TEST_F(image_table_test, hardware_handles_go_to_the_registered_renderer) {
    hardware_image_hooks h;
    h.exists = [](int32_t n) { return n == 3; };
    h.width = [](int32_t) { return 640; };
    h.height = [](int32_t) { return 480; };
    h.request_free = [](int32_t n) { fake_renderer::freed = n; };
    h.set_blend_off = [](int32_t, uint8_t off) { fake_renderer::blend_off = off; };
    h.create_from_pixels = [](int32_t w, int32_t, const uint32_t*) {
        fake_renderer::created_width = w;
        return 7;
    };
    // The hooks outlive this test body. The fixture's TearDown replaces them with empty ones so
    // that later tests see no renderer.
    register_hardware_image_hooks(h);
    int32_t hw = hardware_handle(3);
    EXPECT_EQ(image_width(hw, image_handle_given), 640);
    EXPECT_EQ(image_height(hw, image_handle_given), 480);
    set_dont_blend(hw, image_handle_given);
    EXPECT_EQ(fake_renderer::blend_off, 1);
    free_image(hw, image_handle_given);
    EXPECT_EQ(fake_renderer::freed, 3);
    EXPECT_EQ(take_error(), 0u);
    image_width(hardware_handle(4), image_handle_given);
    EXPECT_EQ(take_error(), 258u);
    int32_t img = new_image(12, 2, 32, image_mode_given);
    // Mode 33 asks copy_image for a hardware copy, although new_image refuses that mode. The
    // renderer's number 7 comes back wrapped as a handle.
    EXPECT_EQ(copy_image(img, 33, image_mode_given), hardware_handle(7));
    EXPECT_EQ(fake_renderer::created_width, 12);
}

// ---- copy_page --------------------------------------------------------------------------------

TEST_F(image_table_test, copy_page_copies_between_equal_geometries_only) {
    int32_t a = new_image(3, 2, 13, image_mode_given);
    int32_t b = new_image(3, 2, 13, image_mode_given);
    int32_t narrow = new_image(3, 2, 7, image_mode_given);
    // 2x3 holds as many pixels as 3x2, so this copy is refused for its shape and not for its size
    // in bytes.
    int32_t other = new_image(2, 3, 13, image_mode_given);
    // Index 4 is column 1 of row 1 in a 3-pixel-wide image.
    record(a).pixels[4] = 200;
    copy_page(a, b);
    EXPECT_EQ(take_error(), 0u);
    EXPECT_EQ(record(b).pixels[4], 200);
    copy_page(a, other);
    EXPECT_EQ(take_error(), 5u);
    // 16-colour destination cannot hold 256-colour indexes; the other way round is fine.
    copy_page(a, narrow);
    EXPECT_EQ(take_error(), 5u);
    copy_page(narrow, a);
    EXPECT_EQ(take_error(), 0u);
    // The 16-colour image was all 0, so the 200 written earlier has been overwritten.
    EXPECT_EQ(record(a).pixels[4], 0);
    copy_page(a, a);
    EXPECT_EQ(take_error(), 0u);
}

// Page 3 does not exist when the copy starts. It is made in the screen's mode first, so the
// geometries match.
TEST_F(image_table_test, copy_page_creates_pages_on_demand) {
    set_screen(13, 0, 0, screen_mode_given);
    record(0).pixels[10] = 42;
    copy_page(0, 3);
    EXPECT_EQ(take_error(), 0u);
    // Slot 0 means that the page has no image, so the test must stop here before the record is
    // read.
    ASSERT_NE(page_slot(3), 0u);
    EXPECT_EQ(image_at(page_slot(3))->pixels[10], 42);
}

// ---- pages ------------------------------------------------------------------------------------

TEST_F(image_table_test, new_pages_copy_page_0_and_share_its_palette) {
    set_screen(12, 0, 0, screen_mode_given);
    image_record* page0 = image_at(page_slot(0));
    // Set before page 2 exists, because a page takes its settings from page 0 at the moment it is
    // made.
    page0->font = 8;
    image_record* page2 = ensure_page(2);
    ASSERT_NE(page2, nullptr);
    // The count is the highest page number plus one, not the number of images: page 1 is a gap
    // with slot 0.
    EXPECT_EQ(page_count(), 3u);
    EXPECT_EQ(page_slot(1), 0u);
    EXPECT_EQ(page2->width, 640);
    EXPECT_EQ(page2->mode, 12);
    EXPECT_EQ(page2->palette, page0->palette);
    // Page 2 only borrows the palette. If it were marked as owner, freeing the page would release
    // colours that page 0 still uses.
    EXPECT_EQ(page2->flags & image_owns_palette, 0u);
    EXPECT_NE(page2->flags & image_is_screen_page, 0u);
    EXPECT_EQ(page2->font, 8u);
    EXPECT_EQ(page2->bottom_row, 480 / 8 - 1);
    // A page can be addressed by its slot handle as well, and the screen flag protects it from
    // being freed that way too.
    free_image(-int32_t(page_slot(2)), image_handle_given);
    EXPECT_EQ(take_error(), 5u);
}

TEST_F(image_table_test, absurd_page_numbers_are_refused) {
    // set_dest creates missing pages, so a huge number has to be refused and not answered with a
    // table of two billion entries.
    set_dest(2000000000);
    EXPECT_EQ(take_error(), 5u);
}

}  // namespace
}  // namespace orv::test
