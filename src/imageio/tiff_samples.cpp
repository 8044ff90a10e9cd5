// The TIFF pages whose samples we turn into colours ourselves: grey, RGB and CMYK of any integer
// depth from 1 to 32 bits or of 16, 32 or 64-bit floating point, interleaved or in planes, in
// strips or tiles, with associated or unassociated alpha. libtiff decompresses and predicts; its
// RGBA reader would refuse depths other than 1, 2, 4, 8 and 16 and floating point, and
// premultiplies unassociated alpha, which loses colour where alpha is small.
// Program thread only (and the fuzzer's thread).
#include "imageio/tiff_samples.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "imageio/own_decoders.h"

namespace orv {
namespace {

struct sample_layout {
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, format = SAMPLEFORMAT_UINT, photometric = 0, planar = PLANARCONFIG_CONTIG;
    uint16_t samples = 1;     // per pixel, in the file
    uint32_t colours = 1;     // 1 grey, 3 RGB, 4 CMYK
    bool alpha = false;       // the first extra sample is alpha
    bool associated = false;  // ... premultiplied
    bool tiled = false;
    uint32_t chunk_width = 0, chunk_height = 0;  // a tile, or the width by a strip's rows
};

bool read_layout(TIFF* t, uint32_t width, uint32_t height, sample_layout& l) {
    l.width = width;
    l.height = height;
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &l.format);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &l.planar);
    if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &l.photometric)) return false;
    switch (l.photometric) {
        case PHOTOMETRIC_MINISWHITE:
        case PHOTOMETRIC_MINISBLACK:
            l.colours = 1;
            break;
        case PHOTOMETRIC_RGB:
            l.colours = 3;
            break;
        case PHOTOMETRIC_SEPARATED: {
            uint16_t inks = INKSET_CMYK;
            TIFFGetFieldDefaulted(t, TIFFTAG_INKSET, &inks);
            if (inks != INKSET_CMYK) return false;
            l.colours = 4;
            break;
        }
        default:
            return false;  // palettes, YCbCr, CIE Lab, LogLuv: libtiff's RGBA reader
    }
    if (l.samples < l.colours || l.samples > 16) return false;
    uint16_t extra_count = 0;
    uint16_t* extra = nullptr;
    TIFFGetFieldDefaulted(t, TIFFTAG_EXTRASAMPLES, &extra_count, &extra);
    if (l.samples > l.colours && extra_count > 0 && extra) {
        l.alpha = extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA;
        l.associated = extra[0] == EXTRASAMPLE_ASSOCALPHA;
    }
    // Depths that are not whole bytes are packed from the most significant bit; of the whole-byte
    // ones, libtiff puts 16 and 32 bits in the machine's order.
    const bool integer =
        l.format == SAMPLEFORMAT_UINT && l.bits >= 1 && (l.bits <= 16 || l.bits == 32);
    const bool floating =
        l.format == SAMPLEFORMAT_IEEEFP && (l.bits == 16 || l.bits == 32 || l.bits == 64);
    if (!integer && !floating) return false;
    l.tiled = TIFFIsTiled(t);
    if (l.tiled) {
        TIFFGetField(t, TIFFTAG_TILEWIDTH, &l.chunk_width);
        TIFFGetField(t, TIFFTAG_TILELENGTH, &l.chunk_height);
    } else {
        uint32_t rows = 0;
        TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rows);
        l.chunk_width = width;
        l.chunk_height = std::min(rows, height);
    }
    return l.chunk_width > 0 && l.chunk_height > 0;
}

float half_to_float(uint16_t h) {
    const uint32_t sign = h >> 15, exponent = h >> 10 & 31, mantissa = h & 1023;
    float v;
    if (exponent == 0) {
        v = std::ldexp(float(mantissa), -24);
    } else if (exponent == 31) {
        v = mantissa ? NAN : INFINITY;
    } else {
        v = std::ldexp(float(mantissa | 1024), int(exponent) - 25);
    }
    return sign ? -v : v;
}

// Sample `index` of a decoded row, as 8 bits: integers scaled from their full range, floating
// point from 0..1 (clamped), both rounded to nearest. Rows of whole-byte samples are in the
// machine's order (libtiff swaps them); others are packed from the most significant bit.
uint8_t sample_at(const uint8_t* row, uint64_t index, const sample_layout& l) {
    if (l.format == SAMPLEFORMAT_IEEEFP) {
        double v = 0;
        if (l.bits == 16) {
            uint16_t h;
            std::memcpy(&h, row + index * 2, 2);
            v = half_to_float(h);
        } else if (l.bits == 32) {
            float f;
            std::memcpy(&f, row + index * 4, 4);
            v = f;
        } else {
            std::memcpy(&v, row + index * 8, 8);
        }
        if (!(v > 0)) return 0;  // NaN too
        return v >= 1 ? 255 : uint8_t(std::lround(v * 255));
    }
    const uint32_t max = l.bits == 32 ? UINT32_MAX : (1u << l.bits) - 1;
    uint32_t v = 0;
    if (l.bits == 8) {
        v = row[index];
    } else if (l.bits == 16) {
        uint16_t s;
        std::memcpy(&s, row + index * 2, 2);
        v = s;
    } else if (l.bits == 32) {
        std::memcpy(&v, row + index * 4, 4);
    } else {
        const uint64_t bit = index * l.bits;
        for (uint32_t i = 0; i < l.bits; ++i) {
            const uint64_t b = bit + i;
            v = v << 1 | (row[b / 8] >> (7 - b % 8) & 1);
        }
    }
    if (l.bits == 32) return uint8_t((uint64_t{v} * 255 + max / 2) / max);
    return scale_sample(v, max);
}

