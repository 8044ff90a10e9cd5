// Glue to libjpeg-turbo: JPEG decoded straight into the picture's buffer as B, G, R, A bytes (the
// image store's 0xAARRGGBB words), with the EXIF orientation (APP1) and the embedded ICC profile
// (APP2, in as many chunks as the file has) applied. Greyscale, progressive, CMYK and YCCK files
// are read; a file that ends early shows what its data holds (libjpeg fills the rest), as other
// viewers show a partial download. Lossless JPEG (SOF3) is refused: this libjpeg-turbo does not
// read it. A large single-scan picture is decoded on two threads (see jpeg_decoder.h); any
// thread may call, one decode per call.
#include <pthread.h>

#include <atomic>
#include <climits>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>

// jpeglib.h uses size_t and FILE without including their headers.
// clang-format off
#include <cstddef>
#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>
// clang-format on

#include "core/process.h"
#include "imageio/colour_profile.h"
#include "imageio/decoders.h"
#include "imageio/jpeg_decoder.h"
#include "imageio/orientation.h"
#include "imageio/picture_bounds.h"
#include "imageio/picture_memory.h"
#include "imageio/row_offer.h"
#include "imageio/shared_with_thread.h"

namespace orv {
namespace {

// A progressive file may have any number of scans, and every scan walks all the picture's
// blocks; real files have about ten. Beyond this many the file is taken for hostile.
constexpr int max_scans = 500;

constexpr int exif_marker = JPEG_APP0 + 1;
constexpr int icc_marker = JPEG_APP0 + 2;

// libjpeg reports a fatal error through error_exit, which must not return: it jumps back to the
// decode's start. Warnings (corrupt data, a file cut short) are only counted.
struct jump_error_manager {
    jpeg_error_mgr base;
    std::jmp_buf back;
};

[[noreturn]] void jump_back(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<jump_error_manager*>(cinfo->err);
    std::longjmp(err->back, 1);
}

void stay_silent(j_common_ptr) {}

void limit_scans(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > max_scans) jump_back(cinfo);
}

constexpr JDIMENSION band_rows = 16;

// Where decoded stored rows go: straight into the picture when it is upright, else a band at a
// time through `band` into their upright places.
struct row_target {
    uint8_t* picture = nullptr;
    uint8_t* band = nullptr;  // band_rows stored rows; none when the picture is upright
    uint32_t width = 0;
    upright_placement placement{};
    pending_rows* rows = nullptr;  // the rows' reader while the decode runs, or none
};

bool cancelled(const row_target& t) {
    return t.rows && t.rows->cancel.load(std::memory_order_relaxed) != 0;
}

// Reads the stored rows from the next one up to `end`, publishing each band to the rows' reader;
// false when libjpeg gives no rows or the reader cancels. Holds no object with a destructor, so
// a jump from the error handler through it skips nothing.
bool read_rows(jpeg_decompress_struct& cinfo, JDIMENSION end, const row_target& t, bool publish) {
    const size_t stride = size_t{t.width} * 4;
    JSAMPROW rows[band_rows];
    while (cinfo.output_scanline < end) {
        if (cancelled(t)) return false;
        const JDIMENSION first = cinfo.output_scanline;
        const JDIMENSION left = end - first;
        const JDIMENSION n = left < band_rows ? left : band_rows;
        for (JDIMENSION i = 0; i < n; ++i) {
            rows[i] = t.band ? t.band + i * stride : t.picture + (first + i) * stride;
        }
        const JDIMENSION got = jpeg_read_scanlines(&cinfo, rows, n);
        if (got == 0) return false;
        if (t.band) place_upright(t.band, first, got, t.width, t.placement, t.picture);
        if (publish) {
            t.rows->ready.store(cinfo.output_scanline, std::memory_order_release);
            t.rows->ready.notify_all();
        }
    }
    return true;
}

// The lower part of a split decode, on the second thread with its own libjpeg object, error
// manager and band buffer over the same bytes. The calling thread fills the fields up to `cinfo`
// before the second thread starts and reads only `ok` afterwards; the second thread owns the rest,
// and the picture's rows from `first_row` on, until it stores `done`.
struct lower_part : shared_with_thread {
    const uint8_t* data = nullptr;
    size_t size = 0;
    J_COLOR_SPACE colour_space = JCS_EXT_BGRA;
    long max_memory = 0;
    JDIMENSION first_row = 0;
    JDIMENSION height = 0;
    row_target target{};  // without a band: the second thread takes its own when turned
    bool turned = false;
    jpeg_decompress_struct cinfo{};
    jump_error_manager err{};
    bool created = false;
    uint8_t* band = nullptr;
    bool ok = false;
    // Written by the second thread (release) after its last write to the picture and to `ok`;
    // the calling thread waits for 1 (acquire) before it reads `ok`, rewrites those rows or frees
    // the picture.
    std::atomic<int32_t> done{0};
};

// The second thread's decode: its own header read of the same bytes, the rows above its part
// skipped (entropy-decoded only, which keeps the coefficient predictions and restart intervals in
// step, without the inverse DCT, upsampling and colour conversion), then its rows. Holds no object
// with a destructor and reads none of its locals after a jump.
bool run_lower_part(lower_part& p) {
    jpeg_decompress_struct& cinfo = p.cinfo;
    cinfo.err = jpeg_std_error(&p.err.base);
    p.err.base.error_exit = jump_back;
    p.err.base.output_message = stay_silent;
    if (setjmp(p.err.back)) return false;
    jpeg_create_decompress(&cinfo);
    p.created = true;
    jpeg_mem_src(&cinfo, p.data, static_cast<unsigned long>(p.size));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) return false;
    cinfo.mem->max_memory_to_use = p.max_memory;
    cinfo.out_color_space = p.colour_space;
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_width != p.target.width || cinfo.output_height != p.height ||
        cinfo.output_components != 4) {
        return false;
    }
    row_target target = p.target;
    if (p.turned) {
        p.band = static_cast<uint8_t*>(std::malloc(size_t{p.target.width} * 4 * band_rows));
        if (!p.band) return false;
        target.band = p.band;
    }
    if (jpeg_skip_scanlines(&cinfo, p.first_row) != p.first_row) return false;
    return read_rows(cinfo, p.height, target, false);
}

