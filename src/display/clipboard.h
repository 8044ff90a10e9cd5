// Clipboard text: the program thread reads the X CLIPBOARD selection over an X connection of its
// own, so the window thread never waits for another client; setting the text claims the
// selection over the window's connection while the window thread is parked. No X header is
// needed to use this file. A text is bounded by clipboard_max_bytes (64 MiB), a cap far above any
// real text and far below the memory a picture needs: reading stops once a text passes it, so no
// owner, however long or endless its text, makes the process grow by much more than the cap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "strings/rt_string.h"

namespace orv {

// The longest a clipboard read may take, owner's answer and every incremental piece included;
// a read that runs out of time gives the empty string.
inline constexpr int64_t clipboard_read_timeout_ms = 2000;
// The longest text a read takes. The text of a longer selection is not the text it names, and a
// prefix cut at the cap would be handed on as if it were (the viewer would look for a file named by
// its first line), so such a text reads as unreadable: the empty string, as for a read out of time.
inline constexpr size_t clipboard_max_bytes = size_t{64} << 20;
// Raised by set_clipboard_text for a text longer than the X server takes in one request.
inline constexpr int32_t clipboard_text_too_long = 5;

// The clipboard's text as a new temporary (line breaks kept, no conversion); an owner that does
// not offer text but a URI list (a file manager's copy of files) gives that list. An empty
// temporary when the clipboard is empty, unowned or unreadable, its text is longer than
// clipboard_max_bytes, or the owner does not answer within clipboard_read_timeout_ms. The selection
// is read once per call. When the process starts ending during the read, the program thread parks
// in end_program. Program thread only; never raises an error.
rt_string* clipboard_text();

// Puts text in cut buffer 0 and claims the CLIPBOARD selection for the window (the event hook
// answers other clients' requests). A text longer than one X request can carry raises
// clipboard_text_too_long and changes nothing. Program thread only; without a window it does
// nothing.
void set_clipboard_text(const rt_string* text);

}  // namespace orv
