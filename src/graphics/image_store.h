// The image store: image records in slot tables, image handles, screen pages and screen modes,
// the default palettes and built-in fonts, and the operations that create, select, copy and free
// images. Program thread only; the frame thread reads the display page (see display_record).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace orv {

// ---- Colours ----------------------------------------------------------------------------------
// A 32-bit colour is 0xAARRGGBB; in memory the bytes of a pixel are blue, green, red, alpha.
inline constexpr uint32_t alpha_of(uint32_t c) {
    return c >> 24;
}

// ---- The image record -------------------------------------------------------------------------
// Flags of image_record::flags.
inline constexpr uint32_t image_owns_palette = 1;
inline constexpr uint32_t image_is_screen_page = 2;
inline constexpr uint32_t image_owns_pixels = 4;

// Value of image_record::text_state while a line break is deferred (text ended in the last
// column): the next output starts on the next row.
inline constexpr uint8_t text_state_deferred_break = 2;

// One per image or screen page; all zero in a free slot. Plain data: copied and zeroed whole.
struct image_record {
    void* mem_block;  // memory-block bookkeeping; released with the slot
    int64_t mem_block_id;
    uint8_t valid;            // 1 while the slot holds an image
    uint8_t text;             // 1 for a text page (cells of character and attribute)
    uint8_t console;          // 1 for the image standing for the terminal console
    uint16_t width;           // pixels, or columns of a text page
    uint16_t height;          // pixels, or rows of a text page
    uint8_t bytes_per_pixel;  // 1 palette, 2 text cells, 4 for 32-bit
    uint8_t bits_per_pixel;   // 1, 2, 4, 8, 16 (text) or 32
    uint32_t colour_mask;     // (1 << bits) - 1; all ones for 32-bit
    uint16_t mode;            // 0..13, 256 or 32
    uint32_t fg_colour;
    uint32_t bg_colour;
    uint32_t draw_colour;
    uint32_t font;    // built-in fonts 8, 9, 14, 15, 16, 17
    int16_t top_row;  // print area, 1-based, inclusive
    int16_t bottom_row;
    int16_t cursor_x;  // text cursor column and row, 1-based
    int16_t cursor_y;
    uint8_t cursor_visible;  // text-page cursor shape
    uint8_t cursor_first_line;
    uint8_t cursor_last_line;
    uint8_t* pixels;            // rows top to bottom, width * height * bytes_per_pixel bytes
    uint32_t flags;             // image_owns_palette | image_is_screen_page | image_owns_pixels
    uint32_t* palette;          // 256 entries for palette and text images, null for 32-bit
    int32_t transparent_index;  // palette index skipped by the blit; -1 none
    uint8_t blend_off;          // 32-bit images: 1 = no alpha blending to or from this image
    uint8_t text_state;         // 0, or text_state_deferred_break
    uint8_t print_mode;         // 1 set pixels only, 2 unset pixels only, 3 whole cell
    // Graphics state block (view_x1 .. draw_scale): copied between screen pages by set_screen.
    int32_t view_x1, view_y1, view_x2, view_y2;  // clip rectangle, inclusive
    int32_t origin_x, origin_y;
    float gx, gy;        // graphics cursor
    uint8_t coord_mode;  // 0 absolute, 1 view origin, 2 window-scaled
    float scale_x, scale_y;
    float offset_x, offset_y;
    float window_x1, window_y1, window_x2, window_y2;
    double draw_angle, draw_scale;
};

// ---- Handles ----------------------------------------------------------------------------------
// n >= 0: screen page n; hardware_handle_min..hardware_handle_max: hardware image
// (handle + hardware_handle_base); other negative h: the image in slot -h. -1 means failure.
inline constexpr int32_t hardware_handle_base = 16777216;
inline constexpr int32_t hardware_handle_min = -16777216;
inline constexpr int32_t hardware_handle_max = -8388609;
inline constexpr bool is_hardware_handle(int32_t h) {
    return h >= hardware_handle_min && h <= hardware_handle_max;
}
inline constexpr int32_t hardware_number(int32_t h) {
    return h + hardware_handle_base;
}
inline constexpr int32_t hardware_handle(int32_t number) {
    return number - hardware_handle_base;
}

// ---- Image modes and given bits ---------------------------------------------------------------
// Modes of new_image, copy_image, load_image and set_screen beside the screen modes 0-13.
inline constexpr int32_t image_mode_32bit = 32;
inline constexpr int32_t image_mode_hardware = 33;  // copy_image and load_image only
inline constexpr int32_t image_mode_palette = 256;