void decode_lower_part(void* arg) {
    pthread_setname_np(pthread_self(), "orv-jpeg-lower");  // for per-thread tools (top -H, /proc)
    auto* part = static_cast<lower_part*>(arg);
    const bool ok = run_lower_part(*part);
    if (part->created) jpeg_destroy_decompress(&part->cinfo);
    std::free(part->band);
    part->ok = ok;
    part->done.store(1, std::memory_order_release);
    part->done.notify_all();
    let_go(part);
}

// The owner of the second thread's part: it starts the thread and waits for it to end, in
// join() or at the latest when the owner goes, so that the picture the thread writes into
// outlives its writes.
class lower_thread {
   public:
    lower_thread() = default;
    lower_thread(const lower_thread&) = delete;
    lower_thread& operator=(const lower_thread&) = delete;
    ~lower_thread() {
        if (part_) join();
    }

    // Starts the second thread on a part set up from `setup`; false (nothing started) when no
    // memory or no thread could be had.
    bool start(const lower_part& setup) {
        auto* part = new (std::nothrow) lower_part;
        if (!part) return false;
        part->data = setup.data;
        part->size = setup.size;
        part->colour_space = setup.colour_space;
        part->max_memory = setup.max_memory;
        part->first_row = setup.first_row;
        part->height = setup.height;
        part->target = setup.target;
        part->turned = setup.turned;
        if (!start_thread(decode_lower_part, part)) {
            delete part;
            return false;
        }
        part_ = part;
        return true;
    }
    bool running() const { return part_ != nullptr; }

    // Waits for the second thread to end; true when it decoded all of its rows.
    bool join() {
        part_->done.wait(0, std::memory_order_acquire);
        const bool ok = part_->ok;
        let_go(part_);
        part_ = nullptr;
        return ok;
    }

   private:
    lower_part* part_ = nullptr;
};

// Where the rows are divided: every row on this thread (split_row 0), or the second thread from
// split_row on.
struct row_division {
    JDIMENSION split_row = 0;
};

// Everything the decode holds: the libjpeg object, the profile it assembled, the band buffer and
// the second thread, freed (the thread waited for) on every way out, also after a jump.
struct jpeg_session {
    jpeg_decompress_struct cinfo{};
    jump_error_manager err{};
    jpeg_progress_mgr progress{};
    bool created = false;
    const uint8_t* data = nullptr;
    size_t size = 0;
    JOCTET* icc = nullptr;
    unsigned int icc_size = 0;
    uint8_t* band = nullptr;  // stored rows on their way to an upright picture
    int orientation = orientation_upright;
    bool cmyk = false;
    bool inverted = false;  // CMYK stored inverted (Adobe's APP14 marker)
    long max_memory = 0;
    row_target target{};
    row_division division{};
    bool offered = false;  // the picture was taken before its last row (row_offer.h)
    lower_thread lower;    // declared after what the thread reads: it is waited for first

