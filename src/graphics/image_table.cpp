// The image table (records in blocks of 4096 slots), the free-slot stack, the page table, the
// current pages and handle resolution. Program thread only, except display_record, which the
// frame thread reads.
#include <cstdlib>
#include <cstring>

#include "core/control_words.h"
#include "core/errors.h"
#include "graphics/image_store.h"
#include "graphics/image_store_internal.h"

namespace orv {

std::atomic<image_record*> display_record{nullptr};
bool page0_is_program_image = false;

namespace {

// Records live in blocks that never move, so the display page the frame thread reads stays put
// while a new image makes the table grow.
image_record** blocks = nullptr;
// The table has room for block_count * 4096 slots. high_water is the lowest slot number not yet
// handed out. Slots 0 and 1 aside, a slot below it is either in use or on the free stack.
uint32_t block_count = 0;
uint32_t high_water = 0;

int32_t* free_slots = nullptr;  // the free_slot_stack
uint32_t free_capacity = 0;
// Index of the top entry, not a count: -1 means the stack is empty.
int32_t free_top = -1;

// Entry n holds the slot of page n, and 0 marks a page that has not been created.
uint32_t* page_table = nullptr;
uint32_t page_entries = 0;
// Page numbers beyond this are refused: the table is indexed by page, so an absurd number
// would otherwise allocate gigabytes.
constexpr int32_t max_page_number = 1 << 20;

uint32_t display_slot_ = 0, dest_slot_ = 0, source_slot_ = 0;
int32_t active_page_ = 0;

hardware_image_hooks hooks;

// No bounds check: the slot must lie in an allocated block. Slot 5000 is entry 904 of block 1.
// Unlike image_at, this also reaches the reserved slots.
image_record* record_at(uint32_t slot) {
    return &blocks[slot / image_table_step][slot % image_table_step];
}

// Only the array of block pointers may move here, not the records. block_count rises once the new
// block exists, so after a failed calloc the next attempt fills the same entry again. calloc
// supplies the all-zero records that mark free slots.
bool grow_image_table() {
    auto* grown = static_cast<image_record**>(realloc(blocks, (block_count + 1) * sizeof(void*)));
    if (!grown) return false;
    blocks = grown;
    blocks[block_count] =
        static_cast<image_record*>(calloc(image_table_step, sizeof(image_record)));
    if (!blocks[block_count]) return false;
    ++block_count;
    return true;
}

bool grow_free_stack() {
    uint32_t capacity = free_capacity + image_table_step;
    auto* grown = static_cast<int32_t*>(realloc(free_slots, capacity * sizeof(int32_t)));
    if (!grown) return false;
    free_slots = grown;
    free_capacity = capacity;
    return true;
}

}  // namespace

// The slot released last is reused first, and high_water advances only when the stack is empty.
// Either way the record is all zero apart from valid, because new blocks are zeroed and release
// clears the record.
uint32_t allocate_image_slot() {
    uint32_t slot;
    if (free_top >= 0) {
        slot = uint32_t(free_slots[free_top--]);
    } else {
        // With one block, high_water 4096 means the table is full; the next slot, 4096, becomes
        // entry 0 of block 1.
        if (high_water == block_count * image_table_step && !grow_image_table()) {
            signal_error(error_image_table_exhausted);
            return 0;
        }
        slot = high_water++;
    }
    record_at(slot)->valid = 1;
    return slot;
}

// Clears the record but frees neither pixels nor palette, so free_image_buffers has to run first
// or those pointers are lost. A reserved or already free slot is ignored, which keeps a slot from
// being pushed twice.
void release_image_slot(uint32_t slot) {
    image_record* r = image_at(slot);
    if (!r || !r->valid) return;
    // Room on the stack is secured before the record is cleared, so on failure the slot stays
    // valid. With a capacity of 4096 the stack grows at free_top 4094, while one place is still
    // left.
    if (free_top + 2 >= int32_t(free_capacity) && !grow_free_stack()) {
        signal_error(error_image_free_stack_exhausted);
        return;
    }
    // The memory-block feature keeps nothing in this build; its words are cleared with the record.
    std::memset(r, 0, sizeof(image_record));
    free_slots[++free_top] = int32_t(slot);
}

uint32_t image_high_water() {
    return high_water;
}

// A free slot below the high-water count still yields its zeroed record, so callers that need a
// live image must check valid.
image_record* image_at(uint32_t slot) {
    // Slots 0 and 1 are reserved, so slot 0 can stand for "no image" everywhere.
    if (slot < 2 || slot >= high_water) return nullptr;
    return record_at(slot);
}

// Looks for the block whose address range contains the record. A copy held outside the table
// yields 0, and the wait functions then return at once.
uint32_t slot_of(const image_record* r) {
    if (!r) return 0;
    for (uint32_t b = 0; b < block_count; ++b) {
        const image_record* first = blocks[b];
        if (r >= first && r < first + image_table_step)
            return b * image_table_step + uint32_t(r - first);
    }
    return 0;
}

// ---- Page table -------------------------------------------------------------------------------

void reset_page_table(uint32_t page0_slot) {
    auto* table = static_cast<uint32_t*>(realloc(page_table, sizeof(uint32_t)));
    if (table) page_table = table;
    page_entries = 1;
    page_table[0] = page0_slot;
}

// Overwrites the entry without releasing the slot it held before; that is left to the caller.
bool store_page_slot(int32_t page, uint32_t slot) {
    if (page < 0 || page > max_page_number) return false;
    if (uint32_t(page) >= page_entries) {
        auto* grown =
            static_cast<uint32_t*>(realloc(page_table, (uint32_t(page) + 1) * sizeof(uint32_t)));
        if (!grown) return false;
        // Storing page 5 in a one-entry table grows it to six entries. Entries 1 to 4 must read as
        // 0 so that ensure_page creates those pages when they are first used.
        std::memset(grown + page_entries, 0,
                    (uint32_t(page) + 1 - page_entries) * sizeof(uint32_t));
        page_table = grown;
        page_entries = uint32_t(page) + 1;
    }
    page_table[page] = slot;
    return true;
}

uint32_t page_slot(int32_t n) {
    if (n < 0 || uint32_t(n) >= page_entries) return 0;
    return page_table[n];
}

uint32_t page_count() {
    return page_entries;
}

// Leaves the last row out of the print area: 25 rows give 24. Results below 1 or too large for the
// 16-bit field become 1.
int16_t default_bottom_row(int32_t rows) {
    int32_t bottom = rows - 1;
    return int16_t(bottom < 1 || bottom > 32767 ? 1 : bottom);
}

// A new page copies page 0's geometry, mode and font; palette pages share page 0's palette.
image_record* ensure_page(int32_t n) {
    if (n < 0 || n > max_page_number) {
        signal_error(error_illegal_function_call);
        return nullptr;
    }
    if (uint32_t slot = page_slot(n)) return image_at(slot);
    // Page 0 is the template, so it cannot be created here: until a screen has been set, page 0
    // itself also ends in this error.
    image_record* page0 = image_at(page_slot(0));
    if (!page0) {
        signal_error(error_illegal_function_call);
        return nullptr;
    }
    uint32_t slot = create_image(page0->width, page0->height, page0->mode);
    if (!slot) return nullptr;
    if (!store_page_slot(n, slot)) {
        // The buffers go first, since releasing the slot wipes the pointers to them.
        image_record* r = image_at(slot);
        free_image_buffers(*r);
        release_image_slot(slot);
        signal_error(error_illegal_function_call);
        return nullptr;
    }
    page0 = image_at(page_slot(0));
    image_record* r = image_at(slot);
    // The page drops its own palette and borrows page 0's. Clearing the ownership flag keeps
    // free_image_buffers from freeing the shared palette along with this page; page 0's palette
    // must outlive its borrowers.
    if (r->bits_per_pixel != 32 && page0->palette) {
        free(r->palette);
        r->palette = page0->palette;
        r->flags &= ~image_owns_palette;
    }
    r->flags |= image_is_screen_page;
    // The font is set before text_rows is called, because the row count of a graphics page depends
    // on the font's cell height.
    r->font = page0->font;
    r->top_row = 1;
    r->cursor_x = r->cursor_y = 1;
    r->bottom_row = default_bottom_row(text_rows(*r));
    return r;
}

// ---- Current pages ----------------------------------------------------------------------------

void set_dest_slot(uint32_t slot) {
    dest_slot_ = slot;
}
void set_source_slot(uint32_t slot) {
    source_slot_ = slot;
}
void set_display_slot(uint32_t slot) {
    display_slot_ = slot;
    // The release store makes the record's contents visible to a frame thread that loads the
    // pointer with acquire. Slot 0 publishes null.
    display_record.store(image_at(slot), std::memory_order_release);
}
void set_current_pages(uint32_t display, uint32_t dest, uint32_t source) {
    set_display_slot(display);
    dest_slot_ = dest;
    source_slot_ = source;
}
void set_active_page(int32_t page) {
    active_page_ = page;
}

image_record* dest_page() {
    return image_at(dest_slot_);
}
image_record* source_page() {
    return image_at(source_slot_);
}
image_record* display_page() {
    return image_at(display_slot_);
}
uint32_t dest_slot() {
    return dest_slot_;
}
uint32_t source_slot() {
    return source_slot_;
}
uint32_t display_slot() {
    return display_slot_;
}
int32_t active_page() {
    return active_page_;
}

// ---- Resolution -------------------------------------------------------------------------------

image_record* software_image(int32_t handle) {
    if (handle >= 0 || is_hardware_handle(handle)) return nullptr;
    // Negating in 64 bits avoids overflow for the lowest 32-bit value, which is below the hardware
    // range and so gets this far. Handle -1 maps to reserved slot 1 and gives null.
    image_record* r = image_at(uint32_t(-int64_t(handle)));  // null beyond the high-water slot
    return r && r->valid ? r : nullptr;
}

image_record* resolve_image_unfinished(int32_t handle) {
    if (handle >= 0) return ensure_page(handle);
    image_record* r = software_image(handle);
    if (!r) signal_error(error_invalid_handle);
    return r;
}

image_record* resolve_image(int32_t handle) {
    image_record* r = resolve_image_unfinished(handle);
    if (r) wait_for_all_rows(*r);
    return r;
}

image_record* resolve_image_or_dest_unfinished(int32_t handle, int32_t passed) {
    // Only the handle bit counts. Without it the handle value is ignored and no page is created.
    if (passed & image_handle_given) return resolve_image_unfinished(handle);
    image_record* r = dest_page();
    if (!r) signal_error(error_invalid_handle);
    return r;
}

image_record* resolve_image_or_dest(int32_t handle, int32_t passed) {
    image_record* r = resolve_image_or_dest_unfinished(handle, passed);
    if (r) wait_for_all_rows(*r);
    return r;
}

// ---- Images still being decoded -------------------------------------------------------------

namespace {

// The one image whose rows are still coming (slot 0: none). Program thread only.
struct pending_image {
    // slot and rows are set and cleared together.
    uint32_t slot = 0;
    pending_rows* rows = nullptr;
};
pending_image pending;

void detach_pending() {
    pending = {};
}

}  // namespace

// wait sleeps only while ready still equals got, so each progress store wakes the loop, which goes
// back to sleep until rows_ended appears. The acquire load then makes the decoder's pixel writes
// visible here.
void wait_rows_ended(const pending_rows& rows) {
    for (uint32_t got = rows.ready.load(std::memory_order_acquire); got != rows_ended;
         got = rows.ready.load(std::memory_order_acquire)) {
        rows.ready.wait(got, std::memory_order_acquire);
    }
}

void cancel_rows(pending_rows& rows) {
    // Relaxed is enough because the flag carries no data; the ordering comes from ready in the
    // wait that follows.
    rows.cancel.store(1, std::memory_order_relaxed);
    wait_rows_ended(rows);
}

void attach_pending_rows(uint32_t slot, pending_rows& rows) {
    if (pending.rows) {
        wait_rows_ended(*pending.rows);
        detach_pending();
    }
    pending = {slot, &rows};
}

uint32_t pending_rows_slot() {
    return pending.slot;
}

// For end 100, a ready count of 64 keeps waiting and 128 returns with the image still attached, as
// later rows are to come. An end beyond the image's height waits for the whole decode. After a
// cancel it can return with fewer rows in place.
void wait_for_rows(const image_record& r, uint32_t end) {
    if (!pending.slot || slot_of(&r) != pending.slot) return;
    const pending_rows& rows = *pending.rows;
    uint32_t got = rows.ready.load(std::memory_order_acquire);
    while (got < end && got != rows_ended) {
        rows.ready.wait(got, std::memory_order_acquire);
        got = rows.ready.load(std::memory_order_acquire);
    }
    if (got == rows_ended) detach_pending();
}

void wait_for_all_rows(const image_record& r) {
    if (!pending.slot || slot_of(&r) != pending.slot) return;
    wait_rows_ended(*pending.rows);
    detach_pending();
}

// Once this returns, the decoding thread no longer touches the pixels, so they can be freed.
void cancel_pending_rows(const image_record& r) {
    if (!pending.slot || slot_of(&r) != pending.slot) return;
    cancel_rows(*pending.rows);
    detach_pending();
}

// ---- Hardware image hooks ---------------------------------------------------------------------

void register_hardware_image_hooks(const hardware_image_hooks& h) {
    hooks = h;
}
const hardware_image_hooks& hardware_hooks() {
    return hooks;
}

bool hardware_image_exists(int32_t handle) {
    // The range test comes first, so the hook sees only numbers from 0 up: handle -16777215
    // becomes number 1.
    return is_hardware_handle(handle) && hooks.exists && hooks.exists(hardware_number(handle));
}

// ---- Start-up ---------------------------------------------------------------------------------

void release_all_images() {
    display_record.store(nullptr, std::memory_order_release);
    for (uint32_t slot = 0; slot < high_water; ++slot) {
        image_record* r = image_at(slot);
        if (r && r->valid) free_image_buffers(*r);
    }
    for (uint32_t b = 0; b < block_count; ++b) free(blocks[b]);
    free(blocks);
    free(free_slots);
    free(page_table);
    blocks = nullptr, free_slots = nullptr, page_table = nullptr;
    block_count = high_water = free_capacity = page_entries = 0;
    free_top = -1;
    display_slot_ = dest_slot_ = source_slot_ = 0;
    active_page_ = 0;
    page0_is_program_image = false;
}

void image_store_init() {
    if (pending.rows) cancel_rows(*pending.rows);  // no decode may write into a freed image
    detach_pending();
    release_all_images();
    if (!grow_image_table() || !grow_free_stack()) {
        signal_error(error_image_table_exhausted);
        return;
    }
    // Page 0 starts with slot 0, meaning no screen, until set_screen supplies one.
    page_table = static_cast<uint32_t*>(calloc(1, sizeof(uint32_t)));
    page_entries = 1;
    // Slots 0 and 1 are handed out but never valid, so no image handle is ever 0 or -1.
    for (int i = 0; i < 2; ++i) record_at(allocate_image_slot())->valid = 0;
    build_default_palettes();
}

}  // namespace orv
