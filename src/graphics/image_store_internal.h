// Helpers shared by the image store's source files and its tests; not for other subsystems.
// Program thread only.
#pragma once

#include <cstdint>

#include "graphics/image_store.h"

namespace orv {

void build_default_palettes();
// Frees the buffers the record owns (pixels with flag 4, palette with flag 1) and clears flags.
void free_image_buffers(image_record& r);
// Sets one of the current pages and keeps the frame thread's view of the display page in step.
void set_current_pages(uint32_t display, uint32_t dest, uint32_t source);
void set_dest_slot(uint32_t slot);
void set_source_slot(uint32_t slot);
void set_display_slot(uint32_t slot);
void set_active_page(int32_t page);
// Resets the page table to one entry holding slot (0 = no screen yet).
void reset_page_table(uint32_t page0_slot);
bool store_page_slot(int32_t page, uint32_t slot);
// First and last print row for a layout of `rows` text rows.
int16_t default_bottom_row(int32_t rows);
// The foreground colour a mode's images start with.
uint32_t default_fg_colour(int32_t mode);
// Frees everything and empties the tables (image_store_init calls it first).
void release_all_images();
// Whether page 0 is an image the program made the screen (set_screen with a handle).
extern bool page0_is_program_image;

}  // namespace orv
