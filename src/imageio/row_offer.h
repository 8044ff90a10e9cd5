// A decode that hands its picture over before the last row is in: a decoder that knows its
// outcome early offers the picture, with its rows still to come, to whoever decodes through it;
// the taker uses the rows as pending_rows (graphics/image_store.h) publishes them. The decoding
// thread's own word; any thread may decode, one decode per thread at a time.
#pragma once

#include "graphics/image_store.h"
#include "imageio/decoded_picture.h"

namespace orv {

struct row_offer {
    // Decoding thread: called once the decode cannot fail any more (the header checked, the
    // memory taken, and nothing left that can fail) with the picture whose rows will come in
    // order from the top, in the store's 0xAARRGGBB words. True when it was taken: the buffer
    // is then the taker's (the decoder writes its rows but no longer frees it), the decoder
    // publishes its rows through `rows`, stores rows_ended when it writes no more, stops early
    // when `rows.cancel` is set, and reports success whatever happens after.
    bool (*take)(const decoded_picture& pic) = nullptr;
    pending_rows* rows = nullptr;
};

// The offer of this thread's next decodes, null for none: set by a thread that decodes for a
// consumer who may start before the decode ends (the start-up prefetch), read by the decoders
// that can stream their rows (JPEG, PNG) on the same thread.
extern thread_local const row_offer* decode_row_offer;

// How a decoder's picture lets go of a buffer it has handed over: not at all.
void leave_buffer(void*);

}  // namespace orv
