// The window request queue: ownership of fire-and-forget and waited requests, order across
// threads, the cached window queries, and the behaviour before a window exists. A test thread
// plays the window thread by draining the queue.
#include "display/window_requests.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "display/window_internal.h"

namespace orv {
namespace {

// The vector has no lock. Tests read it only after draining the queue themselves or after waiting
// for the last posted request.
std::vector<int> executed;  // written by the draining thread only
// Atomic because a request may be destroyed on the posting thread, when there is no window, or on
// the draining thread after it has run.
std::atomic<int> destroyed{0};

// Leaves a trace of its fate: execute() records the id and sets value to ten times the id, and the
// destructor counts. With no completion the queue owns and frees the request; with one it stays
// the caller's, so it can live on the stack.
class test_request : public glut_message {
   public:
    explicit test_request(int id, completion* f = nullptr) : glut_message(f), id_(id) {}
    ~test_request() override { ++destroyed; }
    void execute() override {
        executed.push_back(id_);
        value = id_ * 10;
    }
    // Still -1 after a wait means that execute() never ran.
    int value = -1;

   private:
    int id_;
};

class window_requests_test : public ::testing::Test {
   protected:
    void SetUp() override {
        reset_window_requests_for_test();
        executed.clear();
        destroyed = 0;
        window_created = false;
    }
    void TearDown() override {
        // The drainer must be joined before the queue is reset, or it could still be processing
        // requests during the reset.
        stop_window_thread();
        window_created = false;
        reset_window_requests_for_test();
    }
    void start_window_thread() {
        // Set before the thread starts, so that a request posted right after this call is queued
        // and not dropped for lack of a window.
        window_created = true;
        running_ = true;
        drainer_ = std::thread([this] {
            while (running_) {
                process_window_requests();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            // A last pass for requests posted between the loop's final drain and the moment
            // running_ was cleared.
            process_window_requests();
        });
    }
    void stop_window_thread() {
        running_ = false;
        // Tests that never started the drainer also get here through TearDown, hence the
        // joinable() check. Destroying a thread that is still joinable would terminate the
        // process.
        if (drainer_.joinable()) drainer_.join();
    }

   private:
    std::atomic<bool> running_{false};
    std::thread drainer_;
};

TEST_F(window_requests_test, without_a_window_requests_are_not_run) {
    post_window_request(new test_request(1));
    EXPECT_EQ(destroyed.load(), 1) << "fire-and-forget request freed at once";
    {
        test_request waited(2, completion_new());
        post_window_request(&waited);
        completion_wait(*waited.finished);  // signalled at once
        EXPECT_EQ(waited.value, -1) << "initial values";
    }
    EXPECT_EQ(window_get(glut_screen_width), 0);
    process_window_requests();
    EXPECT_TRUE(executed.empty()) << "dropped requests are not replayed later";
}

TEST_F(window_requests_test, waited_request_is_answered_and_kept_by_its_owner) {
    start_window_thread();
    test_request waited(7, completion_new());
    post_window_request(&waited);
    completion_wait(*waited.finished);
    EXPECT_EQ(waited.value, 70);
    // The request is still in scope, so any count above zero would mean that the queue had deleted
    // an object it does not own.
    EXPECT_EQ(destroyed.load(), 0);
}

TEST_F(window_requests_test, fire_and_forget_requests_are_freed_after_running) {
    start_window_thread();
    for (int i = 0; i < 5; ++i) post_window_request(new test_request(i));
    // Posted last and waited for, it shows that the five before it are finished. It is still alive
    // when the count is read, so the count is 5 and not 6.
    test_request last(99, completion_new());
    post_window_request(&last);
    completion_wait(*last.finished);
    EXPECT_EQ(destroyed.load(), 5);
    EXPECT_EQ(executed, (std::vector<int>{0, 1, 2, 3, 4, 99}));
}

TEST_F(window_requests_test, requests_of_two_threads_run_in_posting_order) {
    window_created = true;  // queue without draining first
    std::thread other([] { post_window_request(new test_request(1)); });
    // Joining before the next post fixes the posting order across the threads; otherwise the
    // expected 1, 2, 3 would depend on scheduling.
    other.join();
    post_window_request(new test_request(2));
    std::thread third([] { post_window_request(new test_request(3)); });
    third.join();
    process_window_requests();
    EXPECT_EQ(executed, (std::vector<int>{1, 2, 3}));
}

// Four different values, so that two swapped slots would show up. The order is x, y, border width,
// header height.
void fake_cache(int32_t out[4]) {
    out[0] = 11, out[1] = 22, out[2] = 3, out[3] = 27;
}

TEST_F(window_requests_test, position_and_borders_come_from_the_cache) {
    window_created = true;
    EXPECT_EQ(window_get(glut_window_x), 0) << "before the first idle callback";
    set_window_cache_reader(fake_cache);
    // Processing the queue also calls the reader; window_get then answers from the stored values.
    process_window_requests();
    EXPECT_EQ(window_get(glut_window_x), 11);
    EXPECT_EQ(window_get(glut_window_y), 22);
    EXPECT_EQ(window_get(glut_window_border_width), 3);
    EXPECT_EQ(window_get(glut_window_header_height), 27);
}

TEST_F(window_requests_test, title_request_owns_a_copy) {
    char text[] = "first";
    auto* m = new glut_message_set_window_title(text);
    // Changing the source after construction tells a copied title from a kept pointer.
    text[0] = 'X';
    EXPECT_STREQ(m->title, "first");
    delete m;
    glut_message_set_window_title empty(nullptr);
    EXPECT_STREQ(empty.title, "");
}

TEST(completion, waiting_after_the_signal_returns_at_once) {
    // The waits run on a thread of their own, so that a wait that blocks fails the test within
    // five seconds instead of hanging it (the completion is leaked then, since the thread holds
    // it).
    completion* c = completion_new();
    completion_signal(*c);
    // Shared ownership, because the detached thread may outlive this function if a wait blocks; a
    // reference to a local would then dangle.
    auto returned = std::make_shared<std::atomic<int>>(0);
    std::thread([c, returned] {
        completion_wait(*c);
        // A second wait shows that the first one does not use up the signal.
        completion_wait(*c);
        returned->store(1);
    }).detach();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (returned->load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A failure returns here, before the delete, so a thread that is still blocked keeps a valid
    // completion.
    ASSERT_EQ(returned->load(), 1) << "completion_wait blocked on a signalled completion";
    EXPECT_EQ(c->done, 1);
    completion_delete(c);
}

}  // namespace
}  // namespace orv
