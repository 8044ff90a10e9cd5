// Key presses and releases (window thread) turned into key codes for the key-hit queue, the
// held-key list and the legacy key buffer, and the program-thread operations that read them.
// The *_event/keyboard_*/special_* handlers and key_press/key_release run on the window thread.
#include "input/keyboard.h"

#include <atomic>

#include "core/control_words.h"
#include "core/errors.h"
#include "core/wake_event.h"
#include "input/key_buffers.h"
#include "input/key_table.h"
#include "input/named_keys.h"

namespace orv {

bool (*alt_enter_handler)() = nullptr;

namespace {

// Window thread writes, program thread reads.
std::atomic<int32_t> pointer_inside_flag{0};

constexpr int32_t code_scroll_state = 200011, code_insert_state = 200012, code_zero_char = 200013;
constexpr int32_t code_insert = extended_code(0x52), code_delete = extended_code(0x53);
constexpr int32_t code_enter = 13, code_del_character = 127;

bool held(int32_t code) {
    return held_keys_contains(code);
}
bool shift_held() {
    return held(code_left_shift) || held(code_right_shift);
}
bool ctrl_held() {
    return held(code_left_ctrl) || held(code_right_ctrl);
}
bool alt_held() {
    return held(code_left_alt) || held(code_right_alt);
}

bool is_keypad_code(int32_t code) {
    return code >= code_keypad_first && code <= code_keypad_last;
}
bool is_keypad_navigation_code(int32_t code) {
    return code >= code_keypad_navigation_first && code <= code_keypad_navigation_last;
}

// The code a keypad key is queued as: its character, or the navigation key it stands for; keypad
// is set for keypad keys.
int32_t queued_code(int32_t code, int32_t& keypad) {
    keypad = 1;
    if (is_keypad_code(code)) return keypad_characters[size_t(code - code_keypad_first)];
    if (const special_key* k = special_key_of_twin(code)) return k->code;
    keypad = 0;
    return code;
}

void queue_hit(int32_t code, int32_t sign) {
    int32_t keypad = 0;
    int32_t c = queued_code(code, keypad);
    key_hits_push(sign * c, keypad);
}

// Close chord and pause key; true when the press was consumed.
bool system_key(int32_t k) {
    bool ctrl = ctrl_held();
    if (k == code_break || (ctrl && (k == code_scroll_lock || k == code_f15))) {
        if (close_intercepted.load(std::memory_order_acquire)) {
            window_close_request.fetch_or(2, std::memory_order_acq_rel);
        } else {
            close_requested.store(1, std::memory_order_release);
        }
        return true;
    }
    if (suspended.load(std::memory_order_acquire) & 1) {
        suspended.fetch_and(static_cast<uint8_t>(~1u), std::memory_order_acq_rel);
        return true;
    }
    if (k == code_pause || (ctrl && k == code_num_lock)) {
        suspended.fetch_or(1, std::memory_order_acq_rel);
        event_pending.store(1, std::memory_order_release);
        program_thread_wake.signal();
        return true;
    }
    return false;
}

// The keystroke a press makes in the legacy buffer, picked by the held modifiers.
void store_legacy(int32_t k) {
    const key_entry* e = key_table_entry(k);
    if (!e) return;  // modifier, lock and system codes have no entry
    int32_t scan = e->v[key_col_scan];
    if (scan == 0) {
        if (k < 256)
            legacy_keys_push(static_cast<uint8_t>(k), 0);
        else
            legacy_keys_push(0, static_cast<uint8_t>(k >> 8));
        return;
    }
    int column = alt_held()     ? key_col_alt
                 : ctrl_held()  ? key_col_ctrl
                 : shift_held() ? key_col_shift
                                : key_col_plain;
    // The navigation codes share the keypad entries with the two keypad columns swapped.
    if (is_keypad_navigation_code(k) && column == key_col_plain)
        column = key_col_keypad_shift;
    else if (is_keypad_navigation_code(k) && column == key_col_shift)
        column = key_col_keypad_digit;
    else if (is_keypad_code(k) && column == key_col_plain)
        column = key_col_keypad_digit;
    else if (is_keypad_code(k) && column == key_col_shift)
        column = key_col_keypad_shift;
    int32_t r = e->v[column];
    if (r == 0) return;
    if (r >= 256)
        legacy_keys_push(0, static_cast<uint8_t>(r >> 8));
    else
        legacy_keys_push(static_cast<uint8_t>(r), static_cast<uint8_t>(scan));
}

void toggle_state(int32_t state_code) {
    if (!held_keys_remove(state_code)) held_keys_add(state_code);
}

void update_shift_state() {
    uint8_t b417 = 0, b418 = 0;
    if (held(code_right_shift)) b417 |= 1;
    if (held(code_left_shift)) b417 |= 2;
    if (ctrl_held()) b417 |= 4;
    if (alt_held()) b417 |= 8;
    if (held(code_scroll_state)) b417 |= 16;
    if (held(code_insert_state)) b417 |= 128;
    if (held(code_left_ctrl)) b418 |= 1;
    if (held(code_left_alt)) b418 |= 2;
    if (held(code_scroll_lock)) b418 |= 16;
    if (held(code_num_lock)) b418 |= 32;
    if (held(code_caps_lock)) b418 |= 64;
    if (held(code_insert)) b418 |= 128;
    shift_state_store(b417, b418);
}

int32_t scan_code_of(int32_t k) {
    if (int32_t m = modifier_scan_code(k)) return m;
    const key_entry* e = key_table_entry(k);
    return e ? e->v[key_col_scan] : 0;
}

bool is_character_code(int32_t c) {
    return c >= 1 && c <= 255;
}

// The codes the presses of each physical key added since its last release (a held key repeats,
// and a repeat under other modifiers adds another code). Window thread only.
constexpr int32_t physical_key_count = 256;
constexpr int codes_per_physical_key = 4;
int32_t physical_codes[physical_key_count][codes_per_physical_key] = {};

bool is_physical_key(int32_t physical) {
    return physical >= 0 && physical < physical_key_count;
}

void note_physical_press(int32_t physical, int32_t k) {
    if (!is_physical_key(physical)) return;
    if (k == 0) k = code_zero_char;
    int32_t* codes = physical_codes[physical];
    for (int i = 0; i < codes_per_physical_key; ++i) {
        if (codes[i] == k) return;
        if (codes[i] == 0) {
            codes[i] = k;
            return;
        }
    }
}

// Releases what the presses of the physical key added; false when it added nothing known.
bool release_physical(int32_t physical) {
    if (!is_physical_key(physical) || physical_codes[physical][0] == 0) return false;
    int32_t* codes = physical_codes[physical];
    for (int i = 0; i < codes_per_physical_key && codes[i] != 0; ++i) {
        key_release(codes[i]);
        codes[i] = 0;
    }
    return true;
}

}  // namespace

// ---- Key processing (window thread) -------------------------------------------------------------

void key_press(int32_t k) {
    if (k == 0) k = code_zero_char;
    bool fresh = held_keys_add(k);
    if (system_key(k)) return;
    if (k == code_enter && alt_held() && alt_enter_handler && alt_enter_handler()) return;
    queue_hit(k, 1);
    store_legacy(k);
    if (fresh && k == code_insert && !shift_held() && !ctrl_held() && !alt_held())
        toggle_state(code_insert_state);
    if (fresh && k == code_scroll_lock && !ctrl_held()) toggle_state(code_scroll_state);
    update_shift_state();
    if (int32_t scan = scan_code_of(k)) scan_log_append(static_cast<uint8_t>(scan));
}

void key_release(int32_t k) {
    if (k == 0) k = code_zero_char;
    held_keys_remove(k);
    queue_hit(k, -1);
    if (int32_t scan = scan_code_of(k)) scan_log_append(static_cast<uint8_t>(scan + 128));
    update_shift_state();
}

int32_t translate_character_key(unsigned char key, int modifiers) {
    int32_t c = key;
    if (modifiers & key_modifier_ctrl) {
        if (c == 10)
            c = 13;
        else if (c >= 1 && c <= 26)
            c += (modifiers & key_modifier_shift) ? 64 : 96;
    }
    if (c == code_del_character) c = code_delete;
    return c;
}

int32_t translate_special_key(int key) {
    const special_key* k = special_key_of_number(key);
    return k ? k->code : 0;
}

// ---- Window-thread handlers ---------------------------------------------------------------------

void keyboard_down(unsigned char key, int modifiers, int32_t physical) {
    int32_t k = translate_character_key(key, modifiers);
    key_press(k);
    note_physical_press(physical, k);
}

// A character key released after Shift (or Ctrl) changed arrives as another character than it
// was pressed as ('Z' down, 'z' up). With the physical key known, its release releases the codes
// its presses added. Without it, every held character of the same unshifted key is released, so
// the held-key list never keeps a code whose release was reported under another name.
void keyboard_up(unsigned char key, int modifiers, int32_t physical) {
    if (release_physical(physical)) return;
    int32_t k = translate_character_key(key, modifiers);
    if (!is_character_code(k)) {
        key_release(k);
        return;
    }
    int32_t base = unshifted_character(k);
    bool released = false;
    for (int32_t c = 1; c <= 255; ++c) {
        if (unshifted_character(c) == base && held(c)) {
            key_release(c);
            released = true;
        }
    }
    if (!released) key_release(k);
}

void special_down(int key, int /*modifiers*/, int32_t physical) {
    if (int32_t k = translate_special_key(key)) {
        key_press(k);
        note_physical_press(physical, k);
    }
}

void special_up(int key, int /*modifiers*/, int32_t physical) {
    if (release_physical(physical)) return;
    if (int32_t k = translate_special_key(key)) key_release(k);
}

void pointer_enter_event() {
    pointer_inside_flag.store(-1, std::memory_order_release);
}

void pointer_leave_event() {
    pointer_inside_flag.store(0, std::memory_order_release);
    for (int32_t code = code_first_modifier; code <= code_last_modifier; ++code) {
        if (held(code)) key_release(code);
    }
}

// ---- Start-up and program-thread operations ---------------------------------------------------

void keyboard_init() {
    build_key_table();
    for (auto& codes : physical_codes)
        for (int32_t& c : codes) c = 0;
    key_hits_reset();
    held_keys_reset();
    legacy_keys_reset();
    scan_log_reset();
    shift_state_store(0, 0);
    pointer_inside_flag.store(0, std::memory_order_relaxed);
}

int32_t key_hit() {
    uint64_t entry = 0;
    if (!key_hits_pop(entry)) return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(entry));
}

