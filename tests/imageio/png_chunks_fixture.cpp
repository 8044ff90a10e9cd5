// Taking PNG files apart into chunks and putting them together (see png_chunks.h).
#include <zlib.h>

#include <algorithm>

#include "imageio/png_chunks.h"

namespace orv::test {
namespace {

const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint32_t u32be(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void put_u32be(bytes& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

}  // namespace

// Steps from chunk to chunk by the length field; the 12 bytes are length, type and CRC around the
// data. The signature is skipped unchecked and the CRC is not read, so bad_crc stays false and
// png_file() writes a matching CRC even for a chunk that was read with a wrong one.
std::vector<png_chunk> png_chunks(const bytes& file) {
    std::vector<png_chunk> out;
    size_t at = sizeof signature;
    while (at + 12 <= file.size()) {
        const uint32_t length = u32be(&file[at]);
        // The loop condition keeps this subtraction from wrapping, and no sum is formed with a
        // huge length.
        if (length > file.size() - at - 12) break;
        png_chunk c;
        c.type.assign(reinterpret_cast<const char*>(&file[at + 4]), 4);
        c.data.assign(file.begin() + std::ptrdiff_t(at + 8),
                      file.begin() + std::ptrdiff_t(at + 8 + length));
        out.push_back(std::move(c));
        at += 12 + size_t{length};
    }
    return out;
}

bytes png_file(const std::vector<png_chunk>& chunks) {
    bytes out(signature, signature + sizeof signature);
    for (const png_chunk& c : chunks) {
        put_u32be(out, uint32_t(c.data.size()));
        const size_t type_at = out.size();
        out.insert(out.end(), c.type.begin(), c.type.end());
        out.insert(out.end(), c.data.begin(), c.data.end());
        // The CRC covers the type and data but not the length, hence type_at. Flipping its lowest
        // bit is enough to make it mismatch.
        uLong crc = crc32(0, &out[type_at], uInt(out.size() - type_at));
        put_u32be(out, uint32_t(crc) ^ (c.bad_crc ? 1u : 0u));
    }
    return out;
}

bytes idat_stream(const std::vector<png_chunk>& chunks) {
    bytes out;
    for (const png_chunk& c : chunks)
        if (c.type == "IDAT") out.insert(out.end(), c.data.begin(), c.data.end());
    return out;
}

// A 10-byte stream with a piece of 4 gives chunks of 4, 4 and 2 bytes. piece must be above zero,
// as the loop advances by it. An empty stream leaves no IDAT chunk.
std::vector<png_chunk> with_idat_stream(const std::vector<png_chunk>& chunks, const bytes& stream,
                                        size_t piece) {
    std::vector<png_chunk> out;
    bool placed = false;
    for (const png_chunk& c : chunks) {
        if (c.type != "IDAT") {
            out.push_back(c);
            continue;
        }
        if (placed) continue;
        placed = true;
        for (size_t at = 0; at < stream.size(); at += piece) {
            const size_t n = std::min(piece, stream.size() - at);
            out.push_back({"IDAT",
                           bytes(stream.begin() + std::ptrdiff_t(at),
                                 stream.begin() + std::ptrdiff_t(at + n)),
                           false});
        }
    }
    return out;
}

bytes inflated(const bytes& stream) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return {};
    bytes out;
    uint8_t buffer[1 << 14];
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = uInt(stream.size());
    // inflate() gives Z_OK as long as it makes progress. A truncated stream ends the loop with
    // Z_BUF_ERROR, a damaged one with another code, and then the output gathered so far is
    // dropped.
    int ret = Z_OK;
    while (ret == Z_OK) {
        z.next_out = buffer;
        z.avail_out = sizeof buffer;
        ret = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
    }
    inflateEnd(&z);
    return ret == Z_STREAM_END ? out : bytes{};
}

bytes deflated(const bytes& data, int level) {
    // compressBound() is the worst case, so the buffer suffices; compress2() then sets size to the
    // length used.
    uLongf size = compressBound(uLong(data.size()));
    bytes out(size);
    if (compress2(out.data(), &size, data.data(), uLong(data.size()), level) != Z_OK) return {};
    out.resize(size);
    return out;
}

}  // namespace orv::test
