// Glue to the QOI reference decoder (Debian's qoi.h), whose implementation is compiled here and
// nowhere else. We read files ourselves, so its stdio helpers are left out.
// Program thread only (and the fuzzer's thread).
#include <climits>

#define QOI_NO_STDIO
#define QOI_IMPLEMENTATION
#include <qoi.h>

#include "imageio/decoders.h"

namespace orv {
namespace {

constexpr size_t qoi_end_marker_size = 8;

uint32_t read_u32_be(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// The reference decoder repeats the last pixel once its chunks run out, which would turn a
// truncated file into a plausible picture. Walk the chunks first and demand that they cover
// every pixel; a run chunk stands for 1 to 62 pixels, every other chunk for one.
bool chunks_cover(const uint8_t* data, size_t size, uint64_t pixels) {
    size_t p = QOI_HEADER_SIZE;
    const size_t end = size - qoi_end_marker_size;
    uint64_t count = 0;
    while (count < pixels && p < end) {
        const uint8_t op = data[p];
        if (op == QOI_OP_RGB) {
            p += 4;
        } else if (op == QOI_OP_RGBA) {
            p += 5;
        } else if ((op & QOI_MASK_2) == QOI_OP_LUMA) {
            p += 2;
        } else if ((op & QOI_MASK_2) == QOI_OP_RUN) {
            count += (op & 0x3F);
            p += 1;
        } else {
            p += 1;
        }
        ++count;
    }
    return count >= pixels && p <= end;
}

}  // namespace

bool decode_qoi(const uint8_t* data, size_t size, decoded_picture& out) {
    if (size < QOI_HEADER_SIZE + qoi_end_marker_size || size > INT_MAX) return false;
    if (read_u32_be(data) != QOI_MAGIC) return false;
    const uint32_t width = read_u32_be(data + 4), height = read_u32_be(data + 8);
    if (!picture_size_ok(width, height)) return false;
    if (!chunks_cover(data, size, uint64_t{width} * height)) return false;
    if (!decode_memory_fits(uint64_t{width} * height * 4)) return false;
    qoi_desc desc{};
    void* pixels = qoi_decode(data, static_cast<int>(size), &desc, 4);
    if (!pixels) return false;
    out.reset();
    out.rgba = static_cast<uint8_t*>(pixels);
    out.release = std::free;
    out.width = desc.width;
    out.height = desc.height;
    return true;
}

}  // namespace orv
