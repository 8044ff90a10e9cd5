// The 256-colour reduction behind loading in mode 256: an exact pass with a small hash table
// from colour to index, falling back to an ordered 4x4 dither onto a 3-3-2 colour cube.
// Program thread only.
#include "imageio/colour_reduction.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace orv {
namespace {

// Open-addressing map from 32-bit colour to palette index. It never holds more than 257
// colours, so 1024 slots keep probes short and the table never fills.
class colour_index_map {
   public:
    // Index of `colour`, entering it as the next index when new; -1 once a 257th colour appears.
    int find_or_add(uint32_t colour) {
        uint32_t slot = hash(colour);
        while (used_[slot]) {
            if (keys_[slot] == colour) return values_[slot];
            slot = (slot + 1) & (slots - 1);
        }
        if (count_ == 256) return -1;
        used_[slot] = true;
        keys_[slot] = colour;
        values_[slot] = uint8_t(count_);
        colours_[count_++] = colour;
        return values_[slot];
    }
    int count() const { return count_; }
    uint32_t colour(int i) const { return colours_[i]; }

   private:
    static constexpr uint32_t slots = 1024;
    static uint32_t hash(uint32_t c) { return (c * 2654435761u) >> 22; }
    std::array<uint32_t, slots> keys_{};
    std::array<uint8_t, slots> values_{};
    std::array<bool, slots> used_{};
    std::array<uint32_t, 256> colours_{};
    int count_ = 0;
};

// Exact pass: true (indexes and candidates written) when the picture has at most 256 colours.
bool exact_colours(const uint32_t* pixels, size_t n, uint8_t* indexes,
                   std::array<uint32_t, 256>& candidates, int& count) {
    colour_index_map map;
    for (size_t i = 0; i < n; ++i) {
        const int index = map.find_or_add(pixels[i]);
        if (index < 0) return false;
        indexes[i] = uint8_t(index);
    }
    count = map.count();
    for (int i = 0; i < count; ++i) candidates[i] = map.colour(i);
    return true;
}

constexpr std::array<uint8_t, 16> dither_matrix = {0, 8,  2, 10, 12, 4, 14, 6,
                                                   3, 11, 1, 9,  15, 7, 13, 5};

// Ordered dither to 3 bits of red, 3 of green, 2 of blue; each candidate is the average of the
// dithered colours that landed on its index, opaque black for an index no pixel used.
void dither_332(const uint32_t* pixels, uint32_t width, uint32_t height, uint8_t* indexes,
                std::array<uint32_t, 256>& candidates) {
    std::array<uint64_t, 256> sum_r{}, sum_g{}, sum_b{}, count{};
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const size_t i = size_t{y} * width + x;
            const uint32_t d = 2u * dither_matrix[(x & 3) + 4 * (y & 3)];
            const uint32_t c = pixels[i];
            const uint32_t r = std::min(255u, ((c >> 16) & 255) + d);
            const uint32_t g = std::min(255u, ((c >> 8) & 255) + d);
            const uint32_t b = std::min(255u, (c & 255) + d);
            const uint32_t index = (r & 0xE0) | ((g >> 5) << 2) | (b >> 6);
            indexes[i] = uint8_t(index);
            sum_r[index] += r;
            sum_g[index] += g;
            sum_b[index] += b;
            ++count[index];
        }
    }
    for (size_t i = 0; i < 256; ++i) {
        const uint64_t n = count[i];
        candidates[i] = n == 0 ? 0xFF000000u
                               : 0xFF000000u | uint32_t(sum_r[i] / n) << 16 |
                                     uint32_t(sum_g[i] / n) << 8 | uint32_t(sum_b[i] / n);
    }
}

}  // namespace

uint8_t nearest_palette_index(uint32_t colour, const uint32_t* fixed_palette) {
    // sqrt(3 x 255^2) in single precision: no entry is farther than this.
    float best = 441.67294f;
    uint8_t best_index = 0;
    const float r = float((colour >> 16) & 255), g = float((colour >> 8) & 255),
                b = float(colour & 255);
    for (int i = 0; i < 256; ++i) {
        const uint32_t e = fixed_palette[i];
        const float db = float(e & 255) - b;
        const float dr = float((e >> 16) & 255) - r;
        const float dg = float((e >> 8) & 255) - g;
        const float distance = std::sqrt(db * db + (dr * dr + dg * dg));
        if (distance < best) {
            best = distance;
            best_index = uint8_t(i);
        }
    }
    return best_index;
}

void reduce_to_256(const uint32_t* pixels, uint32_t width, uint32_t height, palette_choice choice,
                   const uint32_t* fixed_palette, uint8_t* indexes, uint32_t* palette) {
    const size_t n = size_t{width} * height;
    std::array<uint32_t, 256> candidates{};
    int count = 256;
    if (!exact_colours(pixels, n, indexes, candidates, count)) {
        dither_332(pixels, width, height, indexes, candidates);
        count = 256;
    }
    if (choice == palette_choice::adaptive) {
        std::memcpy(palette, candidates.data(), size_t(count) * 4);
        return;
    }
    std::array<uint8_t, 256> map{};
    for (int i = 0; i < count; ++i) map[i] = nearest_palette_index(candidates[i], fixed_palette);
    for (size_t i = 0; i < n; ++i) indexes[i] = map[indexes[i]];
    std::memcpy(palette, fixed_palette, 256 * 4);
}

}  // namespace orv
