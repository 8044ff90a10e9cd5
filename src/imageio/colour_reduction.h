// Reduction of a 32-bit picture (0xAARRGGBB words) to at most 256 colours: exact colours when
// there are few enough, else an ordered dither to 3-3-2, then optionally a mapping onto a
// fixed palette. Program thread only; pure function of its inputs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orv {

enum class palette_choice : uint8_t { fixed = 0, adaptive = 1 };

// Writes one palette index per pixel to `indexes` and the palette those indexes refer to to
// `palette` (256 entries). With palette_choice::fixed the indexes refer to `fixed_palette`,
// which is copied to `palette`; with adaptive the palette is built from the picture (entries no
// pixel uses are left as they were).
void reduce_to_256(const uint32_t* pixels, uint32_t width, uint32_t height, palette_choice choice,
                   const uint32_t* fixed_palette, uint8_t* indexes, uint32_t* palette);

// Index of the fixed-palette entry nearest to `colour` (alpha ignored; ties keep the lower index).
uint8_t nearest_palette_index(uint32_t colour, const uint32_t* fixed_palette);

}  // namespace orv
