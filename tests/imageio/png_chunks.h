// A PNG file taken apart into its chunks and put together again, for tests that rearrange the
// picture data (IDAT chunks of other sizes, a damaged stream, a chunk moved behind the rows).
// Test thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orv::test {

using bytes = std::vector<uint8_t>;

struct png_chunk {
    std::string type;
    bytes data;
    bool bad_crc = false;  // written with a CRC that does not match
};

// The chunks after the signature, in order, as far as they lie whole within the file.
std::vector<png_chunk> png_chunks(const bytes& file);
// The signature and the chunks, each with its CRC.
bytes png_file(const std::vector<png_chunk>& chunks);

// The picture data: the IDAT chunks' data one after the other.
bytes idat_stream(const std::vector<png_chunk>& chunks);
// The chunks with the IDAT chunks replaced, where the first one was, by `stream` in IDAT chunks
// of `piece` bytes (the last one shorter).
std::vector<png_chunk> with_idat_stream(const std::vector<png_chunk>& chunks, const bytes& stream,
                                        size_t piece);

// zlib's inflate of a whole stream (empty when it is not sound) and its deflate at `level`.
bytes inflated(const bytes& stream);
bytes deflated(const bytes& data, int level);

}  // namespace orv::test
