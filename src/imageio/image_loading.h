// Image file loading: turns an image file (or the encoded bytes held in a string) into a new
// 32-bit, 256-colour or hardware image, and the regular-file test the viewer runs first.
// Program thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "strings/rt_string.h"

namespace orv {

// Bits of the `passed` word of load_image.
inline constexpr int32_t load_mode_given = 1;
inline constexpr int32_t load_options_given = 2;

// Modes of load_image: a 32-bit image, a hardware image (as the option word "HARDWARE"), a
// 256-colour image, and a 256-colour image with a palette made for the picture (as "ADAPTIVE").
// The low bit asks for the variant; without it the mode is the image's bits per pixel.
inline constexpr int32_t load_mode_32bit = 32;
inline constexpr int32_t load_mode_hardware = 33;
inline constexpr int32_t load_mode_palette = 256;
inline constexpr int32_t load_mode_adaptive = 257;
inline constexpr int32_t load_mode_variant = 1;

// Decodes `name` (a file name, or with the option word "MEMORY" the encoded bytes themselves)
// into a new image. mode: one of the load modes; when not given, load_mode_32bit if the dest page
// has 32 bits per pixel, else load_mode_palette. Options are searched
// case-insensitively for "HARDWARE", "ADAPTIVE", "MEMORY" and the scaler words. Result: the new
// image's handle, or -1 (no error raised) when nothing could decode the data; error 5 for a bad
// mode.
int32_t load_image(const rt_string* name, int32_t mode, const rt_string* options, int32_t passed);

// The same over plain byte views (the rt_string form forwards here).
int32_t load_image_text(std::string_view name, int32_t mode, std::string_view options,
                        int32_t passed);

// Loads from encoded bytes in memory, as load_image with "MEMORY" among the options.
int32_t load_image_from_memory(const void* data, size_t size, int32_t mode,
                               std::string_view options, int32_t passed);

// -1 when the name (backslashes read as slashes) is an existing regular file, else 0.
int32_t file_exists(const rt_string* name);
int32_t file_exists_text(std::string_view name);

}  // namespace orv
