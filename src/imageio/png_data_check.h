// A look ahead at a PNG's picture data: whether libpng, once it has read the header, reads every
// row without an error. The decoder asks it on a second thread while its own thread already reads
// rows, to learn early that the picture can be handed over before its last row. The answer errs
// one way only: "certain" only for data libpng is sure to read. Any thread; the check reads the
// file's bytes and the caller's stop word, nothing else.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace orv {

// Where a non-interlaced PNG's picture data starts and how its rows are laid out, from the
// header libpng has read.
struct png_data_layout {
    size_t first_idat = 0;   // where the first IDAT chunk starts (its length field)
    uint32_t height = 0;     // rows
    uint64_t row_bytes = 0;  // the bytes of one row in the file, without its filter byte
};

// The bytes of one stored row: `channels` samples of `bit_depth` bits a pixel, rounded up to
// whole bytes (0 for a width, depth or channel count PNG does not have).
uint64_t png_row_bytes(uint32_t width, int channels, int bit_depth);

enum class png_data_verdict : int32_t {
    checking = 0,   // not decided yet (the checking thread still runs)
    certain = 1,    // libpng reads every row, and no chunk after them changes a pixel
    uncertain = 2,  // it may fail, a later chunk may change the pixels, or the check was stopped
};

// Walks the chunks from the signature, inflates the picture data of the IDAT chunks (into a small
// buffer whose bytes are dropped) and checks every row's filter type. Certain only when:
//  - the first IDAT chunk is at layout.first_idat and every chunk up to the stream's end lies
//    whole (length, type, data, CRC) within the file; the CRCs themselves are not checked, as the
//    decoder tells libpng to use data whose CRC is wrong;
//  - the IDAT chunks from there on, without another chunk among them, hold one zlib stream with
//    a 32 KiB window (a smaller declared window makes libpng's verdict depend on how it divides
//    its reads), no preset dictionary, no data error and the right Adler-32 sum, which ends at
//    the end of one of those chunks' data and gives exactly height x (row_bytes + 1) bytes;
//  - every row's filter type is 0 to 4;
//  - no chunk after the stream is an iCCP chunk or an eXIf chunk that turns or mirrors the
//    picture (libpng may keep those from after the picture data, and the rows would be
//    converted or turned afterwards).
// `stop` (may be null) is read between pieces of the stream: 1 ends the check as uncertain.
png_data_verdict check_png_data(const uint8_t* data, size_t size, const png_data_layout& layout,
                                const std::atomic<int32_t>* stop);

}  // namespace orv
