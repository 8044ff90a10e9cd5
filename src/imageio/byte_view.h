// A read-only view of encoded bytes with little- and big-endian readers that give 0 past the
// end, so that a header field can be read before its presence is checked. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace orv {

struct byte_view {
    const uint8_t* data;
    size_t size;

    uint32_t u8(size_t at) const { return at < size ? data[at] : 0; }
    uint32_t u16le(size_t at) const { return u8(at) | u8(at + 1) << 8; }
    uint32_t u16be(size_t at) const { return u8(at) << 8 | u8(at + 1); }
    uint32_t u32le(size_t at) const { return u16le(at) | u16le(at + 2) << 16; }
    uint32_t u32be(size_t at) const { return u16be(at) << 16 | u16be(at + 2); }
    int32_t s32le(size_t at) const { return int32_t(u32le(at)); }
    bool starts(size_t at, const char* text) const {
        const size_t n = std::strlen(text);
        return at <= size && n <= size - at && std::memcmp(data + at, text, n) == 0;
    }
    // True when bytes [at, at + n) are all present.
    bool has(size_t at, uint64_t n) const { return at <= size && n <= size - at; }
};

}  // namespace orv