// Given bits name the optional arguments that were passed (an argument not given is 0).
// new_image, copy_image: the mode.
inline constexpr int32_t image_mode_given = 1;
// free_image, image_width, image_height, image_pixel_size, set_blend, set_dont_blend, is_blending
// and resolve_image_or_dest: the image handle (else the dest page).
inline constexpr int32_t image_handle_given = 1;
// set_clear_colour: flags.
inline constexpr int32_t clear_colour_none = 1;  // no transparent colour
inline constexpr int32_t clear_colour_value_given = 2;
inline constexpr int32_t clear_colour_handle_given = 4;
// set_screen: given bits.
inline constexpr int32_t screen_mode_given = 1;  // a mode or a negative image handle
inline constexpr int32_t screen_active_page_given = 4;
inline constexpr int32_t screen_visual_page_given = 8;

// ---- Hardware image hooks ---------------------------------------------------------------------
// The renderer keeps hardware images; it registers these at start-up (before the program thread
// starts). Each takes the hardware image number (handle + hardware_handle_base). A missing hook
// makes every hardware handle error 258.
struct hardware_image_hooks {
    bool (*exists)(int32_t number) = nullptr;
    int32_t (*width)(int32_t number) = nullptr;
    int32_t (*height)(int32_t number) = nullptr;
    void (*request_free)(int32_t number) = nullptr;  // queued for the renderer
    uint8_t (*blend_off)(int32_t number) = nullptr;
    void (*set_blend_off)(int32_t number, uint8_t off) = nullptr;
    // A new hardware image from a copy of 32-bit pixels; returns its number, 0 on failure.
    int32_t (*create_from_pixels)(int32_t width, int32_t height, const uint32_t* pixels) = nullptr;
};
void register_hardware_image_hooks(const hardware_image_hooks& hooks);
const hardware_image_hooks& hardware_hooks();
// True when the hooks are registered and the handle names a live hardware image.
bool hardware_image_exists(int32_t handle);

// ---- Start-up ---------------------------------------------------------------------------------
// Allocates the image table, free-slot stack and page table, reserves slots 0 and 1, builds the
// palettes and glyph tables. Called by main before any other thread starts; start-up then calls
// set_screen(0, 0, 0, screen_mode_given). Calling it again frees every image and starts over
// (tests).
void image_store_init();

// ---- Tables and resolution (internal operations) ----------------------------------------------
inline constexpr uint32_t image_table_step = 4096;
uint32_t allocate_image_slot();  // 0 when the table cannot grow (error 502 raised)
void release_image_slot(uint32_t slot);
uint32_t image_high_water();  // slots ever handed out
// The record of a slot below the high-water count (null for the reserved slots 0 and 1 and
// beyond). Records never move (the table grows in blocks): pointers stay valid until release.
image_record* image_at(uint32_t slot);
uint32_t slot_of(const image_record* r);  // 0 when r is not in the table

// Page n's record, created on demand (null only when creation failed).
image_record* ensure_page(int32_t n);
uint32_t page_slot(int32_t n);  // 0 when page n does not exist
uint32_t page_count();          // entries of the page table

// The valid record of a software image handle (negative and not a hardware handle), or null.
// Raises nothing and makes no page.
image_record* software_image(int32_t handle);
// Resolves a software image handle: pages via ensure_page; a bad negative handle (also a
// hardware handle) raises error 258 and returns null.
image_record* resolve_image(int32_t handle);
// The same without waiting for rows still being decoded: for operations that read only the size
// and format, or wait for the rows they read themselves.
image_record* resolve_image_unfinished(int32_t handle);
// Same, but with the handle optional: not passed means the dest page.
image_record* resolve_image_or_dest(int32_t handle, int32_t passed);
image_record* resolve_image_or_dest_unfinished(int32_t handle, int32_t passed);

// ---- Current pages ----------------------------------------------------------------------------
image_record* dest_page();
image_record* source_page();
image_record* display_page();  // program thread
uint32_t dest_slot();
uint32_t source_slot();
uint32_t display_slot();
int32_t active_page();
// The display page as the frame thread sees it. Written by the program thread (release) while
// the producer is paused or the set of pages is unchanged; read by the frame producer (acquire).
extern std::atomic<image_record*> display_record;

// ---- Creation ---------------------------------------------------------------------------------
// Slot of a new image of the mode (0, 1, 2, 7-13, 32, 256), 0 on failure (no error for bad
// sizes or modes; sizes beyond 16 bits are not representable and also return 0).
uint32_t create_image(int32_t width, int32_t height, int32_t mode);
// The same record over a buffer it does not own (width * height * bytes_per_pixel bytes).
uint32_t wrap_image_buffer(uint8_t* buffer, int32_t width, int32_t height, int32_t mode);
// The same record taking over a malloc'ed buffer, freed with the image. On failure (0) the
// buffer stays with the caller.
uint32_t adopt_image_buffer(uint8_t* buffer, int32_t width, int32_t height, int32_t mode);
bool is_image_mode(int32_t mode);   // 0, 1, 2, 7-13, 32, 256
bool is_screen_mode(int32_t mode);  // 0, 1, 2, 7-13

