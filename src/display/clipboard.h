// Clipboard text: the program thread reads the X CLIPBOARD selection over the window's own X
// connection while the window thread is parked. No X header is needed to use this file.
#pragma once

#include "strings/rt_string.h"

namespace orv {

// The clipboard's text as a new temporary (line breaks kept, no conversion); an empty temporary
// when the clipboard is empty, unowned or unreadable. Program thread only; never raises an error.
rt_string* clipboard_text();

// Puts text in cut buffer 0 and claims the CLIPBOARD selection for the window (the event hook
// answers other clients' requests). Program thread only; without a window it does nothing.
void set_clipboard_text(const rt_string* text);

}  // namespace orv
