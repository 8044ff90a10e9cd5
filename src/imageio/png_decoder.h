// The PNG decode's hand-over before its last row laid open: decode_png (decoders.h), given a row
// offer, looks ahead at the picture data on a second thread while it reads the first rows, and
// offers the picture as soon as that data is found sound. When that happens depends on which
// thread is faster; the tests and the fuzzer fix it. Any thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace orv {

// 1: a decode with a row offer waits, after its first band of rows, for the look ahead to end,
// so that a picture whose data is sound is always offered before its last row (0, the
// runtime's setting: it never waits). Written by a test or fuzzer thread before it starts
// decodes, read (relaxed) by the decoding thread.
extern std::atomic<int32_t> png_offer_waits_for_check;

}  // namespace orv
