// Frame production and hand-over: which frame is written, when a page counts as unchanged, what
// the renderer takes, and the pixels of 32-bit and palette pages.
#include "display/display_frames.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/control_words.h"
#include "core/dialogs/dialogs.h"
#include "display/frame_production.h"
#include "display/window_requests.h"
#include "graphics/display_sync.h"
#include "graphics/image_store.h"

namespace orv {
namespace {

// The page the fake reader shows; null pixels means "no visible page".
page_view test_page;
bool read_test_page(page_view& v) {
    v = test_page;
    return test_page.pixels != nullptr;
}

std::vector<std::string> alerts;
int32_t record_alert(const char*, const char* message, const char*, const char*, int32_t) {
    alerts.emplace_back(message);
    return 1;
}

class frame_test : public ::testing::Test {
   protected:
    void SetUp() override {
        reset_display_frames_for_test();
        display_pause = display_pause_state::idle;
        frame_compare_valid = 0;
        start_hidden = 0;
        test_page = page_view{};
        alerts.clear();
        message_box_hook = record_alert;
    }
    void TearDown() override {
        message_box_hook = nullptr;
        display_record = nullptr;
        reset_display_frames_for_test();
    }

    void show_32(std::vector<uint32_t>& px, int32_t w, int32_t h) {
        test_page = page_view{};
        test_page.width = w;
        test_page.height = h;
        test_page.bits_per_pixel = 32;
        test_page.mode = 32;
        test_page.pixels = reinterpret_cast<uint8_t*>(px.data());
    }
    static void produce() { produce_frame_using(read_test_page); }
    static int count_in(int32_t state) {
        int n = 0;
        for (auto& f : display_frames) n += f.state.load() == state;
        return n;
    }
    static display_frame* newest_ready() {
        display_frame* best = nullptr;
        for (auto& f : display_frames)
            if (f.state == frame_ready && (!best || f.order > best->order)) best = &f;
        return best;
    }
    static std::vector<uint32_t> pixels_of(const display_frame& f) {
        return std::vector<uint32_t>(f.pixels, f.pixels + size_t(f.width) * f.height);
    }
};

TEST_F(frame_test, a_32_bit_page_is_copied_into_the_highest_free_frame) {
    std::vector<uint32_t> px = {0xFF112233, 0x00ABCDEF, 0x80000001, 0xFFFFFFFF, 1, 2};
    show_32(px, 3, 2);
    produce();
    const display_frame& f = display_frames[2];
    EXPECT_EQ(f.state.load(), frame_ready);
    EXPECT_EQ(f.order.load(), 1);
    EXPECT_EQ(f.width, 3);
    EXPECT_EQ(f.height, 2);
    EXPECT_EQ(pixels_of(f), px);
    EXPECT_EQ(latest_frame_order.load(), 1);
    EXPECT_EQ(next_frame_order.load(), 2);
    EXPECT_EQ(frame_compare_valid.load(), 1);
    EXPECT_EQ(frame_done.load(), 1);
}

TEST_F(frame_test, unchanged_page_is_discarded_but_counted) {
    std::vector<uint32_t> px(12, 0xFF000000);
    show_32(px, 4, 3);
    produce();
    produce();
    EXPECT_EQ(count_in(frame_ready), 1);
    EXPECT_EQ(count_in(frame_free), 2);
    EXPECT_EQ(latest_frame_order.load(), 2);
    EXPECT_EQ(next_frame_order.load(), 3);

    px[5] = 0xFF00FF00;  // one pixel changed
    produce();
    EXPECT_EQ(count_in(frame_ready), 2);
    EXPECT_EQ(pixels_of(*newest_ready()), px);
}

// The renderer updates only the rows a frame names as changed against the frame it holds, so the
// band must cover every differing row and, where it can, no more; a frame whose rows all came
// back to the previous picture is no new frame.
TEST_F(frame_test, changed_rows_are_the_band_that_differs_from_the_previous_frame) {
    struct band_case {
        const char* name;
        std::vector<int32_t> rows;  // rows given a new pixel
        int32_t from, to;
    };
    const band_case cases[] = {
        {"top row", {0}, 0, 0},
        {"bottom row", {5}, 5, 5},
        {"two rows apart", {1, 4}, 1, 4},
        {"every row", {0, 1, 2, 3, 4, 5}, 0, 5},
    };
    for (const auto& c : cases) {
        reset_display_frames_for_test();
        std::vector<uint32_t> px(8 * 6, 0xFF000000);
        show_32(px, 8, 6);
        produce();
        const int64_t first_order = newest_ready()->order.load();
        EXPECT_EQ(newest_ready()->base_order, 0) << c.name << ": the first frame is whole";
        for (int32_t y : c.rows) px[size_t(y) * 8 + size_t(y)] = 0xFF0000FF;
        produce();
        const display_frame* f = newest_ready();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->order.load(), first_order + 1) << c.name;
        EXPECT_EQ(f->base_order, first_order) << c.name;
        EXPECT_EQ(f->changed_from, c.from) << c.name;
        EXPECT_EQ(f->changed_to, c.to) << c.name;
        EXPECT_EQ(pixels_of(*f), px) << c.name;
    }

