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
// jpeg_split_by_size: as decode_jpeg chooses (two threads from jpeg_split_min_pixels up);
// jpeg_one_thread: every row on the calling thread; any other value: the second thread decodes
// from that stored row on (taken only by a picture that may be split at all).
constexpr int64_t jpeg_split_by_size = -1;
constexpr int64_t jpeg_one_thread = 0;

// Below this many output pixels a picture is decoded on the calling thread alone: the second
// thread's start and its pass over the upper rows' data cost more than it saves. A 4000 x 3000
// picture takes about 60 ms on one core here, so 4 million pixels (about 20 ms) is where the
// split begins to pay on a machine with a second core free.
constexpr uint64_t jpeg_split_min_pixels = 4'000'000;

// The first stored row of the second thread's part for a picture `height` rows high: the second
// thread also entropy-decodes the rows above its part, so it takes the smaller share.
uint32_t jpeg_split_row(uint32_t height);

// decode_jpeg with the split chosen by the caller (one of the names above, or a row).
bool decode_jpeg_split(const uint8_t* data, size_t size, decoded_picture& out, int64_t split);

}  // namespace orv
