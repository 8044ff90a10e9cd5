// The prefetch: a slot the main thread fills at start-up, a thread that decodes into it, and the
// hand-over to load_image on the program thread.
#include "imageio/picture_prefetch.h"

#include <pthread.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <new>

#include "core/process.h"
#include "imageio/row_offer.h"

namespace orv {

namespace {

struct file_identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modified_ns = 0;
    bool operator==(const file_identity&) const = default;
};

bool identify(const std::string& path, file_identity& out) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    out.device = st.st_dev;
    out.inode = st.st_ino;
    out.size = st.st_size;
    out.modified_ns = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

// Who holds the slot: the main thread fills `path` and `identity` before the prefetch thread
// starts (decoding); from then on the prefetch thread owns `picture` and `decoded` until it
// stores ended (release); the program thread takes them over after reading ended (acquire) and
// marks the slot taken. A decode that can no longer fail offers its picture early: the prefetch
// thread fills the streamed_ fields and stores streaming (release); the program thread takes
// the picture over after reading streaming (acquire) while the rows still come through `rows`.
enum : int32_t {
    slot_empty = 0,
    slot_decoding = 1,
    slot_ended = 2,
    slot_taken = 3,
    slot_streaming = 4,
};

struct prefetch_slot {
    std::atomic<int32_t> state{slot_empty};
    // 1 while the prefetch thread runs: stored 1 by the main thread before the thread starts and
    // 0 (release) by the thread as its last touch of the slot; read by the main thread (acquire)
    // before it starts another prefetch.
    std::atomic<int32_t> running{0};
    std::string path;
    file_identity identity;
    decoded_picture picture;
    bool decoded = false;
    bool streamed = false;  // prefetch thread only: the picture was offered and taken
    uint8_t* streamed_pixels = nullptr;
    uint32_t streamed_width = 0, streamed_height = 0;
    pending_rows rows;  // the streamed picture's rows
};

// Never destroyed: an exit while the prefetch thread still decodes must not free the slot under
// it.
prefetch_slot& slot = *new prefetch_slot;

// Prefetch thread, from inside the decode: the picture is offered before its last row. It is
// taken when the file is still the one identified (its bytes are all read by now).
bool take_streamed_picture(const decoded_picture& pic) {
    file_identity now;
    if (!identify(slot.path, now) || now != slot.identity) return false;
    slot.streamed = true;
    slot.streamed_pixels = pic.rgba;
    slot.streamed_width = pic.width;
    slot.streamed_height = pic.height;
    slot.state.store(slot_streaming, std::memory_order_release);
    slot.state.notify_all();
    return true;
}

void prefetch_thread_main(void*) {
    pthread_setname_np(pthread_self(), "orv-prefetch");  // for per-thread tools (top -H, /proc)
    decoded_picture pic;
    bool ok = false;
    const row_offer offer{take_streamed_picture, &slot.rows};
    decode_row_offer = &offer;
    try {
        ok = decode_picture_file(slot.path, pic);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    decode_row_offer = nullptr;
    // A streamed picture is the program thread's: this thread's copy does not free it.
    if (!slot.streamed) {
        // The file must be the one identified before the read, unchanged: a file replaced or
        // written meanwhile may have been read half old, half new.
        file_identity after;
        if (ok && identify(slot.path, after) && after == slot.identity) {
            slot.picture = std::move(pic);
            slot.decoded = true;
        }
        slot.state.store(slot_ended, std::memory_order_release);
        slot.state.notify_all();
    }
    pic = decoded_picture{};
    slot.running.store(0, std::memory_order_release);
}

// Program thread: hands the streamed picture over when `path` still names its file, else
// cancels its decode and frees it.
bool take_streamed(const std::string& path, decoded_picture& out, pending_rows*& rows) {
    slot.state.store(slot_taken, std::memory_order_relaxed);
    decoded_picture pic;
    pic.rgba = slot.streamed_pixels;
    pic.width = slot.streamed_width;
    pic.height = slot.streamed_height;
    pic.order = pixel_order::argb_words;
    file_identity now;
    if (!identify(path, now) || now != slot.identity) {
        cancel_rows(slot.rows);  // then freed on return
        return false;
    }
    out = std::move(pic);
    rows = &slot.rows;
    return true;
}

}  // namespace

void prefetch_picture(const std::string& path) {
    // The last prefetch's thread has ended once the slot is taken (the taker saw it end), and
    // its rows are no longer read once the image store has let go of them.
    const int32_t state = slot.state.load(std::memory_order_acquire);
    if (state != slot_empty && state != slot_taken) return;
    if (slot.running.load(std::memory_order_acquire) != 0 || pending_rows_slot() != 0) return;
    slot.decoded = false;
    slot.streamed = false;
    if (!identify(path, slot.identity)) return;
    slot.path = path;
    slot.rows.ready.store(0, std::memory_order_relaxed);
    slot.rows.cancel.store(0, std::memory_order_relaxed);
    slot.state.store(slot_decoding, std::memory_order_relaxed);
    slot.running.store(1, std::memory_order_relaxed);
    if (!start_thread(prefetch_thread_main, nullptr)) {
        slot.state.store(slot_empty, std::memory_order_relaxed);
        slot.running.store(0, std::memory_order_relaxed);
    }
}

bool take_prefetched_picture(const std::string& path, decoded_picture& out, pending_rows*& rows) {
    rows = nullptr;
    int32_t state = slot.state.load(std::memory_order_acquire);
    if (state == slot_empty || state == slot_taken) return false;
    while (state == slot_decoding) {
        slot.state.wait(slot_decoding, std::memory_order_acquire);
        state = slot.state.load(std::memory_order_acquire);
    }
    if (state == slot_streaming) return take_streamed(path, out, rows);
    slot.state.store(slot_taken, std::memory_order_relaxed);
    decoded_picture pic = std::move(slot.picture);  // freed on return unless handed over
    file_identity now;
    if (!slot.decoded || !identify(path, now) || now != slot.identity) return false;
    out = std::move(pic);
    return true;
}

}  // namespace orv