    reset_display_frames_for_test();
    std::vector<uint32_t> px(8 * 6, 0xFF000000);
    show_32(px, 8, 6);
    produce();
    px[3 * 8] = 0xFF00FF00;
    produce();
    px[3 * 8] = 0xFF000000;  // back to the first picture: differs from the newest frame
    produce();
    EXPECT_EQ(count_in(frame_ready), 3);
    EXPECT_EQ(newest_ready()->changed_from, 3);
    EXPECT_EQ(newest_ready()->changed_to, 3);
    EXPECT_EQ(pixels_of(*newest_ready()), px);
}

// The renderer skips to the newest ready frame, so a frame made while its predecessor still waits
// names the predecessor's base and covers both bands; once the renderer has taken the predecessor,
// the band is against that frame alone.
TEST_F(frame_test, band_reaches_back_past_a_frame_the_renderer_has_not_taken) {
    std::vector<uint32_t> px(8 * 6, 0xFF000000);
    show_32(px, 8, 6);
    produce();
    display_frame* first = take_newest_display_frame(0);
    ASSERT_NE(first, nullptr);
    const int64_t first_order = first->order.load();
    px[1 * 8] = 0xFF0000FF;
    produce();  // ready, not taken
    px[4 * 8] = 0xFF0000FF;
    produce();
    display_frame* third = newest_ready();
    EXPECT_EQ(third->base_order, first_order);
    EXPECT_EQ(third->changed_from, 1);
    EXPECT_EQ(third->changed_to, 4);

    ASSERT_NE(take_newest_display_frame(first_order), nullptr);  // the renderer takes the third
    px[2 * 8] = 0xFF0000FF;
    produce();
    EXPECT_EQ(newest_ready()->base_order, third->order.load());
    EXPECT_EQ(newest_ready()->changed_from, 2);
    EXPECT_EQ(newest_ready()->changed_to, 2);
}

TEST_F(frame_test, reasons_to_produce_an_unchanged_page) {
    std::vector<uint32_t> px(12, 0xFF000000);
    show_32(px, 4, 3);
    produce();
    frame_force_refresh = 1;
    produce();
    EXPECT_EQ(count_in(frame_ready), 2) << "forced refresh";
    EXPECT_EQ(frame_force_refresh.load(), 0);

    frame_compare_valid = 0;  // a page operation the comparison cannot see
    produce();
    EXPECT_EQ(count_in(frame_ready), 3) << "comparison invalid";
}

TEST_F(frame_test, resized_page_is_produced_even_with_equal_bytes) {
    std::vector<uint32_t> px(12, 0xFF336699);
    show_32(px, 4, 3);
    produce();
    show_32(px, 3, 2);  // the first 6 pixels are the same
    produce();
    display_frame* f = newest_ready();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->order.load(), 2);
    EXPECT_EQ(f->width, 3);
    EXPECT_EQ(f->height, 2);
}

