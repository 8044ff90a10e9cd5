// The input device table: entry 1 the keyboard, entry 2 the mouse, filled by main at start-up.
// Written by main before other threads start; the input layers add their per-device state.
#pragma once

#include <cstdint>

namespace orv {

inline constexpr int32_t device_table_size = 1000;

enum class device_kind : int32_t { none = 0, keyboard = 2, mouse = 3 };

struct device_record {
    device_kind kind = device_kind::none;
    const char* description = "";  // "[KEYBOARD][BUTTON]", "[MOUSE][BUTTON][AXIS][WHEEL]"
    const char* name = "";         // "Keyboard", "Mouse"
    int32_t buttons = 0;
    int32_t axes = 0;
    int32_t wheels = 0;
};

// Entries 1..device_table_size (entry 0 is unused).
device_record& device(int32_t index);
int32_t device_count();
// Fills entries 1 and 2 and sets the count to 2.
void devices_init();

}  // namespace orv