// ---- Images still being decoded -------------------------------------------------------------
// The rows of an image that a decoding thread is still writing, top to bottom. The record belongs
// to the decoder's side and outlives the image; the image store reads it while it is attached.
inline constexpr uint32_t rows_ended = UINT32_MAX;
struct pending_rows {
    // Rows from the top that are in place, and rows_ended once the decoding thread no longer
    // touches the image's pixels (every row written, or fewer after a cancel): written by the
    // decoding thread (release, then a notify) after it wrote them, read by the program thread
    // (acquire) before it reads, writes or frees them.
    std::atomic<uint32_t> ready{0};
    // 1 when the rows are no longer wanted (the image is freed): written by the program thread,
    // read by the decoding thread (relaxed) between bands of rows.
    std::atomic<uint32_t> cancel{0};
};
// Program thread: the image in `slot` gets its rows from `rows` until the decode has ended. One
// such image at a time: an earlier one is waited for first.
void attach_pending_rows(uint32_t slot, pending_rows& rows);
// Program thread: returns once rows 0 .. end - 1 of the image are in place (at once for an image
// whose decode has ended). Operations that read only some rows of a picture call this.
void wait_for_rows(const image_record& r, uint32_t end);
// Program thread: returns once the image's decode has ended. Every operation that reads or
// writes an image's pixels passes here (resolve_image does it).
void wait_for_all_rows(const image_record& r);
// Program thread: the decode of the image is cancelled and waited for (free_image).
void cancel_pending_rows(const image_record& r);
// Program thread: the slot whose rows are still coming, 0 when none (read by the decoder side to
// know whether its record is still in use).
uint32_t pending_rows_slot();
// Waits until the decoding thread has stored `ended` (any thread but the decoding one).
void wait_rows_ended(const pending_rows& rows);
// Same, but asks the decode to stop first.
void cancel_rows(pending_rows& rows);

// ---- Runtime operations -----------------------------------------------------------------------
int32_t new_image(int32_t width, int32_t height, int32_t mode, int32_t passed);
void free_image(int32_t handle, int32_t passed);
void set_dest(int32_t handle);
void set_source(int32_t handle);
int32_t dest_handle();
int32_t source_handle();
int32_t display_handle();
int32_t image_width(int32_t handle, int32_t passed);
int32_t image_height(int32_t handle, int32_t passed);
int32_t image_pixel_size(int32_t handle, int32_t passed);
int32_t copy_image(int32_t handle, int32_t mode, int32_t passed);
void set_clear_colour(uint32_t colour, int32_t handle, int32_t flags);
void set_blend(int32_t handle, int32_t passed);
void set_dont_blend(int32_t handle, int32_t passed);
int32_t is_blending(int32_t handle, int32_t passed);
void set_screen(int32_t mode, int32_t active_page, int32_t visual_page, int32_t passed);
void copy_page(int32_t from, int32_t to);

// ---- Palettes and fonts -----------------------------------------------------------------------
const uint32_t* vga_palette_256();  // the standard 256-colour default palette
const uint32_t* ega_palette_64();   // the 64-colour palette
// Fills a 256-entry palette with the default of a mode.
void fill_default_palette(uint32_t* palette, int32_t mode);

// Built-in fonts: 8, 14, 16 are 8 pixels wide; 9, 15, 17 are the same glyphs at double width.
// Any other font number has the cell of font 16 (8 x 16). Any thread (the frame producer too).
bool is_builtin_font(uint32_t font);
int32_t font_width(uint32_t font);
int32_t font_height(uint32_t font);
// One byte per pixel, 8 per row, non-zero = ink: 256 glyphs of 64 (8x8) and 128 (8x16) bytes.
const uint8_t* glyphs_8x8();
const uint8_t* glyphs_8x16();
// Glyph rows of a character in a built-in font (8-pixel rows; the 14-pixel font skips row 0).
const uint8_t* glyph_rows(uint32_t font, uint8_t ch);

// Rows and columns of the text layout (cells of a text page, font cells of a graphics image).
int32_t text_rows(const image_record& r);
int32_t text_columns(const image_record& r);
// Gives the image a font: recomputes the print area and puts the cursor at (1, 1).
void select_font(image_record& r, uint32_t font);

}  // namespace orv
