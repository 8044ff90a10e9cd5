// The application icon as the _NET_WM_ICON property holds it: for each size its width, its
// height and its rows of 0xAARRGGBB pixels. Made at build time from the bundled SVG icon; read
// only by the window thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orv {

extern const uint32_t window_icon_cards[];
extern const size_t window_icon_card_count;

}  // namespace orv
