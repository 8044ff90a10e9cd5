// The input device table. Filled by main before other threads start; read afterwards.
#include "core/devices.h"

#include <array>

namespace orv {

namespace {
std::array<device_record, device_table_size + 1> devices;
int32_t count = 0;
}  // namespace

device_record& device(int32_t index) {
    if (index < 0 || index > device_table_size) return devices[0];
    return devices[index];
}

int32_t device_count() {
    return count;
}

void devices_init() {
    devices[1] = {device_kind::keyboard, "[KEYBOARD][BUTTON]", "Keyboard", 512, 0, 0};
    devices[2] = {device_kind::mouse, "[MOUSE][BUTTON][AXIS][WHEEL]", "Mouse", 3, 2, 3};
    count = 2;
}

}  // namespace orv
