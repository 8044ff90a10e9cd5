// Glue to libpng: every bit depth, colour type and interlacing of PNG decoded straight into the
// picture's buffer as B, G, R, A bytes (the image store's 0xAARRGGBB words). Palette and
// transparency (tRNS) become straight alpha; 16-bit samples keep their high byte, as PIL reduces
// them; an embedded ICC profile (iCCP) is converted to sRGB and the EXIF orientation (eXIf)
// applied. gAMA and cHRM are read as PIL and ImageMagick read them, as notes that change no
// pixel: the stored values are shown. A decode with a row offer (row_offer.h) looks ahead at the
// picture data on a short-lived second thread and hands the picture over before its last row
// once that data cannot fail. Any thread, one decode per call.
#include "imageio/png_decoder.h"

#include <png.h>
#include <pthread.h>

#include <atomic>
#include <csetjmp>
#include <cstring>
#include <new>

#include "core/process.h"
#include "imageio/colour_profile.h"
#include "imageio/decoders.h"
#include "imageio/orientation.h"
#include "imageio/picture_bounds.h"
#include "imageio/picture_memory.h"
#include "imageio/png_data_check.h"
#include "imageio/row_offer.h"
#include "imageio/shared_with_thread.h"

namespace orv {
namespace {

constexpr size_t png_signature_size = 8;

// The encoded bytes libpng reads from, in order.
struct byte_source {
    const uint8_t* data;
    size_t size;
    size_t at;
};

void read_bytes(png_structp png, png_bytep into, size_t count) {
    auto* src = static_cast<byte_source*>(png_get_io_ptr(png));
    if (count > src->size - src->at) png_error(png, "file ends early");
    std::memcpy(into, src->data + src->at, count);
    src->at += count;
}

// libpng's texts and warnings are not shown; a fatal error jumps straight back to the setjmp of
// png_jmpbuf (returning would make libpng print the text before it jumps).
[[noreturn]] void jump_back(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void stay_silent(png_structp, png_const_charp) {}

// The look ahead at the picture data, on the second thread. The decoding thread fills the fields
// up to `layout` before the thread starts; the second thread reads them and the file's bytes
// until it stores its verdict.
struct data_check : shared_with_thread {
    const uint8_t* data = nullptr;
    size_t size = 0;
    png_data_layout layout{};
    // 1 once the decoding thread wants no verdict any more: written by the decoding thread, read
    // by the second thread (relaxed) between pieces of the stream.
    std::atomic<int32_t> stop{0};
    // Stored once by the second thread (release, then a notify) after its last read of the
    // file's bytes; read by the decoding thread (acquire) between rows, and waited for before
    // the decode returns and the bytes may go.
    std::atomic<png_data_verdict> verdict{png_data_verdict::checking};
};

void run_data_check(void* arg) {
    pthread_setname_np(pthread_self(), "orv-png-check");  // for per-thread tools (top -H, /proc)
    auto* check = static_cast<data_check*>(arg);
    const png_data_verdict verdict =
        check_png_data(check->data, check->size, check->layout, &check->stop);
    check->verdict.store(verdict, std::memory_order_release);
    check->verdict.notify_all();
    let_go(check);
}

// The owner of the second thread: it starts the check and waits for it to end at the latest
// when the owner goes, so that the file's bytes outlive the check's reads. Decoding thread only.
class data_check_thread {
   public:
    data_check_thread() = default;
    data_check_thread(const data_check_thread&) = delete;
    data_check_thread& operator=(const data_check_thread&) = delete;
    ~data_check_thread() {
        if (!check_) return;
        stop();
        check_->verdict.wait(png_data_verdict::checking, std::memory_order_acquire);
        let_go(check_);
    }

    // False (nothing started) when no memory or no thread could be had.
    bool start(const uint8_t* data, size_t size, const png_data_layout& layout) {
        auto* check = new (std::nothrow) data_check;
        if (!check) return false;
        check->data = data;
        check->size = size;
        check->layout = layout;
        if (!start_thread(run_data_check, check)) {
            delete check;
            return false;
        }
        check_ = check;
        return true;
    }
    void wait_for_verdict() const {
        if (check_) check_->verdict.wait(png_data_verdict::checking, std::memory_order_acquire);
    }
    // True once the check has found the rows certain; false while it runs, and for none.
    bool certain() const {
        return check_ &&
               check_->verdict.load(std::memory_order_acquire) == png_data_verdict::certain;
    }
    void stop() {
        if (check_) check_->stop.store(1, std::memory_order_relaxed);
    }

   private:
    data_check* check_ = nullptr;
};

// Everything the decode holds, freed on every way out, also after a jump.
struct png_session {
    png_structp png = nullptr;
    png_infop info = nullptr;
    byte_source source{};
    const row_offer* offer = nullptr;  // this thread's row offer while the picture may be offered
    pending_rows* rows = nullptr;      // the taker's rows once the picture is offered
    data_check_thread check;
    ~png_session() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

// Bytes libpng holds beside our buffer: two rows of the widest layout (8 bytes a pixel), and the
// inflater's window.
uint64_t library_bytes(uint32_t width) {
    return uint64_t{width} * 8 * 2 + (64 << 10);
}

// Rows are published to the taker, and its cancel read, this many at a time.
constexpr uint32_t band_rows = 16;

// The steps below hold no object with a destructor: run_decode's jump guard may leave any of
// them.

// A picture whose rows are final as libpng writes them (not interlaced, no profile to convert,
// upright) may be offered: the look ahead at its data starts on the second thread. A profile or
// orientation in a chunk after the picture data keeps the look ahead from being certain.
void start_data_check(png_session& s) {
    png_structp png = s.png;
    png_infop info = s.info;
    if (!decode_row_offer || png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) return;
    png_charp name = nullptr;
    int compression = 0;
    png_bytep icc = nullptr;
    png_uint_32 icc_size = 0;
    if (png_get_iCCP(png, info, &name, &compression, &icc, &icc_size) & PNG_INFO_iCCP) return;
    png_bytep exif = nullptr;
    png_uint_32 exif_size = 0;
    if ((png_get_eXIf_1(png, info, &exif_size, &exif) & PNG_INFO_eXIf) &&
        exif_orientation(exif, exif_size) != orientation_upright) {
        return;
    }
    png_data_layout layout;
    // png_read_info stops after the first IDAT chunk's length and type.
    layout.first_idat = s.source.at - 8;
    layout.height = png_get_image_height(png, info);
    layout.row_bytes = png_row_bytes(png_get_image_width(png, info), png_get_channels(png, info),
                                     png_get_bit_depth(png, info));
    if (s.check.start(s.source.data, s.source.size, layout)) s.offer = decode_row_offer;
}

void publish_rows(const png_session& s, uint32_t done) {
    s.rows->ready.store(done, std::memory_order_release);
    s.rows->ready.notify_all();
}

// Between rows, once the look ahead is certain: the picture goes to the taker with the rows
// done so far. A taker that declines is not asked again.
void offer_rows(png_session& s, decoded_picture& pic, uint32_t done) {
    if (!s.check.certain()) return;
    const row_offer* offer = s.offer;
    s.offer = nullptr;
    if (!offer->take(pic)) return;
    pic.release = leave_buffer;
    s.rows = offer->rows;
    publish_rows(s, done);
}

// The rows of a picture that is not interlaced, top to bottom, offered and then published a band
// at a time; false when the taker cancels.
bool read_rows(png_session& s, decoded_picture& pic) {
    const uint32_t height = pic.height;
    const size_t stride = size_t{pic.width} * 4;
    for (uint32_t y = 0; y < height; ++y) {
        png_read_row(s.png, pic.rgba + y * stride, nullptr);
        const uint32_t done = y + 1;
        if (done % band_rows != 0 && done != height) continue;
        if (s.rows) {
            publish_rows(s, done);
            if (s.rows->cancel.load(std::memory_order_relaxed) != 0) return false;
        } else if (s.offer && done != height) {
            if (done == band_rows && png_offer_waits_for_check.load(std::memory_order_relaxed))
                s.check.wait_for_verdict();
            offer_rows(s, pic, done);
        }
    }
    return true;
}

// Runs libpng from the signature to the last row. This function holds no object with a
// destructor and reads none of its locals after a jump, so the jump skips nothing.
bool run_decode(png_session& s, decoded_picture& pic) {
    png_structp png = s.png;
    png_infop info = s.info;
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, &s.source, read_bytes);
    png_set_user_limits(png, max_picture_side, max_picture_side);
    // PIL does not check the checksums of the picture data either; ancillary chunks with a bad
    // checksum are dropped quietly.
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_DEFAULT);
    png_read_info(png, info);
    const uint32_t width = png_get_image_width(png, info);
    const uint32_t height = png_get_image_height(png, info);
    const declared_picture declared{width, height, 0, false};
    if (!picture_size_ok(width, height) ||
        !general_size_backed(general_format::png, s.source.data, s.source.size, declared) ||
        !picture_fits_memory(width, height, library_bytes(width))) {
        return false;
    }
    start_data_check(s);
    const int colour_type = png_get_color_type(png, info);
    // Palette to colour, low grey depths to 8 bits, tRNS to an alpha channel; 16 bits to their
    // high byte; grey to three channels; 255 as alpha where the file has none; and B, G, R order.
    png_set_expand(png);
    png_set_strip_16(png);
    if (!(colour_type & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t{width} * 4) return false;
    if (!allocate_picture(pic, width, height)) return false;
    pic.order = pixel_order::argb_words;
    if (passes == 1) return read_rows(s, pic);
    // Interlaced pictures are put together in our buffer over the passes: every row is read
    // and written once per pass, so the rows are handed over all at once.
    const size_t stride = size_t{width} * 4;
    for (int pass = 0; pass < passes; ++pass) {
        for (uint32_t y = 0; y < height; ++y) png_read_row(png, pic.rgba + y * stride, nullptr);
    }
    return true;
}

// Chunks after the picture data (eXIf may come there). A failure here keeps the picture: its
// rows are complete, only the notes after them are lost.
bool read_end(png_session& s) {
    if (setjmp(png_jmpbuf(s.png))) return false;
    png_read_end(s.png, s.info);
    return true;
}

}  // namespace

std::atomic<int32_t> png_offer_waits_for_check{0};

bool decode_png(const uint8_t* data, size_t size, decoded_picture& out) {
    if (size < png_signature_size || png_sig_cmp(data, 0, png_signature_size) != 0) return false;
    decoded_picture pic;
    png_session s;
    s.source = byte_source{data, size, 0};
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, jump_back, stay_silent);
    if (!s.png) return false;
    s.info = png_create_info_struct(s.png);
    if (!s.info) return false;
    const bool ok = run_decode(s, pic);
    s.check.stop();
    // An offered picture is the taker's, complete or cancelled: the decode has succeeded, and
    // once rows_ended is stored this thread touches none of its rows. The chunks after the rows
    // are not read: the look ahead found none that changes a pixel.
    if (s.rows) {
        // libpng failing after the look ahead found the rows certain (no memory for a read
        // buffer): the rows it did not finish are cleared rather than left unwritten. They lie
        // at and below the last published count, which the taker does not read yet.
        if (!ok && pic.rgba && s.rows->cancel.load(std::memory_order_relaxed) == 0) {
            const size_t published = s.rows->ready.load(std::memory_order_relaxed);
            const size_t stride = size_t{pic.width} * 4;
            std::memset(pic.rgba + published * stride, 0, (pic.height - published) * stride);
        }
        s.rows->ready.store(rows_ended, std::memory_order_release);
        s.rows->ready.notify_all();
        out = std::move(pic);
        return true;
    }
    if (!ok) return false;
    read_end(s);
    png_charp name = nullptr;
    int compression = 0;
    png_bytep icc = nullptr;
    png_uint_32 icc_size = 0;
    if (png_get_iCCP(s.png, s.info, &name, &compression, &icc, &icc_size) & PNG_INFO_iCCP) {
        convert_profile_to_srgb(icc, icc_size, pic);
    }
    png_bytep exif = nullptr;
    png_uint_32 exif_size = 0;
    if (png_get_eXIf_1(s.png, s.info, &exif_size, &exif) & PNG_INFO_eXIf) {
        apply_orientation(pic, exif_orientation(exif, exif_size));
    }
    out = std::move(pic);
    return true;
}

}  // namespace orv