// The keypad key that also answers for a code (0 when there is none).
static int32_t keypad_twin(int32_t k) {
    for (size_t i = 0; i < keypad_characters.size(); ++i)
        if (keypad_characters[i] == k) return code_keypad_first + int32_t(i);
    const special_key* row = special_key_of_code(k);
    return row ? row->keypad_twin : 0;
}

int32_t key_down(int32_t code) {
    if (code <= 0) {
        signal_error(error_illegal_function_call);
        return 0;
    }
    if (held(code)) return -1;
    int32_t twin = keypad_twin(code);
    return twin && held(twin) ? -1 : 0;
}

rt_string* key_read_text() {
    uint8_t character = 0, scan = 0;
    if (error_pending() || !legacy_keys_pop(character, scan)) return str_new_temp(0);
    if (character != 0 || scan == 0) {
        rt_string* s = str_new_temp(1);
        s->data[0] = character;
        return s;
    }
    rt_string* s = str_new_temp(2);
    s->data[0] = 0;
    s->data[1] = scan;
    return s;
}

void key_clear(int32_t which, int32_t given) {
    if (error_pending()) return;
    if (given && (which < 1 || which > 3)) {
        signal_error(error_illegal_function_call);
        return;
    }
    if (!given || which == 1) legacy_keys_clear();
    if (!given || which == 2) key_hits_clear();
    if (!given || which == 3) scan_log_clear();
}

int32_t pointer_inside() {
    return pointer_inside_flag.load(std::memory_order_acquire);
}

}  // namespace orv