// The decoded samples, `channels` bytes a pixel, filled chunk by chunk.
struct sample_plane {
    std::unique_ptr<uint8_t[]> bytes;
    uint32_t channels;
};

// Copies one decoded chunk (strip or tile) at (x0, y0) of `plane` (or all planes when the
// samples are interleaved) into the sample image.
void take_chunk(const uint8_t* chunk, uint32_t x0, uint32_t y0, int plane, const sample_layout& l,
                sample_plane& out) {
    const bool contig = l.planar == PLANARCONFIG_CONTIG;
    const uint32_t per_pixel = contig ? l.samples : 1;
    const uint64_t row_bytes = (uint64_t{l.chunk_width} * per_pixel * l.bits + 7) / 8;
    const uint32_t rows = std::min(l.chunk_height, l.height - y0);
    const uint32_t cols = std::min(l.chunk_width, l.width - x0);
    for (uint32_t r = 0; r < rows; ++r) {
        const uint8_t* row = chunk + r * row_bytes;
        uint8_t* dst = out.bytes.get() + (size_t{y0 + r} * l.width + x0) * out.channels;
        for (uint32_t c = 0; c < cols; ++c, dst += out.channels) {
            if (contig) {
                for (uint32_t s = 0; s < out.channels; ++s) {
                    dst[s] = sample_at(row, uint64_t{c} * per_pixel + s, l);
                }
            } else {
                dst[plane] = sample_at(row, c, l);
            }
        }
    }
}

bool read_chunks(TIFF* t, const sample_layout& l, sample_plane& out) {
    const tmsize_t size = l.tiled ? TIFFTileSize(t) : TIFFStripSize(t);
    if (size <= 0 || !decode_memory_fits(uint64_t(size))) return false;
    const auto chunk = std::make_unique_for_overwrite<uint8_t[]>(size_t(size));
    const int planes = l.planar == PLANARCONFIG_CONTIG ? 1 : int(out.channels);
    for (int plane = 0; plane < planes; ++plane) {
        for (uint32_t y = 0; y < l.height; y += l.chunk_height) {
            for (uint32_t x = 0; x < l.width; x += l.chunk_width) {
                const tmsize_t got =
                    l.tiled ? TIFFReadEncodedTile(t, TIFFComputeTile(t, x, y, 0, uint16_t(plane)),
                                                  chunk.get(), size)
                            : TIFFReadEncodedStrip(t, TIFFComputeStrip(t, y, uint16_t(plane)),
                                                   chunk.get(), size);
                if (got < 0) return false;
                // A short chunk (the last strip) leaves its missing rows as they were read before.
                take_chunk(chunk.get(), x, y, plane, l, out);
            }
        }
    }
    return true;
}

// Grey, RGB or CMYK plus alpha as straight R, G, B, A bytes.
void to_rgba(const sample_layout& l, const sample_plane& s, uint8_t* out) {
    const size_t n = size_t{l.width} * l.height;
    const uint8_t* p = s.bytes.get();
    for (size_t i = 0; i < n; ++i, p += s.channels, out += 4) {
        uint32_t r, g, b;
        if (l.colours == 1) {
            r = g = b = l.photometric == PHOTOMETRIC_MINISWHITE ? 255 - p[0] : p[0];
        } else if (l.colours == 3) {
            r = p[0], g = p[1], b = p[2];
        } else {  // no ink is white; each ink takes its share of what is left
            const uint32_t k = 255 - p[3];
            r = ((255 - p[0]) * k + 127) / 255;
            g = ((255 - p[1]) * k + 127) / 255;
            b = ((255 - p[2]) * k + 127) / 255;
        }
        const uint32_t a = l.alpha ? p[l.colours] : 255;
        if (l.associated && a != 0 && a != 255) {
            r = std::min(255u, (r * 255 + a / 2) / a);
            g = std::min(255u, (g * 255 + a / 2) / a);
            b = std::min(255u, (b * 255 + a / 2) / a);
        }
        out[0] = uint8_t(r);
        out[1] = uint8_t(g);
        out[2] = uint8_t(b);
        out[3] = uint8_t(a);
    }
}

}  // namespace

bool read_tiff_samples(TIFF* t, uint32_t width, uint32_t height, decoded_picture& out) {
    sample_layout l;
    if (!read_layout(t, width, height, l)) return false;
    // Only the samples that make the colour and the alpha are kept; further extras are skipped.
    sample_plane s{nullptr, l.colours + (l.alpha ? 1u : 0u)};
    const uint64_t sample_bytes = uint64_t{width} * height * s.channels;
    if (!decode_memory_fits(sample_bytes + uint64_t{width} * height * 4)) return false;
    s.bytes = std::make_unique<uint8_t[]>(size_t(sample_bytes));
    if (!read_chunks(t, l, s)) return false;
    decoded_picture pic;
    if (!allocate_picture(pic, width, height)) return false;
    to_rgba(l, s, pic.rgba);
    out = std::move(pic);
    return true;
}

}  // namespace orv
