// The runtime string pools: taking over temporaries, growing in place, compaction, the
// temporary list and its holes, the legacy pool's start-up strings, and working memory.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/dialogs/dialogs.h"
#include "strings/string_pools.h"
#include "strings/strings_fixture.h"

namespace orv::test {
namespace {

using strings_detail::hole;
using strings_detail::main_pool;
using strings_detail::temps;

using string_pool_test = strings_test;

// The next descriptor handed out is the one released last.
rt_string* next_descriptor() {
    rt_string* s = str_new_permanent(0);
    str_free(s);
    return s;
}

TEST_F(string_pool_test, assigning_a_temporary_takes_over_its_bytes) {
    rt_string* v = variable("");
    uint32_t mark = str_temp_mark();
    rt_string* t = temp("hello");
    uint8_t* bytes = t->data;

    EXPECT_EQ(str_assign(v, t), v);
    EXPECT_EQ(text_of(v), "hello");
    EXPECT_EQ(v->data, bytes);
    EXPECT_EQ(main_pool().list.entries[v->pool_index], v);
    EXPECT_EQ(str_temp_mark(), mark);
    EXPECT_EQ(next_descriptor(), t);
}

TEST_F(string_pool_test, assigning_a_view_copies_and_leaves_the_text_alone) {
    static const char constant[] = "const";
    rt_string* v = variable("");
    rt_string* t = str_new_cstring(constant);

    str_assign(v, t);
    EXPECT_EQ(text_of(v), "const");
    EXPECT_NE(v->data, reinterpret_cast<const uint8_t*>(constant));
    EXPECT_STREQ(constant, "const");
    EXPECT_EQ(next_descriptor(), t);
}

TEST_F(string_pool_test, fixed_length_destination_pads_or_cuts) {
    struct fixed_case {
        const char* source;
        const char* expected;
    };
    for (const fixed_case& c : {fixed_case{"AB", "AB  "}, fixed_case{"ABCDEF", "ABCD"},
                                fixed_case{"", "    "}, fixed_case{"WXYZ", "WXYZ"}}) {
        char buffer[4] = {'q', 'q', 'q', 'q'};
        rt_string* f = str_new_fixed(buffer, 4);
        str_assign(f, temp(c.source));
        EXPECT_EQ(std::string(buffer, 4), c.expected) << c.source;
        EXPECT_EQ(f->length, 4);
    }
}

TEST_F(string_pool_test, join_with_an_empty_side_returns_the_other_unreleased) {
    rt_string* x = temp("X");
    rt_string* empty = temp("");
    uint32_t mark = str_temp_mark();
    EXPECT_EQ(str_concat(empty, x), x);
    EXPECT_EQ(str_concat(x, empty), x);
    EXPECT_EQ(str_temp_mark(), mark);
    EXPECT_EQ(text_of(x), "X");
}

TEST_F(string_pool_test, join_copies_and_releases_temporary_operands) {
    rt_string* v = variable("ab");
    uint32_t mark = str_temp_mark();
    rt_string* r = str_concat(v, temp("cd"));
    EXPECT_EQ(text_of(r), "abcd");
    EXPECT_EQ(text_of(v), "ab");
    // The operand's slot below the result is left as a hole for the statement-end release.
    EXPECT_EQ(temps().entries[mark], hole());
    EXPECT_EQ(temps().entries[mark + 1], r);

    rt_string* same = temp("xy");
    EXPECT_EQ(text_of(str_concat(same, same)), "xyxy");  // one operand twice is released once
}

TEST_F(string_pool_test, statement_end_release_frees_everything_the_statement_made) {
    rt_string* v = variable("");
    uint32_t mark = str_temp_mark();
    std::vector<rt_string*> made;
    for (int i = 0; i < 10; i++) made.push_back(temp(std::string(static_cast<size_t>(i + 1), 'a')));
    str_assign(v, made[2]);        // taken over
    str_concat(made[4], made[7]);  // both consumed, result left
    str_free(made[9]);             // released early: its slot becomes a hole

    str_release_temps(mark);
    EXPECT_LE(str_temp_mark(), mark);
    EXPECT_EQ(text_of(v), "aaa");
    // Only the variable is left in the pool, so the used mark is just past its slack.
    EXPECT_EQ(main_pool().used, static_cast<size_t>(v->data - main_pool().base) + 3 + 32);
}

TEST_F(string_pool_test, release_goes_newest_first_past_holes) {
    uint32_t mark = str_temp_mark();
    rt_string* a = temp("a");
    rt_string* b = temp("b");
    rt_string* c = temp("c");
    str_free(b);
    EXPECT_EQ(temps().entries[b->temp_index], hole());
    EXPECT_EQ(str_temp_mark(), mark + 3);  // a hole below the top keeps the count
    str_free(c);
    EXPECT_EQ(str_temp_mark(), mark + 1);  // the top run of holes is dropped

    rt_string* d = temp("d");
    rt_string* e = temp("e");
    str_release_temps(mark);
    EXPECT_EQ(str_temp_mark(), mark);
    // Released e, d, a in that order: the free stack hands back a, then d, then e.
    EXPECT_EQ(next_descriptor(), a);
    rt_string* first = str_new_permanent(0);
    rt_string* second = str_new_permanent(0);
    EXPECT_EQ(first, a);
    EXPECT_EQ(second, d);
    EXPECT_EQ(str_new_permanent(0), e);
}

TEST_F(string_pool_test, new_strings_leave_32_bytes_of_slack) {
    rt_string* a = variable("x");
    rt_string* b = variable("y");
    EXPECT_EQ(b->data - a->data, 1 + 32);
    uint8_t* before = a->data;

    std::string fits(33, 'f');
    str_assign(a, view(fits));
    EXPECT_EQ(a->data, before) << "33 bytes fit into 1 byte plus its slack";
    EXPECT_EQ(text_of(a), fits);
    EXPECT_EQ(text_of(b), "y");

    std::string too_long(34, 'g');
    str_assign(a, view(too_long));
    EXPECT_GT(a->data, b->data) << "a string that outgrows its gap moves to the end";
    EXPECT_EQ(text_of(a), too_long);
    EXPECT_EQ(text_of(b), "y");
}

TEST_F(string_pool_test, growing_reuses_the_gap_left_by_a_released_neighbour) {
    rt_string* a = variable("a");
    rt_string* b = variable("b");
    rt_string* c = variable("c");
    uint8_t* before = a->data;
    str_free(b);
    std::string grown(60, 'z');  // beyond a's slack, short of c
    str_assign(a, view(grown));
    EXPECT_EQ(a->data, before);
    EXPECT_EQ(text_of(a), grown);
    EXPECT_EQ(text_of(c), "c");
}

TEST_F(string_pool_test, the_last_string_grows_in_place_and_moves_the_used_mark) {
    rt_string* a = variable("a");
    uint8_t* before = a->data;
    std::string grown(5000, 'k');
    str_assign(a, view(grown));
    EXPECT_EQ(a->data, before);
    EXPECT_EQ(text_of(a), grown);
    EXPECT_EQ(main_pool().used, static_cast<size_t>(a->data - main_pool().base) + 5000);
    rt_string* after = variable("n");
    EXPECT_GE(after->data, a->data + 5000);
}

TEST_F(string_pool_test, releasing_the_newest_string_gives_its_space_back) {
    rt_string* v = variable("keep");
    size_t used = main_pool().used;
    rt_string* t = temp(std::string(1000, 't'));
    EXPECT_EQ(main_pool().used, used + 1032);
    str_free(t);
    EXPECT_EQ(main_pool().used, used);
    EXPECT_EQ(text_of(v), "keep");
}

std::string numbered(int i) {
    return std::string(1000, static_cast<char>('A' + i % 26));
}

TEST_F(string_pool_test, compaction_moves_survivors_down_and_keeps_their_values) {
    std::vector<rt_string*> all;
    for (int i = 0; i < 1000; i++) all.push_back(variable(numbered(i)));
    std::vector<int> kept;
    for (int i = 999; i >= 0; i--) {  // released out of order, keeping every tenth
        if (i % 10 == 9) {
            kept.push_back(i);
        } else {
            str_free(all[static_cast<size_t>(i)]);
        }
    }
    size_t capacity = main_pool().capacity;
    rt_string* big = str_new_permanent(100000);
    EXPECT_EQ(main_pool().capacity, capacity) << "r + 2 * used + 32 stays below the capacity";
    EXPECT_EQ(big->data, main_pool().base + 100 * 1000);
    for (int i : kept) {
        rt_string* s = all[static_cast<size_t>(i)];
        EXPECT_EQ(text_of(s), numbered(i));
        EXPECT_LT(s->data, main_pool().base + 100 * 1000);
    }
}

TEST_F(string_pool_test, compaction_grows_the_arena_when_it_stays_too_full) {
    std::vector<rt_string*> all;
    for (int i = 0; i < 1000; i++) all.push_back(variable(numbered(i)));
    size_t capacity = main_pool().capacity;
    rt_string* big = str_new_temp(100000);
    std::memset(big->data, '#', 100000);
    EXPECT_EQ(main_pool().capacity, 100032 + 2 * capacity);
    for (int i = 0; i < 1000; i++) {
        EXPECT_EQ(text_of(all[static_cast<size_t>(i)]), numbered(i)) << i;
    }
    EXPECT_EQ(text_of(big), std::string(100000, '#'));
}

TEST_F(string_pool_test, lists_and_descriptor_blocks_grow_past_their_first_size) {
    uint32_t mark = str_temp_mark();
    std::vector<rt_string*> all;
    constexpr size_t first_round = 140000;  // more than 65,535 temporaries and pool entries
    for (size_t i = 0; i < first_round; i++) all.push_back(i % 2 ? temp("t") : variable("v"));
    for (size_t i = 0; i < first_round; i += 4) str_free(all[i]);
    for (int i = 0; i < 70000; i++) all.push_back(variable("w"));  // compacts the pool list
    for (size_t i = 0; i < all.size(); i++) {
        if (i < first_round && i % 4 == 0) continue;
        rt_string* s = all[i];
        ASSERT_EQ(main_pool().list.entries[s->pool_index], s) << i;
        ASSERT_EQ(s->length, 1);
    }
    str_release_temps(mark);
    EXPECT_EQ(str_temp_mark(), mark);
}

TEST_F(string_pool_test, start_up_makes_the_two_legacy_strings) {
    rt_string* empty = str_shared_empty();
    rt_string* space = str_single_space();
    EXPECT_EQ(empty->length, 0);
    EXPECT_EQ(text_of(space), " ");
    EXPECT_TRUE(empty->in_legacy_pool && space->in_legacy_pool);
    EXPECT_EQ(legacy_pool_limit(), 65528u - 8);
    // Each legacy descriptor holds the 16-bit length, then the offset from the pool base.
    uint8_t* base = low_memory() + legacy_pool_offset;
    EXPECT_EQ(space->legacy_descriptor, base + space->legacy_descriptor_offset);
    uint16_t fields[2];
    std::memcpy(fields, space->legacy_descriptor, 4);
    EXPECT_EQ(fields[0], 1);
    EXPECT_EQ(fields[1], space->data - base);
    EXPECT_EQ(base[space->data - base], ' ');
}

TEST_F(string_pool_test, legacy_strings_keep_their_descriptor_current) {
    rt_string* v = strings_detail::legacy_new(0, str_lifetime::permanent);
    uint8_t* base = low_memory() + legacy_pool_offset;
    str_assign(v, view("hello"));
    EXPECT_EQ(text_of(v), "hello");
    EXPECT_GE(v->data, base);
    uint16_t fields[2];
    std::memcpy(fields, v->legacy_descriptor, 4);
    EXPECT_EQ(fields[0], 5);
    EXPECT_EQ(fields[1], v->data - base);

    uint32_t limit = legacy_pool_limit();
    rt_string* inner = strings_detail::legacy_new(3, str_lifetime::permanent);
    EXPECT_EQ(legacy_pool_limit(), limit - 4);
    str_free(inner);
    set_legacy_pool_limit(limit);  // a procedure's exit gives back its descriptors
    EXPECT_EQ(legacy_pool_limit(), limit);
    EXPECT_EQ(text_of(v), "hello");
}

// Fills the legacy pool with one temporary so that exactly `left` bytes stay between the used
// bytes and the descriptor limit.
rt_string* fill_legacy_pool_leaving(size_t left) {
    strings_detail::string_pool& p = strings_detail::legacy_pool();
    return strings_detail::legacy_new(uint32_t(p.capacity - p.used - left),
                                      str_lifetime::temporary);
}

int32_t print_box_title(const char* title, const char* message, const char*, const char*, int32_t) {
    std::fprintf(stderr, "%s|%s\n", title, message);
    return 0;
}

// Running out of legacy bytes is #13; bytes that fit while the 4-byte descriptor below the limit
// does not is #14; room held by released strings is won back by compaction first.
TEST_F(string_pool_test, legacy_pool_exhaustion_names_what_ran_out) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto exhaust = [](uint32_t n) {
        set_dialog_backend(dialog_backend::console);
        message_box_hook.store(print_box_title);
        fill_legacy_pool_leaving(2);
        strings_detail::legacy_new(n, str_lifetime::permanent);
    };
    EXPECT_EXIT(exhaust(0), ::testing::ExitedWithCode(0), "Critical Error #14\\|Out of memory");
    EXPECT_EXIT(exhaust(2), ::testing::ExitedWithCode(0), "Critical Error #14\\|Out of memory");
    EXPECT_EXIT(exhaust(3), ::testing::ExitedWithCode(0), "Critical Error #13\\|Out of memory");