    // The picture the second thread writes into is declared before the session, so it is
    // freed only after `lower` has waited for the thread.
    ~jpeg_session() {
        if (created) jpeg_destroy_decompress(&cinfo);
        std::free(icc);
        std::free(band);
    }
};

// The EXIF orientation of the first APP1 marker that holds EXIF data.
int orientation_of(const jpeg_decompress_struct& cinfo) {
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        if (m->marker == exif_marker && m->data_length >= 6 &&
            std::memcmp(m->data, "Exif\0\0", 6) == 0) {
            return exif_orientation(m->data, m->data_length);
        }
    }
    return orientation_upright;
}

// Bytes libjpeg holds beside our buffer: a progressive file keeps every coefficient of the
// picture (64 two-byte values per 8 x 8 block of each component) until its last scan.
uint64_t library_bytes(const jpeg_decompress_struct& cinfo) {
    const uint64_t pixels = uint64_t{cinfo.image_width} * cinfo.image_height;
    const uint64_t rows = uint64_t{cinfo.image_width} * 4 * 16;  // row groups and upsampling
    return cinfo.progressive_mode ? pixels * 2 * uint64_t(cinfo.num_components) + rows : rows;
}

// The first row of the second thread's part, chosen so that both threads end about together.
// The second thread also skips the upper rows, which costs it their entropy decoding: a share f
// of decoding them. With the upper part 1 / (2 - f) of the rows both parts take equally long.
// f grows with the compressed bytes a pixel. Measured with libjpeg-turbo 2.1.5 on x86-64, the
// entropy decoding takes about 0.28 ns a pixel plus 6.5 ns a byte of scan data, and the rest
// (inverse DCT, upsampling, colour, and the first writes to the picture's fresh memory) about
// 2 ns a pixel. A photograph at quality 90 has about 0.08 bytes a pixel: f is about 0.28 and the
// upper part about 0.58 of the rows (bench/jpeg_split_bench finds 0.55 to 0.6 best).
JDIMENSION balanced_split_row(JDIMENSION width, JDIMENSION height, uint64_t scan_bytes) {
    const double pixels = double(width) * height;
    const double entropy_ns = 0.28 * pixels + 6.5 * double(scan_bytes);
    const double skipped_share = entropy_ns / (entropy_ns + 2.0 * pixels);
    return JDIMENSION(double(height) / (2.0 - skipped_share));
}

// The division for this file and this request. Only a Huffman-coded file whose one scan holds
// every component is split: a progressive or multi-scan file is entropy-decoded whole before its
// first row, and arithmetic decoding is not skipped row by row. The second libjpeg object's
// buffers must fit in memory too.
row_division division_of(const jpeg_decompress_struct& cinfo, jpeg_split split) {
    if (split.how == jpeg_split::rule::one_thread) return {};
    if (cinfo.progressive_mode || cinfo.arith_code || cinfo.comps_in_scan != cinfo.num_components)
        return {};
    const JDIMENSION height = cinfo.output_height;
    JDIMENSION row = 0;
    if (split.how == jpeg_split::rule::by_size) {
        // After the header the source holds the scan data and what follows it.
        if (uint64_t{cinfo.output_width} * height >= jpeg_split_min_pixels)
            row = balanced_split_row(cinfo.output_width, height, cinfo.src->bytes_in_buffer);
    } else {
        row = split.row;
    }
    if (row == 0 || row >= height) return {};
    if (!picture_fits_memory(cinfo.output_width, height, 2 * library_bytes(cinfo))) return {};
    return {row};
}

// The steps of the decode below each hold no object with a destructor: run_decode's jump guard
// may leave any of them.

// The libjpeg object over the bytes, and the header with the markers kept.
bool read_header(jpeg_session& s) {
    jpeg_decompress_struct& cinfo = s.cinfo;
    jpeg_create_decompress(&cinfo);
    s.created = true;
    s.progress.progress_monitor = limit_scans;
    cinfo.progress = &s.progress;
    jpeg_mem_src(&cinfo, s.data, static_cast<unsigned long>(s.size));
    jpeg_save_markers(&cinfo, exif_marker, 0xFFFF);
    jpeg_save_markers(&cinfo, icc_marker, 0xFFFF);
    return jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK;
}

