// The look ahead at a PNG's picture data (see png_data_check.h): a chunk walk as libpng reads the
// chunks, and one pass of zlib over the IDAT data. Any thread.
#include "imageio/png_data_check.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "imageio/byte_view.h"
#include "imageio/orientation.h"

namespace orv {
namespace {

constexpr size_t png_signature_size = 8;
constexpr uint32_t max_chunk_length = 0x7FFFFFFF;
constexpr size_t chunk_frame_bytes = 12;  // length, type and CRC around the data
constexpr uint8_t max_filter_type = 4;    // None, Sub, Up, Average, Paeth
// The first byte of a zlib stream that deflates with a 32 KiB window (method 8, window 2^15).
constexpr uint8_t deflate_32k_header = 0x78;
// Output bytes per inflate call: large enough for zlib's fast loop, small enough to stay in cache.
constexpr size_t scratch_bytes = 64 << 10;
// Input bytes per inflate call at most, so that a stop is seen soon also in data that inflates to
// next to nothing (a run of empty stored blocks).
constexpr uint32_t input_piece_bytes = 1 << 20;

struct chunk {
    size_t at = 0;  // its length field
    uint32_t length = 0;
    bool is(const byte_view& file, const char* type) const { return file.starts(at + 4, type); }
    const uint8_t* data(const byte_view& file) const { return file.data + at + 8; }
    size_t next() const { return at + chunk_frame_bytes + length; }
};

// The chunk at `at`, when all of it (length, type, data and CRC) lies within the file.
std::optional<chunk> chunk_at(const byte_view& file, size_t at) {
    if (!file.has(at, chunk_frame_bytes)) return std::nullopt;
    const uint32_t length = file.u32be(at);
    if (length > max_chunk_length || !file.has(at, chunk_frame_bytes + uint64_t{length}))
        return std::nullopt;
    return chunk{at, length};
}

// The filtered rows as zlib gives them: counted, and each row's first byte checked.
class row_stream {
   public:
    explicit row_stream(const png_data_layout& layout)
        : expected_(uint64_t{layout.height} * (layout.row_bytes + 1)),
          row_span_(layout.row_bytes + 1) {}
    row_stream(const row_stream&) = delete;
    row_stream& operator=(const row_stream&) = delete;
    ~row_stream() {
        if (started_) inflateEnd(&z_);
        std::free(scratch_);
    }

    // Inflates a piece of one chunk's data. False when the stream is not sound (or `stop` says
    // so).
    bool feed(const uint8_t* in, uint32_t length, const std::atomic<int32_t>* stop) {
        if (length == 0) return true;
        if (ended_) return false;  // data after the stream's end in the chunk where it ended
        if (!started_ && !start(in[0])) return false;
        z_.next_in = const_cast<Bytef*>(in);
        z_.avail_in = length;
        for (;;) {
            if (stop && stop->load(std::memory_order_relaxed) != 0) return false;
            z_.next_out = scratch_;
            z_.avail_out = scratch_bytes;
            const int ret = inflate(&z_, Z_NO_FLUSH);
            if (!take_output(scratch_bytes - z_.avail_out)) return false;
            if (ret == Z_STREAM_END) {
                ended_ = true;
                return z_.avail_in == 0;
            }
            // Z_BUF_ERROR: no progress without more input, which the next chunk brings.
            if (ret == Z_BUF_ERROR && z_.avail_in == 0) return true;
            if (ret != Z_OK) return false;
            // With output space left over zlib has used up this chunk's data.
            if (z_.avail_in == 0 && z_.avail_out != 0) return true;
        }
    }

    bool complete() const { return ended_ && produced_ == expected_; }

   private:
    bool start(uint8_t first_byte) {
        if (first_byte != deflate_32k_header) return false;
        scratch_ = static_cast<Bytef*>(std::malloc(scratch_bytes));
        if (!scratch_ || inflateInit2(&z_, MAX_WBITS) != Z_OK) return false;
        started_ = true;
        return true;
    }

    // The scratch buffer's first `got` bytes continue the rows: no more than the rows hold, and
    // every filter byte among them known.
    bool take_output(size_t got) {
        if (got > expected_ - produced_) return false;
        const uint64_t end = produced_ + got;
        for (; next_filter_ < end; next_filter_ += row_span_) {
            if (scratch_[next_filter_ - produced_] > max_filter_type) return false;
        }
        produced_ = end;
        return true;
    }

    z_stream z_{};
    bool started_ = false;
    bool ended_ = false;
    const uint64_t expected_;
    const uint64_t row_span_;
    uint64_t produced_ = 0;
    uint64_t next_filter_ = 0;  // where the next row's filter byte is in the rows
    Bytef* scratch_ = nullptr;
};

// The first IDAT chunk as a walk from the signature finds it.
std::optional<chunk> first_idat(const byte_view& file) {
    size_t at = png_signature_size;
    for (;;) {
        const std::optional<chunk> c = chunk_at(file, at);
        if (!c) return std::nullopt;
        if (c->is(file, "IDAT")) return c;
        at = c->next();
    }
}

// True when no chunk from `at` to IEND (or to the first one that does not lie within the file,
// where libpng stops reading too) is one libpng may keep to change the pixels with afterwards:
// an iCCP chunk, or an eXIf chunk with an orientation other than upright (libpng's own writer
// repeats the eXIf chunk after the picture data).
bool no_later_pixel_changes(const byte_view& file, size_t at) {
    for (std::optional<chunk> c = chunk_at(file, at); c; c = chunk_at(file, c->next())) {
        if (c->is(file, "iCCP")) return false;
        if (c->is(file, "eXIf") &&
            exif_orientation(c->data(file), c->length) != orientation_upright) {
            return false;
        }
        if (c->is(file, "IEND")) return true;
    }
    return true;
}

bool data_sound(const byte_view& file, const png_data_layout& layout,
                const std::atomic<int32_t>* stop) {
    std::optional<chunk> c = first_idat(file);
    if (!c || c->at != layout.first_idat || layout.height == 0 || layout.row_bytes == 0)
        return false;
    row_stream rows(layout);
    for (;;) {
        for (uint32_t at = 0; at < c->length; at += input_piece_bytes) {
            const uint32_t n = std::min(input_piece_bytes, c->length - at);
            if (!rows.feed(c->data(file) + at, n, stop)) return false;
        }
        if (rows.complete()) return no_later_pixel_changes(file, c->next());
        c = chunk_at(file, c->next());
        if (!c || !c->is(file, "IDAT")) return false;
    }
}

}  // namespace

uint64_t png_row_bytes(uint32_t width, int channels, int bit_depth) {
    if (channels < 1 || channels > 4 || bit_depth < 1 || bit_depth > 16) return 0;
    return (uint64_t{width} * uint64_t(channels) * uint64_t(bit_depth) + 7) / 8;
}

png_data_verdict check_png_data(const uint8_t* data, size_t size, const png_data_layout& layout,
                                const std::atomic<int32_t>* stop) {
    const byte_view file{data, size};
    return data_sound(file, layout, stop) ? png_data_verdict::certain : png_data_verdict::uncertain;
}

}  // namespace orv