    str_free(fill_legacy_pool_leaving(2));
    uint32_t limit = legacy_pool_limit();
    // The two bytes fit as they are; the descriptor fits only once the released room is back.
    rt_string* kept = strings_detail::legacy_new(2, str_lifetime::permanent);
    EXPECT_EQ(legacy_pool_limit(), limit - 4);
    EXPECT_EQ(kept->legacy_descriptor_offset, limit - 4);
}

TEST_F(string_pool_test, start_up_zeroes_the_low_memory) {
    // The first byte, one inside a page, and the last byte, in the short last page.
    const size_t inside = 4096 * 100 + 1234;
    low_memory()[0] = 7;
    low_memory()[inside] = 5;
    low_memory()[low_memory_size - 1] = 9;
    strings_init();
    EXPECT_EQ(low_memory()[0], 0);
    EXPECT_EQ(low_memory()[inside], 0);
    EXPECT_EQ(low_memory()[low_memory_size - 1], 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(low_memory()) % 64, 0u);
}

TEST_F(string_pool_test, equality_compares_length_and_bytes) {
    EXPECT_EQ(str_equal(temp("abc"), view("abc")), -1);
    EXPECT_EQ(str_equal(temp("abc"), temp("abd")), 0);
    EXPECT_EQ(str_equal(temp("ab"), temp("abc")), 0);
    EXPECT_EQ(str_equal(temp(""), str_shared_empty()), -1);
    EXPECT_EQ(str_not_equal(temp("x"), temp("y")), -1);
    EXPECT_EQ(str_not_equal(temp("x"), temp("x")), 0);
}

using working_memory_test = strings_test;

TEST_F(working_memory_test, sizes_round_up_to_eight) {
    struct size_case {
        uint32_t asked;
        ptrdiff_t advance;
    };
    for (const size_case& c :
         {size_case{5, 8}, size_case{8, 8}, size_case{0, 0}, size_case{9, 16}}) {
        uint8_t* top = static_cast<uint8_t*>(local_top());
        EXPECT_EQ(local_alloc(c.asked), top) << c.asked;
        EXPECT_EQ(static_cast<uint8_t*>(local_top()) - top, c.advance) << c.asked;
    }
}

TEST_F(working_memory_test, a_new_block_starts_when_the_current_one_is_full) {
    void* mark = local_top();
    uint8_t* first = static_cast<uint8_t*>(local_alloc(1000000));
    uint8_t* second = static_cast<uint8_t*>(local_alloc(100000));  // does not fit in 1 MiB
    EXPECT_NE(second, first + 1000000);
    std::memset(second, 1, 100000);
    EXPECT_EQ(static_cast<uint8_t*>(local_top()), second + 100000);

    uint8_t* inner = static_cast<uint8_t*>(local_alloc(64));
    local_release(inner);  // a mark inside the current block
    EXPECT_EQ(local_top(), inner);
    local_release(mark);  // a mark from the earlier block resets to the new block's base
    EXPECT_EQ(local_top(), second);
}

}  // namespace
}  // namespace orv::test
