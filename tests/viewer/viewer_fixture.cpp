// Shared set-up for the viewer's unit tests (see viewer_fixture.h). Test thread only.
#include "viewer/viewer_fixture.h"

#include <atomic>
#include <cstring>

#include "core/control_words.h"
#include "core/dialogs/dialogs.h"
#include "graphics/image_store.h"
#include "input/mouse.h"
#include "strings/number_text.h"

namespace orv::test {

namespace {

// Points the runtime's message-box hook at a function that counts each call and returns 1, then
// sets up the string, image, screen and mouse state for each test. The counter is shared by the
// whole file, so SetUp zeroes it before installing the hook. TearDown removes the hook and clears
// both pending words.
std::atomic<int> dialog_count{0};

int32_t answer_continue(const char*, const char*, const char*, const char*, int32_t) {
    dialog_count.fetch_add(1);
    return 1;
}

}  // namespace

void viewer_runtime::SetUp() {
    pending_error.store(0);
    event_pending.store(0);
    dialog_count.store(0);
    // Installed before the init calls below, so a dialog raised during set-up would also be
    // counted.
    message_box_hook.store(&answer_continue);
    fpu_set_default_mode();
    strings_init();
    image_store_init();
    set_screen(0, 0, 0, 1);
    mouse_init();
}

void viewer_runtime::TearDown() {
    message_box_hook.store(nullptr);
    pending_error.store(0);
    event_pending.store(0);
}

int viewer_runtime::dialogs_shown() {
    return dialog_count.load();
}

std::string viewer_runtime::bytes(const rt_string* s) {
    // Uses the stored length, so zero bytes inside the string are kept.
    return std::string(reinterpret_cast<const char*>(s->data), static_cast<size_t>(s->length));
}

int32_t viewer_runtime::make_image(int32_t width, int32_t height,
                                   const std::vector<uint32_t>& pixels) {
    int32_t h = new_image(width, height, 32, 1);
    image_record* r = resolve_image(h);
    // The copy length comes from the vector, so pixels must hold no more than width x height
    // words.
    std::memcpy(r->pixels, pixels.data(), pixels.size() * sizeof(uint32_t));
    return h;
}

std::vector<uint32_t> viewer_runtime::pixels_of(int32_t handle) {
    image_record* r = resolve_image(handle);
    std::vector<uint32_t> out(static_cast<size_t>(r->width) * r->height);
    std::memcpy(out.data(), r->pixels, out.size() * sizeof(uint32_t));
    return out;
}

}  // namespace orv::test
