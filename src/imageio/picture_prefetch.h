// A picture decoded ahead: start-up begins decoding the file a program will open on a thread of
// its own, so that the decode runs while the window is made, and load_image takes the picture
// over instead of decoding the file again. One prefetch at a time.
#pragma once

#include <string>

#include "graphics/image_store.h"
#include "imageio/decoded_picture.h"

namespace orv {

// Main thread at start-up, before the program thread exists (or a test's thread): when `path`
// names a regular file, starts decoding it (as load_image would without a scaler). Does nothing
// while an earlier prefetch has not been taken over or dropped by take_prefetched_picture, its
// thread still runs, or an image still reads its rows.
void prefetch_picture(const std::string& path);

// load_image, program thread, for a request without a scaler: waits until a prefetch under way
// has ended or offered its picture before the last row (decodes run one at a time), then hands
// its picture over when `path` names the file it decoded, unchanged since (same device, inode,
// size and modification time). With `rows` set, the picture's rows are still being decoded and
// come through it (pending_rows, graphics/image_store.h): the caller attaches them to the image
// it makes, or waits for wait_rows_ended before it reads or frees the buffer. False when there is
// no prefetch, it decoded another file or a changed one, or its decode failed: the caller then
// loads the usual way. Only the first call after a prefetch can answer true; a picture that was
// not taken is freed.
bool take_prefetched_picture(const std::string& path, decoded_picture& out, pending_rows*& rows);

// image_loading.cpp: reads and decodes a file as load_image does for a request without a
// scaler, into 0xAARRGGBB words. Any thread, one decode at a time; may throw std::bad_alloc.
bool decode_picture_file(const std::string& path, decoded_picture& out);

}  // namespace orv