TEST_F(frame_test, hidden_software_layer_discards_changed_pages_of_the_same_size) {
    std::vector<uint32_t> px(4, 1);
    show_32(px, 2, 2);
    produce();
    software_layer_position = 0;
    px[0] = 2;
    produce();
    EXPECT_EQ(count_in(frame_ready), 1);
    EXPECT_EQ(latest_frame_order.load(), 2);
}

TEST_F(frame_test, no_visible_page_frees_the_frame) {
    produce();
    EXPECT_EQ(count_in(frame_free), 3);
    EXPECT_EQ(latest_frame_order.load(), 1);
    EXPECT_EQ(frame_done.load(), 1);
}

TEST_F(frame_test, full_house_reuses_the_oldest_ready_frame) {
    std::vector<uint32_t> px(4, 0);
    show_32(px, 2, 2);
    produce();  // order 1 into frame 2
    display_frame* shown = take_newest_display_frame(0);
    ASSERT_EQ(shown, &display_frames[2]);
    px[0] = 1, produce();  // order 2 into frame 1
    px[0] = 2, produce();  // order 3 into frame 0
    px[0] = 3, produce();  // order 4: no frame free, frame 1 (order 2) is the oldest ready
    EXPECT_EQ(display_frames[1].order.load(), 4);
    EXPECT_EQ(display_frames[1].state.load(), frame_ready);
    EXPECT_EQ(display_frames[1].pixels[0], 3u);
    EXPECT_EQ(display_frames[0].order.load(), 3);
    EXPECT_EQ(display_frames[2].state.load(), frame_on_screen);
}

TEST_F(frame_test, no_frame_at_all_raises_the_alert_and_keeps_the_order) {
    for (auto& f : display_frames) f.state = frame_on_screen;
    std::vector<uint32_t> px(4, 0);
    show_32(px, 2, 2);
    produce();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "Software frame buffer: Failed to find available frame");
    EXPECT_EQ(next_frame_order.load(), 1);
}

TEST_F(frame_test, renderer_takes_the_newest_and_releases_the_older) {
    std::vector<uint32_t> px(4, 0);
    show_32(px, 2, 2);
    produce();
    display_frame* first = take_newest_display_frame(0);
    ASSERT_NE(first, nullptr);
    px[0] = 7, produce();
    px[0] = 8, produce();
    display_frame* second = take_newest_display_frame(first->order);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->order.load(), 3);
    EXPECT_EQ(second->state.load(), frame_on_screen);
    EXPECT_EQ(count_in(frame_on_screen), 1);
    EXPECT_EQ(count_in(frame_free), 2);
    EXPECT_EQ(shown_display_frame(), second);
    EXPECT_EQ(take_newest_display_frame(second->order), nullptr);
}

// A long rest gives back the buffers of the frames nobody shows; the shown frame keeps its own (the
// next frame is compared with it, and the renderer, asked to give back its texture, uploads it
// again from there), and frames written meanwhile are whole again. While automatic frames run the
// frame thread owns the buffers and nothing is given back. The texture is asked back once, and up
// again once when a rest ends, whether or not a frame came between.
TEST_F(frame_test, a_long_rest_gives_back_only_the_buffers_of_frames_not_shown) {
    std::vector<uint32_t> px(6, 0x11);
    show_32(px, 3, 2);
    auto_display = auto_display_mode::off;
    produce();
    px[0] = 7, produce();
    px[0] = 8, produce();
    display_frame* shown = take_newest_display_frame(0);
    ASSERT_NE(shown, nullptr);
    const auto buffers = [] {
        int n = 0;
        for (auto& f : display_frames) n += f.pixels != nullptr;
        return n;
    };
    ASSERT_EQ(buffers(), 3);

    auto_display = auto_display_mode::on;
    give_back_resting_memory();
    EXPECT_EQ(buffers(), 3);
    EXPECT_EQ(frame_texture_release.load(), 0);

    auto_display = auto_display_mode::off;
    give_back_resting_memory();
    EXPECT_EQ(buffers(), 1);
    EXPECT_NE(shown->pixels, nullptr);
    EXPECT_EQ(pixels_of(*shown), px);
    EXPECT_EQ(frame_texture_release.exchange(0), frame_texture_ask::give_back);
    give_back_resting_memory();
    EXPECT_EQ(frame_texture_release.load(), frame_texture_ask::none);
    take_up_resting_memory();
    EXPECT_EQ(frame_texture_release.exchange(0), frame_texture_ask::take_up);
    take_up_resting_memory();
    EXPECT_EQ(frame_texture_release.load(), frame_texture_ask::none);
    give_back_resting_memory();
    EXPECT_EQ(frame_texture_release.exchange(0), frame_texture_ask::give_back);
    EXPECT_EQ(buffers(), 1);

    px[5] = 9, produce();
    display_frame* next = newest_ready();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(pixels_of(*next), px);
    EXPECT_EQ(next->changed_from, 1);  // still a band against the shown frame
    EXPECT_EQ(next->changed_to, 1);
}