// The declared size is checked before any pixel memory is taken: within the image record's
// limits, backed by the bytes there are, and within the memory budget with libjpeg's own.
bool size_allowed(jpeg_session& s) {
    const jpeg_decompress_struct& cinfo = s.cinfo;
    const declared_picture declared{cinfo.image_width, cinfo.image_height,
                                    uint32_t(cinfo.num_components), false};
    if (!picture_size_ok(cinfo.image_width, cinfo.image_height) ||
        !general_size_backed(general_format::jpeg, s.data, s.size, declared) ||
        !picture_fits_memory(cinfo.image_width, cinfo.image_height, library_bytes(cinfo))) {
        return false;
    }
    const uint64_t budget = available_memory_bytes();
    s.max_memory = budget > uint64_t(LONG_MAX) ? LONG_MAX : long(budget);
    s.cinfo.mem->max_memory_to_use = s.max_memory;
    return true;
}

// The orientation, the profile and the colour the rows come out in.
bool choose_output(jpeg_session& s) {
    jpeg_decompress_struct& cinfo = s.cinfo;
    s.orientation = orientation_of(cinfo);
    if (!jpeg_read_icc_profile(&cinfo, &s.icc, &s.icc_size)) {
        s.icc = nullptr;
        s.icc_size = 0;
    }
    s.cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    s.inverted = s.cmyk && cinfo.saw_Adobe_marker;
    // libjpeg-turbo writes B, G, R and 255 itself, from colour and from greyscale alike; CMYK comes
    // out as four ink bytes a pixel (YCCK turned into CMYK) and is converted afterwards.
    cinfo.out_color_space = s.cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_calc_output_dimensions(&cinfo);
    return cinfo.output_components == 4;
}

// The picture's memory, and for a turned or mirrored picture the band its rows pass through:
// each band is put straight into its upright place, so that a portrait photo never needs the
// stored picture and the upright one at once.
bool take_picture_memory(jpeg_session& s, decoded_picture& pic) {
    const uint32_t width = s.cinfo.output_width, height = s.cinfo.output_height;
    const bool swapped = orientation_swaps_sides(s.orientation);
    if (!allocate_picture(pic, swapped ? height : width, swapped ? width : height)) return false;
    s.target = {pic.rgba, nullptr, width, placement_of(s.orientation, width, height), nullptr};
    if (s.orientation != orientation_upright) {
        s.band = static_cast<uint8_t*>(std::malloc(size_t{width} * 4 * band_rows));
        if (!s.band) return false;
        s.target.band = s.band;
    }
    return true;
}

// Starts the second thread before this thread's own decode, so that both run at once; without
// it (no thread to be had) this thread decodes every row.
void start_lower_part(jpeg_session& s, jpeg_split split) {
    s.division = division_of(s.cinfo, split);
    if (!s.division.split_row) return;
    lower_part setup;
    setup.data = s.data;
    setup.size = s.size;
    setup.colour_space = s.cinfo.out_color_space;
    setup.max_memory = s.max_memory;
    setup.first_row = s.division.split_row;
    setup.height = s.cinfo.output_height;
    // The second thread publishes nothing (its rows become the reader's when it has ended) but
    // stops when the reader cancels.
    const row_offer* offer = decode_row_offer;
    setup.target = {s.target.picture, nullptr, s.target.width, s.target.placement,
                    offer ? offer->rows : nullptr};
    setup.turned = s.orientation != orientation_upright;
    if (!s.lower.start(setup)) s.division = {};
}

// Once libjpeg has started (every scan of a progressive or multi-scan file read, every buffer
// taken), an upright picture that needs no pass over its pixels afterwards (CMYK or a profile)
// can fail no more: libjpeg fills data that is damaged or missing, and the lower part's rows are
// decoded here when its thread fails. Such a picture is offered to the thread's taker.
void offer_rows(jpeg_session& s, decoded_picture& pic) {
    const row_offer* offer = decode_row_offer;
    if (!offer || s.cmyk || s.icc || s.orientation != orientation_upright) return;
    pic.order = pixel_order::argb_words;
    if (!offer->take(pic)) return;
    pic.release = leave_buffer;
    s.offered = true;
    s.target.rows = offer->rows;
}

