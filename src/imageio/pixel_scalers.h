// The pixel-art scalers behind the load_image option words, and what they share: a padded copy
// of the source whose border repeats the edge pixels (so no scaler reads outside the picture),
// colour keys and fixed-point blends of 32-bit pixels. Program thread only.
//
// Pixels are 32-bit words loaded from the decoder's R, G, B, A bytes: R in bits 0-7, G 8-15,
// B 16-23, A 24-31 on this little-endian platform. Every blend works on all four channels.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orv {

static_assert(std::endian::native == std::endian::little,
              "scalers read R, G, B, A bytes as one little-endian word");

// Each scaler writes a (factor * w) x (factor * h) picture into dst; src and dst are rows of
// words without gaps. False when the working memory cannot be had (dst is then unspecified).
using pixel_scaler = bool (*)(const uint32_t* src, uint32_t w, uint32_t h, uint32_t* dst);

// Every source pixel becomes a factor x factor block: the reference the others are measured by.
bool scale_replicate2(const uint32_t* src, uint32_t w, uint32_t h, uint32_t* dst);
bool scale_replicate3(const uint32_t* src, uint32_t w, uint32_t h, uint32_t* dst);
bool scale_sxbr2(const uint32_t* src, uint32_t w, uint32_t h, uint32_t* dst);
bool scale_mmpx2(const uint32_t* src, uint32_t w, uint32_t h, uint32_t* dst);
bool scale_hq2xa(const uint32_t* src, uint32_t w, uint32_t h, uint32_t* dst);
bool scale_hq2xb(const uint32_t* src, uint32_t w, uint32_t h, uint32_t* dst);
bool scale_hq3xa(const uint32_t* src, uint32_t w, uint32_t h, uint32_t* dst);
bool scale_hq3xb(const uint32_t* src, uint32_t w, uint32_t h, uint32_t* dst);

namespace scaler_detail {

// The source with `pad` extra pixels on every side, each a copy of the nearest edge pixel.
// at(x, y) is valid for -pad <= x < w + pad and -pad <= y < h + pad.
template <typename T>
class padded_plane {
   public:
    // False when the memory cannot be had.
    bool allocate(uint32_t w, uint32_t h, uint32_t pad) {
        w_ = w;
        h_ = h;
        pad_ = pad;
        stride_ = size_t{w} + 2 * pad;
        try {
            cells_.resize(stride_ * (size_t{h} + 2 * pad));
        } catch (...) {
            return false;
        }
        return true;
    }
    // Fills the plane with f(source pixel), replicating the edges into the border.
    template <typename F>
    void fill(const uint32_t* src, F f) {
        for (uint32_t y = 0; y < h_; ++y) {
            T* row = &cells_[(size_t{y} + pad_) * stride_];
            const uint32_t* in = src + size_t{y} * w_;
            for (uint32_t x = 0; x < w_; ++x) row[pad_ + x] = f(in[x]);
            for (uint32_t k = 0; k < pad_; ++k) {
                row[k] = row[pad_];
                row[pad_ + w_ + k] = row[pad_ + w_ - 1];
            }
        }
        for (uint32_t k = 0; k < pad_; ++k) {
            copy_row(pad_, k);
            copy_row(pad_ + h_ - 1, pad_ + h_ + k);
        }
    }
    const T* row(int64_t y) const { return &cells_[size_t(y + pad_) * stride_ + pad_]; }
    T at(int64_t x, int64_t y) const { return row(y)[x]; }
    size_t stride() const { return stride_; }

   private:
    void copy_row(size_t from, size_t to) {
        for (size_t i = 0; i < stride_; ++i) cells_[to * stride_ + i] = cells_[from * stride_ + i];
    }
    std::vector<T> cells_;
    size_t stride_ = 0;
    uint32_t w_ = 0, h_ = 0, pad_ = 0;
};

inline uint32_t red(uint32_t p) {
    return p & 255;
}
inline uint32_t green(uint32_t p) {
    return p >> 8 & 255;
}
inline uint32_t blue(uint32_t p) {
    return p >> 16 & 255;
}
inline uint32_t alpha(uint32_t p) {
    return p >> 24;
}

// Luma in 0..255 (Rec. 601 weights in 8-bit fixed point).
inline uint32_t luma(uint32_t p) {
    return (77 * red(p) + 150 * green(p) + 29 * blue(p)) >> 8;
}

// Fully transparent pixels all count as one colour, whatever their R, G, B bytes hold.
inline uint32_t colour_key(uint32_t p) {
    return alpha(p) == 0 ? 0 : p;
}

// (wc * c + wp * p + wq * q) / 2^shift per channel, rounded, with wc + wp + wq = 2^shift <= 16.
// Two channels share a word in 16-bit lanes, which cannot carry over at these weights.
inline uint32_t blend3(uint32_t c, uint32_t wc, uint32_t p, uint32_t wp, uint32_t q, uint32_t wq,
                       uint32_t shift) {
    constexpr uint32_t m = 0x00FF00FF;
    const uint32_t round = (1u << shift >> 1) * 0x00010001u;
    const uint32_t rb = ((c & m) * wc + (p & m) * wp + (q & m) * wq + round) >> shift & m;
    const uint32_t ga =
        ((c >> 8 & m) * wc + (p >> 8 & m) * wp + (q >> 8 & m) * wq + round) >> shift & m;
    return rb | ga << 8;
}

// The rounded-down mean of two pixels, per channel.
inline uint32_t average(uint32_t p, uint32_t q) {
    return (p & q) + ((p ^ q) >> 1 & 0x7F7F7F7Fu);
}

}  // namespace scaler_detail
}  // namespace orv
