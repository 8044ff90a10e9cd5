// Fuzz target for the glue to libpng: every layout and chunk the file declares, the iCCP
// conversion and the eXIf turn, within the size the compressed data can back. Each input is also
// decoded with a row offer: a picture handed over before its last row must be one the plain
// decode gives, byte for byte (the look ahead at its data never passes data libpng fails on),
// and one not handed over must decode as the plain decode does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "imageio/decoded_picture.h"
#include "imageio/decoders.h"
#include "imageio/png_decoder.h"
#include "imageio/row_offer.h"

namespace {

orv::decoded_picture offered;  // the picture the decode handed over, if any (this thread's)

bool take(const orv::decoded_picture& pic) {
    offered.rgba = pic.rgba;
    offered.width = pic.width;
    offered.height = pic.height;
    return true;
}

bool same_pixels(const orv::decoded_picture& a, const orv::decoded_picture& b) {
    return a.width == b.width && a.height == b.height &&
           std::memcmp(a.rgba, b.rgba, a.byte_size()) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orv::decode_memory_limit = uint64_t{1} << 30;
    // Pictures of up to 4 megapixels: every input decodes within milliseconds, so that a fixed
    // number of runs takes a bounded time whatever inputs the mutations reach.
    orv::decode_pixel_limit = uint64_t{1} << 22;
    // The hand-over comes after the first band of rows, whichever thread is faster: the same
    // input takes the same path on every run.
    orv::png_offer_waits_for_check.store(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orv::decoded_picture pic;
    const bool ok = orv::decode_png(data, size, pic);
    if (ok) {
        if (!pic.rgba || pic.width == 0 || pic.height == 0) __builtin_trap();
        // Deflate expands at most 1032 times; the smallest pixel is one bit.
        if (uint64_t{pic.width} * pic.height > uint64_t{size} * 1032 * 8) __builtin_trap();
        volatile uint8_t last = pic.rgba[pic.byte_size() - 1];
        (void)last;
    }
    orv::pending_rows rows;
    const orv::row_offer offer{take, &rows};
    orv::decode_row_offer = &offer;
    orv::decoded_picture again;
    const bool ok_again = orv::decode_png(data, size, again);
    orv::decode_row_offer = nullptr;
    if (offered.rgba) {
        if (!ok || !ok_again || rows.ready.load() != orv::rows_ended) __builtin_trap();
        if (!same_pixels(pic, offered)) __builtin_trap();
        offered.reset();  // the taker's buffer, malloc'ed
    } else if (ok_again != ok || (ok && !same_pixels(pic, again))) {
        __builtin_trap();
    }
    return 0;
}
