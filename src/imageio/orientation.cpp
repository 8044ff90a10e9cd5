// EXIF orientation: the tag's reader, bounds-checked against any input, and the in-place or
// transposing moves that make a decoded picture upright. Program thread only (and the fuzzer's
// thread).
#include "imageio/orientation.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace orv {
namespace {

constexpr uint16_t orientation_tag = 0x0112;
constexpr uint16_t tiff_type_short = 3;
constexpr uint16_t tiff_type_long = 4;
constexpr size_t ifd_entry_size = 12;

struct tiff_reader {
    const uint8_t* data;
    size_t size;
    bool big_endian;

    // The caller has checked that `at` + 2 (or 4) bytes lie within the data.
    uint16_t u16(size_t at) const {
        const uint8_t* p = data + at;
        return big_endian ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
    }
    uint32_t u32(size_t at) const {
        const uint8_t* p = data + at;
        return big_endian
                   ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                   : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
};

uint32_t word_at(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void put_word(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}

// Reverses the order of the pixels of one row.
void mirror_row(uint8_t* row, uint32_t width) {
    uint8_t* a = row;
    uint8_t* b = row + size_t{width - 1} * 4;
    for (; a < b; a += 4, b -= 4) {
        const uint32_t va = word_at(a);
        put_word(a, word_at(b));
        put_word(b, va);
    }
}

// Swaps two rows of `bytes` bytes through a small buffer on the stack.
void swap_rows(uint8_t* a, uint8_t* b, size_t bytes) {
    uint8_t chunk[4096];
    for (size_t done = 0; done < bytes; done += sizeof chunk) {
        const size_t n = std::min(sizeof chunk, bytes - done);
        std::memcpy(chunk, a + done, n);
        std::memcpy(a + done, b + done, n);
        std::memcpy(b + done, chunk, n);
    }
}

// Orientations 5 to 8: every upright pixel (x, y) of the new `width` x `height` picture comes
// from one stored pixel. The work goes in square tiles so that both the rows read and the rows
// written stay in the cache.
void transpose_into(const decoded_picture& src, uint8_t* dst, int orientation) {
    const uint32_t out_w = src.height;
    const uint32_t out_h = src.width;
    const size_t src_stride = size_t{src.width} * 4;
    constexpr uint32_t tile = 64;
    for (uint32_t ty = 0; ty < out_h; ty += tile) {
        const uint32_t y_end = std::min(out_h, ty + tile);
        for (uint32_t tx = 0; tx < out_w; tx += tile) {
            const uint32_t x_end = std::min(out_w, tx + tile);
            for (uint32_t y = ty; y < y_end; ++y) {
                uint8_t* out = dst + (size_t{y} * out_w + tx) * 4;
                // The stored column that this upright row reads.
                const uint32_t sx =
                    orientation == orientation_transposed || orientation == orientation_turned_right
                        ? y
                        : out_h - 1 - y;
                for (uint32_t x = tx; x < x_end; ++x, out += 4) {
                    // The stored row that this upright column reads.
                    const uint32_t sy = orientation == orientation_transposed ||
                                                orientation == orientation_turned_left
                                            ? x
                                            : out_w - 1 - x;
                    put_word(out, word_at(src.rgba + sy * src_stride + size_t{sx} * 4));
                }
            }
        }
    }
}

}  // namespace

int exif_orientation(const uint8_t* exif, size_t size) {
    if (!exif) return orientation_upright;
    if (size >= 6 && std::memcmp(exif, "Exif\0\0", 6) == 0) {
        exif += 6;
        size -= 6;
    }
    if (size < 8) return orientation_upright;
    tiff_reader r{exif, size, false};
    if (std::memcmp(exif, "II*\0", 4) == 0) {
        r.big_endian = false;
    } else if (std::memcmp(exif, "MM\0*", 4) == 0) {
        r.big_endian = true;
    } else {
        return orientation_upright;
    }
    const uint32_t ifd = r.u32(4);
    if (ifd < 8 || ifd > size - 2) return orientation_upright;
    const uint32_t count = r.u16(ifd);
    const size_t first = size_t{ifd} + 2;
    // Only the entries that lie wholly inside the block are read.
    const size_t fitting = (size - first) / ifd_entry_size;
    const size_t n = std::min<size_t>(count, fitting);
    for (size_t i = 0; i < n; ++i) {
        const size_t at = first + i * ifd_entry_size;
        if (r.u16(at) != orientation_tag) continue;
        const uint16_t type = r.u16(at + 2);
        const uint32_t values = r.u32(at + 4);
        if (values < 1) return orientation_upright;
        // One SHORT (or, from a few writers, one LONG) sits in the entry's own value field.
        uint32_t value = 0;
        if (type == tiff_type_short) {
            value = r.u16(at + 8);
        } else if (type == tiff_type_long) {
            value = r.u32(at + 8);
        } else {
            return orientation_upright;
        }
        return value >= 1 && value <= 8 ? int(value) : orientation_upright;
    }
    return orientation_upright;
}

bool apply_orientation(decoded_picture& pic, int orientation) {
    if (!pic || orientation <= orientation_upright || orientation > orientation_turned_left) {
        return true;
    }
    const size_t stride = size_t{pic.width} * 4;
    if (orientation == orientation_mirrored || orientation == orientation_turned_half) {
        for (uint32_t y = 0; y < pic.height; ++y) mirror_row(pic.rgba + y * stride, pic.width);
    }
    if (orientation == orientation_flipped || orientation == orientation_turned_half) {
        for (uint32_t y = 0; y < pic.height / 2; ++y) {
            swap_rows(pic.rgba + y * stride, pic.rgba + (pic.height - 1 - y) * stride, stride);
        }
    }
    if (!orientation_swaps_sides(orientation)) return true;
    decoded_picture turned;
    if (!allocate_picture(turned, pic.height, pic.width)) return false;
    transpose_into(pic, turned.rgba, orientation);
    turned.order = pic.order;
    pic = std::move(turned);
    return true;
}

upright_placement placement_of(int orientation, uint32_t stored_width, uint32_t stored_height) {
    const int64_t w = stored_width, h = stored_height;
    // The upright picture's row length: the stored height when the sides swap.
    const int64_t row = orientation_swaps_sides(orientation) ? h : w;
    switch (orientation) {
        case orientation_mirrored:
            return {w - 1, -1, row};
        case orientation_turned_half:
            return {(h - 1) * row + w - 1, -1, -row};
        case orientation_flipped:
            return {(h - 1) * row, 1, -row};
        case orientation_transposed:
            return {0, row, 1};
        case orientation_turned_right:
            return {h - 1, row, -1};
        case orientation_transversed:
            return {(w - 1) * row + h - 1, -row, -1};
        case orientation_turned_left:
            return {(w - 1) * row, -row, 1};
        default:
            return {0, 1, row};
    }
}

void place_upright(const uint8_t* rows, uint32_t first_row, uint32_t count, uint32_t stored_width,
                   const upright_placement& placement, uint8_t* upright) {
    const size_t stride = size_t{stored_width} * 4;
    if (placement.step_x == 1 || placement.step_x == -1) {
        // Rows stay rows: each is copied whole, or reversed.
        for (uint32_t i = 0; i < count; ++i) {
            const int64_t start = placement.origin + int64_t(first_row + i) * placement.step_y;
            uint8_t* out = upright + start * 4;
            const uint8_t* in = rows + i * stride;
            if (placement.step_x == 1) {
                std::memcpy(out, in, stride);
            } else {
                for (uint32_t x = 0; x < stored_width; ++x, in += 4) {
                    put_word(out - int64_t{x} * 4, word_at(in));
                }
            }
        }
        return;
    }
    // Rows become columns. Going along the stored columns, the `count` rows of the band land
    // side by side in one upright row, so every upright row is written a cache line at a time.
    for (uint32_t x = 0; x < stored_width; ++x) {
        const int64_t column_start = placement.origin + int64_t{x} * placement.step_x;
        for (uint32_t i = 0; i < count; ++i) {
            const int64_t at = column_start + int64_t(first_row + i) * placement.step_y;
            put_word(upright + at * 4, word_at(rows + i * stride + size_t{x} * 4));
        }
    }
}

}  // namespace orv
