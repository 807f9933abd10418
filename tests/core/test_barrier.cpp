// Both barrier forms under one test body.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "barrier_fallback.h"
#include "barrier_posix.h"
#include "watchdog.h"

namespace {

struct PosixForm {
    using barrier_t = posix_barrier::barrier_t;
    static void init(barrier_t* b, uint32_t n) { posix_barrier::barrier_init(b, nullptr, n); }
    static void wait(barrier_t* b) { posix_barrier::barrier_wait(b); }
    static void destroy(barrier_t* b) { posix_barrier::barrier_destroy(b); }
};
struct FallbackForm {
    using barrier_t = fallback_barrier::barrier_t;
    static void init(barrier_t* b, uint32_t n) { fallback_barrier::barrier_init(b, nullptr, n); }
    static void wait(barrier_t* b) { fallback_barrier::barrier_wait(b); }
    static void destroy(barrier_t* b) { fallback_barrier::barrier_destroy(b); }
};

template <class Form>
class Barrier : public ::testing::Test {};
using Forms = ::testing::Types<PosixForm, FallbackForm>;
TYPED_TEST_SUITE(Barrier, Forms);

TYPED_TEST(Barrier, OnePartyNeverBlocks) {
    typename TypeParam::barrier_t b;
    TypeParam::init(&b, 1);
    for (int i = 0; i < 1000; ++i) TypeParam::wait(&b);
    TypeParam::destroy(&b);
}

// Every party writes its cycle number before each wait and checks after it
// that every other party has written it too: nobody leaves a cycle early.
TYPED_TEST(Barrier, NoPartyLeavesBeforeAllHaveArrived) {
    constexpr int kParties = 9;
    constexpr int kCycles = 5000;
    typename TypeParam::barrier_t b;
    TypeParam::init(&b, kParties);
    std::vector<std::atomic<int>> reached(kParties);
    std::atomic<int> early{0};
    auto party = [&](int me) {
        for (int c = 1; c <= kCycles; ++c) {
            reached[me].store(c, std::memory_order_relaxed);
            TypeParam::wait(&b);
            for (int p = 0; p < kParties; ++p)
                if (reached[p].load(std::memory_order_relaxed) < c) early.fetch_add(1);
            TypeParam::wait(&b);  // nobody starts the next cycle while others still check
        }
    };
    std::vector<std::thread> threads;
    for (int p = 0; p < kParties; ++p) threads.emplace_back(party, p);
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(early.load(), 0);
    TypeParam::destroy(&b);
}

// A long run with few parties, counting arrivals instead of checking each
// party: leaving cycle c, a party must see all arrivals of cycles 1..c and at
// most the P - 1 others' arrivals for cycle c + 1, which cannot complete
// without it.
TYPED_TEST(Barrier, AMillionCyclesWithThreeParties) {
    constexpr uint64_t kParties = 3;
    constexpr uint64_t kCycles = 1000000;
    typename TypeParam::barrier_t b;
    TypeParam::init(&b, kParties);
    std::atomic<uint64_t> arrivals{0};
    std::atomic<uint64_t> wrong{0};
    auto party = [&] {
        for (uint64_t c = 1; c <= kCycles; ++c) {
            arrivals.fetch_add(1, std::memory_order_relaxed);
            TypeParam::wait(&b);
            const uint64_t seen = arrivals.load(std::memory_order_relaxed);
            if (seen < c * kParties || seen > c * kParties + kParties - 1) wrong.fetch_add(1);
        }
    };
    {
        const Watchdog watchdog("a million barrier cycles", std::chrono::seconds(600));
        std::vector<std::thread> threads;
        for (uint64_t p = 0; p < kParties; ++p) threads.emplace_back(party);
        for (std::thread& t : threads) t.join();
    }
    EXPECT_EQ(wrong.load(), 0u);
    EXPECT_EQ(arrivals.load(), kCycles * kParties);
    TypeParam::destroy(&b);
}

// A broadcast on the condition variable without a completed cycle is what a
// spurious wake-up looks like to the waiters: none of them may leave.
TEST(FallbackBarrier, SpuriousWakeUpsDoNotReleaseWaiters) {
    fallback_barrier::barrier_t b;
    fallback_barrier::barrier_init(&b, nullptr, 3);
    std::atomic<int> left{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i)
        waiters.emplace_back([&] {
            fallback_barrier::barrier_wait(&b);
            left.fetch_add(1);
        });
    for (int i = 0; i < 200; ++i) {
        pthread_mutex_lock(&b.mutex);
        pthread_cond_broadcast(&b.cond);
        pthread_mutex_unlock(&b.mutex);
        std::this_thread::yield();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(left.load(), 0);
    fallback_barrier::barrier_wait(&b);
    for (std::thread& t : waiters) t.join();
    EXPECT_EQ(left.load(), 2);
    EXPECT_EQ(b.remaining, 3);
    EXPECT_EQ(b.cycle, 1u);
    fallback_barrier::barrier_destroy(&b);
}

}  // namespace
