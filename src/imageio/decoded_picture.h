// The picture every decoder delivers: width, height and rows of straight-alpha R, G, B, A bytes
// in one malloc'ed buffer, plus the size checks that keep width x height x 4 from wrapping.
// Program thread only (the fuzzer calls the decoders directly on its own thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace orv {

// The image record holds 16-bit sizes: nothing larger is ever decoded.
inline constexpr uint32_t max_picture_side = 65535;

// Upper bound on width x height for one decode. 65535 x 65535 in the runtime; the fuzzer lowers
// it so that a forged header cannot ask for gigabytes.
extern uint64_t decode_pixel_limit;

// True when a picture of this size may be decoded: both sides 1..65535 and the pixel count
// within decode_pixel_limit. width x height x 4 then fits easily in size_t.
inline bool picture_size_ok(uint64_t width, uint64_t height) {
    return width >= 1 && height >= 1 && width <= max_picture_side && height <= max_picture_side &&
           width * height <= decode_pixel_limit;
}

// The byte order of a decoded picture: straight R, G, B, A bytes (what the decoders deliver), or
// already the image store's 0xAARRGGBB words (bytes B, G, R, A), which a library that can write
// that order delivers to spare image loading a pass over every pixel.
enum class pixel_order : uint8_t { rgba_bytes, argb_words };

// Upper bound on the bytes one decode may hold. 0 (the runtime's setting): the memory the system
// has available now, and what the process's address-space and data limits leave (the address
// space less what is mapped and what the window and its driver still map). Tests and the fuzzer
// set a fixed number.
extern uint64_t decode_memory_limit;

// The bytes one decode may hold: decode_memory_limit when set, else what the system and the
// process's limits leave (UINT64_MAX when nothing can be read).
uint64_t decode_memory_budget();
// True when `bytes` more may be taken for a decode under that budget.
bool decode_memory_fits(uint64_t bytes);

struct decoded_picture {
    uint8_t* rgba = nullptr;             // width * height * 4 bytes, rows top to bottom
    void (*release)(void*) = std::free;  // how the decoder's buffer is given back
    uint32_t width = 0;
    uint32_t height = 0;
    pixel_order order = pixel_order::rgba_bytes;

    decoded_picture() = default;
    decoded_picture(const decoded_picture&) = delete;
    decoded_picture& operator=(const decoded_picture&) = delete;
    decoded_picture(decoded_picture&& o) noexcept { *this = std::move(o); }
    decoded_picture& operator=(decoded_picture&& o) noexcept {
        if (this != &o) {
            reset();
            rgba = std::exchange(o.rgba, nullptr);
            release = o.release;
            width = std::exchange(o.width, 0);
            height = std::exchange(o.height, 0);
            order = std::exchange(o.order, pixel_order::rgba_bytes);
        }
        return *this;
    }
    ~decoded_picture() { reset(); }

    void reset() {
        if (rgba) release(rgba);
        rgba = nullptr;
        width = height = 0;
        order = pixel_order::rgba_bytes;
    }
    size_t byte_size() const { return size_t{width} * height * 4; }
    // Hands the buffer over to a caller that will give it back with std::free; null (and the
    // picture unchanged) when the decoder's buffer must be released some other way.
    uint8_t* take_malloc_buffer() {
        if (release != std::free) return nullptr;
        return std::exchange(rgba, nullptr);
    }
    explicit operator bool() const { return rgba != nullptr; }
};

// `bytes` of uninitialised picture memory that std::free releases, from the heap (a large block is
// a mapping of its own). Null when memory runs out.
void* allocate_picture_bytes(size_t bytes);

// Allocates an uninitialised picture of the given size (std::free releases it); false when the
// size is not allowed, does not fit the memory budget, or memory runs out.
bool allocate_picture(decoded_picture& out, uint32_t width, uint32_t height);

// Keeps only the rectangle of `width` x `height` pixels at (x, y), moved to the start of the
// buffer (which keeps its size). False, and the picture unchanged, when the rectangle is empty
// or does not lie within the picture.
bool crop_picture(decoded_picture& pic, uint32_t x, uint32_t y, uint32_t width, uint32_t height);

// Premultiplied pixels, in the order pic.order names, to straight 0xAARRGGBB words in place:
// the colours of a translucent pixel are divided by its alpha, rounded to nearest (a colour
// above its alpha, which premultiplied data cannot hold, gives 255). Afterwards the order is
// argb_words.
void unpremultiply_to_argb_words(decoded_picture& pic);

}  // namespace orv
