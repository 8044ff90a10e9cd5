// How large a picture the bytes of an encoded file can really hold. A header may declare any size;
// before a decoder allocates for it, the declared size is checked against what the data can
// produce: every pixel's bytes present for uncompressed data, the format's largest expansion for
// compressed data. Pure functions over byte views; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orv {

// The formats of the general decoder (stb_image), in the order it tests for them.
enum class general_format : uint8_t { none, png, bmp, gif, psd, pic, jpeg, pnm, hdr, tga };

// The format the general decoder stage takes the bytes for: stb_image's signature tests in its
// order, widened to the BMP headers and PNM kinds our own decoders read.
// TGA has no signature and is what is left when no other test passes.
general_format general_format_of(const uint8_t* data, size_t size);

// Details the bounds need beyond width and height, as the general decoder reports them.
struct declared_picture {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t channels = 0;      // channels in the file (PNM)
    bool sixteen_bits = false;  // 16 bits per channel (PNM)
};

// True when `size` bytes of format `f` can hold the declared picture. Refuses in particular an
// uncompressed BMP, PNM, TGA or PSD whose pixel bytes are not all present, compressed data that
// would have to expand beyond what its coding allows, and a GIF cut before its first image's data.
bool general_size_backed(general_format f, const uint8_t* data, size_t size,
                         const declared_picture& d);

// True when a PNG-like stream (PNG, or Apple's CgBI form that only the general decoder takes) can
// be handed to stb_image: every IDAT chunk lies within the bytes present, and those IDAT bytes,
// inflated at deflate's largest expansion, can fill the rows its IHDR declares. stb_image reserves
// an IDAT chunk's declared length before it reads the chunk, and its inflater starts at the rows'
// size and then grows with what the stream yields; once this holds, both stay within a small
// multiple of the IDAT bytes there are.
bool png_stream_backed(const uint8_t* data, size_t size);

// Bytes per pixel the general decoder holds at its peak while decoding a picture of format f.
uint32_t general_peak_bytes_per_pixel(general_format f);

// True when a file starting with these bytes (its first bytes, or all of it when shorter) may be
// taken by one of the decoders; false means no decoder would accept the file, whatever follows.
bool may_hold_picture(const uint8_t* head, size_t size);

// The number of first bytes may_hold_picture looks at.
inline constexpr size_t picture_sniff_size = 64 * 1024;

}  // namespace orv