TEST_F(frame_test, pause_request_is_acknowledged_without_producing) {
    std::vector<uint32_t> px(4, 0);
    show_32(px, 2, 2);
    display_pause = display_pause_state::requested;
    produce();
    EXPECT_EQ(display_pause.load(), display_pause_state::acknowledged);
    EXPECT_EQ(count_in(frame_free), 3);
    EXPECT_EQ(frame_done.load(), 1);
    EXPECT_EQ(next_frame_order.load(), 1);
}

TEST_F(frame_test, one_requested_automatic_frame_switches_automatic_display_off) {
    std::vector<uint32_t> px(4, 0);
    show_32(px, 2, 2);
    auto_display = auto_display_mode::last_frame_requested;
    produce();
    EXPECT_EQ(auto_display.load(), auto_display_mode::off);
    EXPECT_EQ(auto_display_state(), 0);
    auto_display_on();
    EXPECT_EQ(auto_display_state(), -1);
}

// display_now's request arrives while an attempt is already copying the page: that attempt may
// hold a half-drawn picture, so only the next one answers the request.
bool read_page_and_request_a_frame(page_view& v) {
    auto_display = auto_display_mode::last_frame_requested;
    return read_test_page(v);
}

TEST_F(frame_test, attempt_started_before_the_request_does_not_answer_it) {
    std::vector<uint32_t> px(4, 0);
    show_32(px, 2, 2);
    produce_frame_using(read_page_and_request_a_frame);
    EXPECT_EQ(auto_display.load(), auto_display_mode::last_frame_requested);
    produce();
    EXPECT_EQ(auto_display.load(), auto_display_mode::off);
}

TEST_F(frame_test, paused_attempt_leaves_the_request_pending) {
    auto_display = auto_display_mode::last_frame_requested;
    display_pause = display_pause_state::requested;
    produce();
    EXPECT_EQ(auto_display.load(), auto_display_mode::last_frame_requested);
    display_pause = display_pause_state::idle;
}

// display_now reads the real display page; point it at a record of our own.
struct test_record {
    image_record r{};
    std::vector<uint32_t> px;
    test_record(int32_t w, int32_t h) : px(size_t(w) * h, 0xFF445566) {
        r.valid = 1;
        r.width = static_cast<uint16_t>(w);
        r.height = static_cast<uint16_t>(h);
        r.bits_per_pixel = 32;
        r.bytes_per_pixel = 4;
        r.mode = 32;
        r.pixels = reinterpret_cast<uint8_t*>(px.data());
    }
};

