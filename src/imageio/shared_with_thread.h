// A record that a decoding thread shares with a short-lived second thread it starts (the JPEG
// decoder's lower part, the PNG decoder's look ahead). Both threads hold it, and the one that lets
// go last deletes it, so that the second thread's last call (the wake-up of whoever waits for its
// result) never touches a record the woken thread has already freed.
#pragma once

#include <atomic>
#include <cstdint>

namespace orv {

struct shared_with_thread {
    // Holders left: 2 while both threads hold the record; each thread lowers it once (acq_rel,
    // so that the deleting thread sees every write the other made to the record).
    std::atomic<int32_t> holders{2};
};

// Either thread, once it no longer reads or writes the record.
template <typename Record>
void let_go(Record* record) {
    if (record->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete record;
}

}  // namespace orv
