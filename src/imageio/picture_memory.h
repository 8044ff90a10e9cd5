// The size check the decoders of the platform's format libraries run on a header before any
// pixel memory is taken: the shared side and pixel limits, plus the memory the machine can still
// give. Program thread only (and the fuzzer's thread).
#pragma once

#include <cstdint>

namespace orv {

// Bytes of memory a decode may still take: decode_memory_budget() of decoded_picture.h.
uint64_t available_memory_bytes();

// True when a picture of this size may be decoded: picture_size_ok holds and width x height x 4
// bytes, plus `extra_bytes` the library needs beside our buffer, fit in the available memory.
bool picture_fits_memory(uint64_t width, uint64_t height, uint64_t extra_bytes = 0);

}  // namespace orv
