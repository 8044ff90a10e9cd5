// The JPEG decode with its choice of threads laid open: decode_jpeg (decoders.h) decodes a large
// single-scan picture on two threads, the calling thread the upper rows and a short-lived second
// thread the lower ones; the tests compare that with the one-thread decode of the same bytes.
// Any thread (one decode per call).
#pragma once

#include <cstddef>
#include <cstdint>

#include "imageio/decoded_picture.h"

namespace orv {

// Where the stored rows are divided between the two threads, for decode_jpeg_split.
struct jpeg_split {
    enum class rule : uint8_t {
        // As decode_jpeg chooses: two threads from jpeg_split_min_pixels up, the rows divided so
        // that both threads end about together.
        by_size,
        one_thread,  // every row on the calling thread
        // The second thread decodes from stored row `row` on (taken only by a picture that may
        // be split at all, and only when the row lies inside the picture).
        at_row,
    };
    rule how = rule::by_size;
    uint32_t row = 0;
};
inline constexpr jpeg_split jpeg_split_by_size{jpeg_split::rule::by_size, 0};
inline constexpr jpeg_split jpeg_one_thread{jpeg_split::rule::one_thread, 0};
constexpr jpeg_split jpeg_split_at(uint32_t row) {
    return {jpeg_split::rule::at_row, row};
}

// Below this many output pixels a picture is decoded on the calling thread alone. Measured here
// on photographs at quality 90, 4:2:0, with the second core free: 12 million pixels took 37 ms on
// one thread and 28 ms on two, 6 million 20 and 15 ms, 3 million 13 and 12 ms, 1 million 4.1 and
// 3.6 ms; with the second core busy (as it is while the window is made at start-up) 3 million
// took 13 ms on one thread and 16 on two. Below about 4 million the gain is a millisecond or two
// and the loss on a busy machine larger.
constexpr uint64_t jpeg_split_min_pixels = 4'000'000;

// decode_jpeg with the split chosen by the caller.
bool decode_jpeg_split(const uint8_t* data, size_t size, decoded_picture& out, jpeg_split split);

}  // namespace orv