void publish_all_rows(const jpeg_session& s) {
    if (!s.offered) return;
    s.target.rows->ready.store(s.cinfo.output_height, std::memory_order_release);
    s.target.rows->ready.notify_all();
}

// This thread's rows, then the lower part's when its thread failed: the picture is then what
// the one-thread decode gives, and a file whose lower part is damaged fails as it does. The
// rest of the file (markers after the picture, the end marker) is not read: a picture complete
// up to here is shown even when what follows is damaged.
bool read_all_rows(jpeg_session& s) {
    jpeg_decompress_struct& cinfo = s.cinfo;
    const JDIMENSION height = cinfo.output_height;
    const bool split = s.lower.running();
    if (!read_rows(cinfo, split ? s.division.split_row : height, s.target, s.offered)) return false;
    if (!split) return true;
    if (s.lower.join()) {
        publish_all_rows(s);
        return true;
    }
    return read_rows(cinfo, height, s.target, s.offered);
}

// Runs libjpeg from the header to the last row, the lower rows on a second thread when `split`
// asks for it. This guard holds no object with a destructor and reads none of its locals after
// a jump, so the jump from the error handler skips nothing; the session waits for the second
// thread however the decode ends.
bool run_decode(jpeg_session& s, jpeg_split split, decoded_picture& pic) {
    s.cinfo.err = jpeg_std_error(&s.err.base);
    s.err.base.error_exit = jump_back;
    s.err.base.output_message = stay_silent;
    if (setjmp(s.err.back)) return false;
    if (!read_header(s) || !size_allowed(s) || !choose_output(s)) return false;
    if (!take_picture_memory(s, pic)) return false;
    start_lower_part(s, split);
    jpeg_start_decompress(&s.cinfo);
    offer_rows(s, pic);
    return read_all_rows(s);
}

// PIL's conversion of ink to light without a profile: each channel is (255 - ink) x (255 - K)
// / 255, rounded the same way, so that a CMYK JPEG shows the colours the reference shows.
uint8_t light(uint8_t ink, uint8_t not_black) {
    const unsigned t = unsigned(ink) * not_black + 128;
    const unsigned ink_part = (t + (t >> 8)) >> 8;
    return uint8_t(not_black - ink_part);
}

void cmyk_to_bgra(decoded_picture& pic, bool inverted) {
    uint8_t* p = pic.rgba;
    const size_t n = size_t{pic.width} * pic.height;
    for (size_t i = 0; i < n; ++i, p += 4) {
        uint8_t c = p[0], m = p[1], y = p[2], k = p[3];
        if (inverted)
            c = uint8_t(255 - c), m = uint8_t(255 - m), y = uint8_t(255 - y), k = uint8_t(255 - k);
        const uint8_t not_black = uint8_t(255 - k);
        p[0] = light(y, not_black);
        p[1] = light(m, not_black);
        p[2] = light(c, not_black);
        p[3] = 255;
    }
}

}  // namespace

bool decode_jpeg(const uint8_t* data, size_t size, decoded_picture& out) {
    return decode_jpeg_split(data, size, out, jpeg_split_by_size);
}

bool decode_jpeg_split(const uint8_t* data, size_t size, decoded_picture& out, jpeg_split split) {
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
    decoded_picture pic;  // before the session: freed after the second thread has ended
    bool ok = false;
    pending_rows* offered_to = nullptr;
    {
        jpeg_session s;
        s.data = data;
        s.size = size;
        ok = run_decode(s, split, pic);
        if (s.offered) offered_to = s.target.rows;
        if (ok && s.cmyk) {
            if (!s.icc || !convert_cmyk_profile_to_srgb(s.icc, s.icc_size, s.inverted, pic)) {
                cmyk_to_bgra(pic, s.inverted);
            }
        }
        if (ok) pic.order = pixel_order::argb_words;
        if (ok && s.icc && !s.cmyk) convert_profile_to_srgb(s.icc, s.icc_size, pic);
    }
    // An offered picture is the taker's, complete or cancelled: the decode has succeeded, and
    // from here on this thread touches none of its rows.
    if (offered_to) {
        offered_to->ready.store(rows_ended, std::memory_order_release);
        offered_to->ready.notify_all();
        ok = true;
    }
    if (!ok) return false;
    out = std::move(pic);
    return true;
}

}  // namespace orv