TEST_F(frame_test, first_display_now_waits_for_the_frame_thread) {
    test_record page(5, 4);
    display_record = &page.r;
    std::atomic<bool> stop{false};
    std::thread frame_thread([&stop] {  // the automatic branch of the frame thread
        while (!stop) {
            if (frames_are_automatic()) produce_frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    display_now();
    EXPECT_EQ(auto_display_state(), 0);
    stop = true;
    frame_thread.join();
    ASSERT_NE(newest_ready(), nullptr);
    EXPECT_EQ(pixels_of(*newest_ready()), page.px);

    page.px[3] = 0xFF000000;  // automatic display is off now: produced on this thread
    display_now();
    EXPECT_EQ(pixels_of(*newest_ready()), page.px);
    int64_t before = latest_frame_order.load();
    display_now();  // nothing drawn in between
    EXPECT_EQ(latest_frame_order.load(), before + 1);
    EXPECT_EQ(newest_ready()->order.load(), before);
}

// display_now_untouched skips the comparison only where its outcome is certain. The cases change
// the page behind the caller's back: a skipped comparison then shows as a discarded attempt,
// and every case where the page might differ must produce the changed page.
TEST_F(frame_test, untouched_page_is_taken_as_unchanged_only_when_certain) {
    struct untouched_case {
        const char* name;
        void (*after_first)(test_record& page, test_record& other);  // before the page changes
        bool skips;
    };
    const untouched_case cases[] = {
        {"nothing else happened", [](test_record&, test_record&) {}, true},
        {"forced refresh", [](test_record&, test_record&) { frame_force_refresh = 1; }, false},
        {"comparison invalidated", [](test_record&, test_record&) { frame_compare_valid = 0; },
         false},
        {"another page of the same size",
         [](test_record&, test_record& other) { display_record = &other.r; }, false},
        {"page resized", [](test_record& page, test_record&) { page.r.height = 2; }, false},
        {"matched frame reclaimed",
         [](test_record&, test_record&) {
             for (auto& f : display_frames)
                 if (f.state == frame_ready) f.state = frame_free;
         },
         false},
        {"previous frame made automatically",
         [](test_record&, test_record&) {
             auto_display = auto_display_mode::on;
             produce_frame();
             auto_display = auto_display_mode::off;
         },
         false},
    };
    for (const untouched_case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_display_frames_for_test();
        frame_compare_valid = 0;
        test_record page(4, 3), other(4, 3);
        display_record = &page.r;
        auto_display = auto_display_mode::off;
        display_now();
        display_now_untouched();  // the page really is untouched: an unchanged attempt
        ASSERT_EQ(count_in(frame_ready), 1);
        c.after_first(page, other);
        page.px[7] = other.px[7] = 0xFF010203;
        int64_t n = next_frame_order.load();
        display_now_untouched();
        EXPECT_EQ(next_frame_order.load(), n + 1);
        EXPECT_EQ(latest_frame_order.load(), n);
        display_frame* newest = newest_ready();
        bool produced = newest && newest->order.load() == n;
        EXPECT_EQ(produced, !c.skips);
        if (produced) {
            EXPECT_EQ(newest->pixels[7], 0xFF010203u);
        }
        display_record = nullptr;
    }
}

TEST_F(frame_test, untouched_display_now_honours_the_pause_and_the_hidden_start) {
    test_record page(3, 3);
    display_record = &page.r;
    auto_display = auto_display_mode::off;
    display_now();
    display_pause = display_pause_state::requested;
    page.px[0] = 1;
    display_now_untouched();
    EXPECT_EQ(display_pause.load(), display_pause_state::acknowledged);
    display_pause = display_pause_state::idle;
    start_hidden = 1;
    int64_t n = next_frame_order.load();
    display_now_untouched();
    EXPECT_EQ(next_frame_order.load(), n);
}

TEST_F(frame_test, hidden_start_produces_nothing) {
    test_record page(2, 2);
    display_record = &page.r;
    auto_display = auto_display_mode::off;
    start_hidden = 1;
    display_now();
    EXPECT_EQ(count_in(frame_free), 3);
    EXPECT_EQ(next_frame_order.load(), 1);
}

// ---- palette pages -----------------------------------------------------------------------------

class palette_frame_test : public frame_test {
   protected:
    uint32_t palette[256] = {};
    std::vector<uint8_t> indices;
    void show(int32_t bits, int32_t w, int32_t h, int32_t mode = 13) {
        test_page = page_view{};
        test_page.width = w;
        test_page.height = h;
        test_page.bits_per_pixel = bits;
        test_page.mode = mode;
        test_page.pixels = indices.data();
        test_page.palette = palette;
    }
};

TEST_F(palette_frame_test, indices_become_palette_colours) {
    for (int i = 0; i < 256; ++i) palette[i] = 0xFF000000u | uint32_t(i * 0x010203);
    indices = {0, 1, 255, 17, 3, 9};
    show(8, 3, 2);
    produce();
    display_frame* f = newest_ready();
    ASSERT_NE(f, nullptr);
    std::vector<uint32_t> expected;
    for (uint8_t i : indices) expected.push_back(palette[i]);
    EXPECT_EQ(pixels_of(*f), expected);
}

TEST_F(palette_frame_test, palette_change_alone_is_produced) {
    palette[0] = 0xFF000000, palette[1] = 0xFFFFFFFF;
    indices = {0, 1, 1, 0};
    show(1, 2, 2, 11);
    produce();
    produce();
    EXPECT_EQ(count_in(frame_ready), 1) << "unchanged";
    palette[1] = 0xFFFF0000;
    produce();
    ASSERT_EQ(count_in(frame_ready), 2);
    EXPECT_EQ(newest_ready()->pixels[1], 0xFFFF0000u);
    palette[7] = 0x12345678;  // beyond the two colours of a 1-bit page
    produce();
    EXPECT_EQ(count_in(frame_ready), 2);
}

TEST_F(palette_frame_test, changed_index_is_produced) {
    indices = {0, 1, 2, 3};
    palette[3] = 0xFF0000FF;
    palette[2] = 0xFF00FF00;
    show(4, 4, 1, 12);
    produce();
    indices[3] = 2;
    produce();
    EXPECT_EQ(count_in(frame_ready), 2);
    EXPECT_EQ(newest_ready()->pixels[3], 0xFF00FF00u);
}

TEST(mode10_palette, entries_0_to_3_follow_the_blink_phase) {
    constexpr uint32_t black = 0, grey = 0x00808080, white = 0x00FFFFFF;
    struct {
        uint32_t k, phase0, phase1;
    } cases[] = {{0, black, black}, {4, grey, grey},  {6, white, black},
                 {8, white, white}, {1, black, grey}, {5, grey, white}};
    for (auto c : cases) {
        uint32_t pal[8] = {9, 9, 9, 9, c.k, 0, 0, 0};
        mode10_blink_palette(pal, 0);
        EXPECT_EQ(pal[0], c.phase0) << c.k;
        mode10_blink_palette(pal, 1);
        EXPECT_EQ(pal[0], c.phase1) << c.k;
    }
}

TEST(timer_ticks, day_time_becomes_the_tick_count) {
    std::vector<uint8_t> low(0x500, 0);
    store_timer_ticks(low.data(), 43200000);  // noon: 786240 ticks = 0x0BFF40
    EXPECT_EQ(low[0x46C], 0x40);
    EXPECT_EQ(low[0x46D], 0xFF);
    EXPECT_EQ(low[0x46E], 0x0B);
    store_timer_ticks(low.data(), 86400000 + 1000);  // wraps at midnight: 18 ticks
    EXPECT_EQ(low[0x46C], 18);
    EXPECT_EQ(low[0x46E], 0);
}

// The resting frame thread sleeps until the count changes: never past it, never for nothing.
TEST(timer_ticks, the_wait_ends_where_the_count_changes) {
    for (int64_t ms :
         {int64_t{0}, int64_t{54}, int64_t{55}, int64_t{43200000}, int64_t{86399999}}) {
        const int32_t wait = ms_until_next_timer_tick(ms);
        SCOPED_TRACE(ms);
        EXPECT_GE(wait, 1);
        EXPECT_LE(wait, 55);
        std::vector<uint8_t> before(0x500, 0), at(0x500, 0), just_before(0x500, 0);
        store_timer_ticks(before.data(), ms);
        store_timer_ticks(just_before.data(), ms + wait - 1);
        store_timer_ticks(at.data(), ms + wait);
        EXPECT_EQ(just_before[0x46C], before[0x46C]);
        EXPECT_NE(at, before);
    }
}

}  // namespace
}  // namespace orv
