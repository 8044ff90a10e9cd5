// The mouse queue: the window thread appends messages for button, motion and wheel events; the
// program thread walks them with mouse_input and converts positions to page coordinates on demand.
// Single-writer ring: the window thread moves only the write index, the program thread only the
// read index.
#include "input/mouse.h"

#include <atomic>
#include <cmath>

#include "core/devices.h"
#include "core/errors.h"
#include "core/wake_event.h"
#include "display/picture_rect.h"
#include "graphics/image_store.h"
#include "strings/number_text.h"

namespace orv {

namespace {

constexpr uint32_t queue_size = 65536;

// A message packed in two words so that a reader never sees half a field: word 0 holds x, y (16
// bits each) and the buttons (high 32 bits); word 1 holds dx and dy.
struct packed_message {
    std::atomic<uint64_t> position_buttons{0};
    std::atomic<uint32_t> movement{0};
};

struct mouse_message {
    int16_t x = 0, y = 0;
    uint32_t buttons = 0;
    int16_t dx = 0, dy = 0;
};

// Slots: written by the window thread (the slot after the write index), read by the program thread.
packed_message queue[queue_size];
// Newest message: window thread writes (release), program thread reads (acquire).
std::atomic<uint32_t> write_index{0};
// Current message: program thread only (atomic so that a reset from the tests is clean).
std::atomic<uint32_t> read_index{0};

// The virtual mouse device (window thread writes, nothing in the runtime reads it yet).
std::atomic<int32_t> virtual_buttons[3];
std::atomic<float> virtual_axis_x{0}, virtual_axis_y{0}, virtual_wheel{0};

mouse_message load(uint32_t slot) {
    uint64_t w0 = queue[slot].position_buttons.load(std::memory_order_relaxed);
    uint32_t w1 = queue[slot].movement.load(std::memory_order_relaxed);
    mouse_message m;
    m.x = static_cast<int16_t>(w0 & 0xFFFF);
    m.y = static_cast<int16_t>((w0 >> 16) & 0xFFFF);
    m.buttons = static_cast<uint32_t>(w0 >> 32);
    m.dx = static_cast<int16_t>(w1 & 0xFFFF);
    m.dy = static_cast<int16_t>(w1 >> 16);
    return m;
}

// Window thread: the slot after the write index receives m, then the write index moves to it.
void append(const mouse_message& m) {
    uint32_t next = (write_index.load(std::memory_order_relaxed) + 1) % queue_size;
    uint64_t w0 = static_cast<uint16_t>(m.x) |
                  (static_cast<uint64_t>(static_cast<uint16_t>(m.y)) << 16) |
                  (static_cast<uint64_t>(m.buttons) << 32);
    uint32_t w1 =
        static_cast<uint16_t>(m.dx) | (static_cast<uint32_t>(static_cast<uint16_t>(m.dy)) << 16);
    queue[next].position_buttons.store(w0, std::memory_order_relaxed);
    queue[next].movement.store(w1, std::memory_order_relaxed);
    write_index.store(next, std::memory_order_release);
    program_thread_wake.signal();  // after the message is published: the woken reader finds it
}

mouse_message newest() {
    return load(write_index.load(std::memory_order_relaxed));
}

float axis_fraction(int pos, int32_t size) {
    if (size <= 1) return 0;
    float f = 2.0f * static_cast<float>(pos) / static_cast<float>(size - 1) - 1.0f;
    return f < -1 ? -1 : f > 1 ? 1 : f;
}

void update_virtual_position(int x, int y) {
    int32_t ww = picture_rect.window_width.load(std::memory_order_acquire);
    int32_t wh = picture_rect.window_height.load(std::memory_order_acquire);
    virtual_axis_x.store(axis_fraction(x, ww ? ww : 640), std::memory_order_relaxed);
    virtual_axis_y.store(axis_fraction(y, wh ? wh : 400), std::memory_order_relaxed);
}

void update_virtual_button(int b, bool down) {
    if (b >= 1 && b <= 3) virtual_buttons[b - 1].store(down ? -1 : 0, std::memory_order_relaxed);
    // Wheel steps show on the wheel axis for a moment only: set, then reset at once.
    if (down && (b == 4 || b == 5)) {
        virtual_wheel.store(b == 4 ? -1.0f : 1.0f, std::memory_order_relaxed);
        virtual_wheel.store(0.0f, std::memory_order_relaxed);
    }
}

// Button b (1-based) pressed or released at (x, y): one message.
void button_message(int b, bool down, int x, int y) {
    if (b < 1 || b > 32) return;
    mouse_message m = newest();
    uint32_t bit = 1u << (b - 1);
    m.buttons = down ? (m.buttons | bit) : (m.buttons & ~bit);
    m.x = static_cast<int16_t>(x);
    m.y = static_cast<int16_t>(y);
    m.dx = m.dy = 0;
    append(m);
    update_virtual_position(x, y);
    update_virtual_button(b, down);
}

// Program thread: is a given device number a mouse device?
bool device_ok(int32_t number, int32_t given) {
    if (!given) return true;
    if (number >= 1 && number <= device_count() && device(number).kind == device_kind::mouse)
        return true;
    signal_error(error_invalid_handle);
    return false;
}

mouse_message current() {
    return load(read_index.load(std::memory_order_relaxed));
}

// The visible page's size along one axis and, for a text page, its cell size.
void page_axis(bool vertical, int32_t& page_size, int32_t& cell_size) {
    const image_record* page = display_page();
    page_size = 0;
    cell_size = 0;
    if (!page) return;
    page_size = vertical ? page->height : page->width;
    if (page->text) {
        cell_size = vertical ? font_height(page->font) : font_width(page->font);
        if (cell_size <= 0) cell_size = vertical ? 16 : 8;
    }
}

}  // namespace

void mouse_init() {
    // Only the slots that hold a message are written: the ring's megabyte of static storage then
    // takes memory only as far as messages have reached.
    for (auto& m : queue) {
        if (m.position_buttons.load(std::memory_order_relaxed) != 0)
            m.position_buttons.store(0, std::memory_order_relaxed);
        if (m.movement.load(std::memory_order_relaxed) != 0)
            m.movement.store(0, std::memory_order_relaxed);
    }
    write_index.store(0, std::memory_order_relaxed);
    read_index.store(0, std::memory_order_relaxed);
    for (auto& b : virtual_buttons) b.store(0, std::memory_order_relaxed);
    virtual_axis_x.store(0, std::memory_order_relaxed);
    virtual_axis_y.store(0, std::memory_order_relaxed);
    virtual_wheel.store(0, std::memory_order_relaxed);
}

// ---- Window-thread handlers ---------------------------------------------------------------------

void mouse_button_event(int button, int state, int x, int y) {
    if (state != 0 && state != 1) return;
    button_message(button + 1, state == 0, x, y);
}

void mouse_motion_event(int x, int y) {
    mouse_message m = newest();
    m.dx = static_cast<int16_t>(static_cast<int16_t>(x) - m.x);
    m.dy = static_cast<int16_t>(static_cast<int16_t>(y) - m.y);
    m.x = static_cast<int16_t>(x);
    m.y = static_cast<int16_t>(y);
    append(m);
    m.dx = m.dy = 0;
    append(m);
    update_virtual_position(x, y);
}

void mouse_wheel_event(int /*wheel*/, int direction, int x, int y) {
    if (direction == 0) return;
    int b = direction > 0 ? 4 : 5;
    button_message(b, true, x, y);
    button_message(b, false, x, y);
}

// ---- Program-thread operations ------------------------------------------------------------------

int32_t mouse_input(int32_t number, int32_t given) {
    if (!device_ok(number, given)) return 0;
    uint32_t r = read_index.load(std::memory_order_relaxed);
    if (r == write_index.load(std::memory_order_acquire)) return 0;
    read_index.store((r + 1) % queue_size, std::memory_order_relaxed);
    return -1;
}

bool mouse_messages_waiting() {
    return read_index.load(std::memory_order_relaxed) !=
           write_index.load(std::memory_order_acquire);
}

float convert_mouse_axis(int32_t window_pos, int32_t offset, float scale, int32_t frame_size,
                         int32_t page_size, int32_t cell_size) {
    float p = static_cast<float>(window_pos - offset);
    float f = (p + 0.5f) / scale - 0.5f;
    int32_t r = round_single(f);
    if (r < 0) r = 0;
    if (r >= frame_size) r = frame_size - 1;
    if (cell_size <= 0) {
        if (r >= page_size) r = page_size - 1;
        return static_cast<float>(r);
    }
    int32_t limit = page_size * cell_size - 1;
    if (r > limit) r = limit;
    return std::floor(static_cast<float>(r) / static_cast<float>(cell_size)) + 1.0f;
}

float mouse_x(int32_t number, int32_t given) {
    if (!device_ok(number, given)) return 0;
    int32_t page_size = 0, cell = 0;
    page_axis(false, page_size, cell);
    return convert_mouse_axis(current().x, picture_rect.x_offset.load(std::memory_order_acquire),
                              picture_rect.scale_x.load(std::memory_order_acquire),
                              picture_rect.frame_width.load(std::memory_order_acquire), page_size,
                              cell);
}

float mouse_y(int32_t number, int32_t given) {
    if (!device_ok(number, given)) return 0;
    int32_t page_size = 0, cell = 0;
    page_axis(true, page_size, cell);
    return convert_mouse_axis(current().y, picture_rect.y_offset.load(std::memory_order_acquire),
                              picture_rect.scale_y.load(std::memory_order_acquire),
                              picture_rect.frame_height.load(std::memory_order_acquire), page_size,
                              cell);
}

int32_t mouse_button(int32_t n, int32_t number, int32_t given) {
    if (!device_ok(number, given)) return 0;
    if (n <= 0) {
        signal_error(error_illegal_function_call);
        return 0;
    }
    static constexpr uint32_t bits[4] = {0, 1, 4, 2};  // left, right, middle
    if (n > 3) return 0;
    return (current().buttons & bits[n]) ? -1 : 0;
}

int32_t mouse_wheel(int32_t number, int32_t given) {
    if (!device_ok(number, given)) return 0;
    uint32_t b = current().buttons;
    bool up = b & 8, down = b & 16;
    return up && !down ? -1 : down && !up ? 1 : 0;
}

int32_t mouse_movement_x(int32_t number, int32_t given) {
    return device_ok(number, given) ? current().dx : 0;
}

int32_t mouse_movement_y(int32_t number, int32_t given) {
    return device_ok(number, given) ? current().dy : 0;
}

}  // namespace orv
