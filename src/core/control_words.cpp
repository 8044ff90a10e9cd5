// Storage of the shared control words; their writers and readers are listed in control_words.h.
// Every thread touches them; all start at zero.
#include "core/control_words.h"

namespace orv {

std::atomic<int32_t> event_pending{0};
std::atomic<uint32_t> pending_error{0};
std::atomic<uint8_t> exit_requested{0};
std::atomic<uint8_t> suspended{0};
std::atomic<uint8_t> close_requested{0};
std::atomic<uint32_t> window_close_request{0};
std::atomic<int32_t> close_intercepted{0};
std::atomic<uint32_t> finished_threads{0};
std::atomic<int32_t> exit_code{0};
std::atomic<int32_t> dialogs_open{0};

}  // namespace orv
