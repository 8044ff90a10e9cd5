// The prefetch: a slot the main thread fills at start-up, a thread that decodes into it, and the
// hand-over to load_image on the program thread.
#include "imageio/picture_prefetch.h"

#include <pthread.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <new>

#include "core/process.h"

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
// marks the slot taken.
enum : int32_t { slot_empty = 0, slot_decoding = 1, slot_ended = 2, slot_taken = 3 };

struct prefetch_slot {
    std::atomic<int32_t> state{slot_empty};
    std::string path;
    file_identity identity;
    decoded_picture picture;
    bool decoded = false;
};

// Never destroyed: an exit while the prefetch thread still decodes must not free the slot under
// it.
prefetch_slot& slot = *new prefetch_slot;

void prefetch_thread_main(void*) {
    pthread_setname_np(pthread_self(), "orv-prefetch");  // for per-thread tools (top -H, /proc)
    decoded_picture pic;
    bool ok = false;
    try {
        ok = decode_picture_file(slot.path, pic);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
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

}  // namespace

void prefetch_picture(const std::string& path) {
    // The last prefetch's thread has ended once the slot is taken (the taker saw it end).
    const int32_t state = slot.state.load(std::memory_order_acquire);
    if (state != slot_empty && state != slot_taken) return;
    slot.decoded = false;
    if (!identify(path, slot.identity)) return;
    slot.path = path;
    slot.state.store(slot_decoding, std::memory_order_relaxed);
    if (!start_thread(prefetch_thread_main, nullptr))
        slot.state.store(slot_empty, std::memory_order_relaxed);
}

bool take_prefetched_picture(const std::string& path, decoded_picture& out) {
    int32_t state = slot.state.load(std::memory_order_acquire);
    if (state == slot_empty || state == slot_taken) return false;
    while (state == slot_decoding) {
        slot.state.wait(slot_decoding, std::memory_order_acquire);
        state = slot.state.load(std::memory_order_acquire);
    }
    slot.state.store(slot_taken, std::memory_order_relaxed);
    decoded_picture pic = std::move(slot.picture);  // freed on return unless handed over
    file_identity now;
    if (!slot.decoded || !identify(path, now) || now != slot.identity) return false;
    out = std::move(pic);
    return true;
}

}  // namespace orv
