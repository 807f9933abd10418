/*
 * Checks three helpers that share work between threads: split cuts a range into blocks,
 * RandUnsignedInt draws a bounded number, and Shuffle fills a slice by drawing. The last two
 * advance the global g_seed, so their exact-sequence tests set it first and then step a reference
 * generator from the same seed, comparing both results and final state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <thread>
#include <vector>

#include "reference.h"
#include "utl.h"

namespace {

// Both ends are inclusive and signed: an empty block has last == first - 1, which for n = 0 gives
// {0, -1}.
struct Block {
    int64_t first, last;
    bool operator==(const Block&) const = default;
};

std::vector<Block> blocks(uint64_t n, uint64_t nThread) {
    std::vector<Block> out(nThread);
    for (uint64_t id = 0; id < nThread; ++id) split(id, n, nThread, &out[id].first, &out[id].last);
    return out;
}

TEST(Split, GivesTheTabulatedBlocks) {
    struct Case {
        uint64_t n, nThread;
        std::vector<Block> expected;
    };
    // For 10 over 4, 10 / 4 = 2 with remainder 2, so the first two blocks hold 3 items and the
    // others 2. With 2 over 4, the surplus threads get the empty block {2, 1}.
    const Case cases[] = {
        {10, 4, {{0, 2}, {3, 5}, {6, 7}, {8, 9}}},
        {8, 4, {{0, 1}, {2, 3}, {4, 5}, {6, 7}}},
        {4, 4, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {2, 4, {{0, 0}, {1, 1}, {2, 1}, {2, 1}}},
        {0, 4, {{0, -1}, {0, -1}, {0, -1}, {0, -1}}},
        {7, 1, {{0, 6}}},
    };
    for (const Case& c : cases) EXPECT_EQ(blocks(c.n, c.nThread), c.expected) << c.n << "/" << c.nThread;
}

TEST(Split, CoversTheRangeInOrderWithLargerBlocksFirst) {
    for (uint64_t n : {1u, 5u, 97u, 1000u}) {
        for (uint64_t nThread : {1u, 2u, 3u, 7u, 16u}) {
            int64_t next = 0;
            for (const Block& b : blocks(n, nThread)) {
                EXPECT_EQ(b.first, std::min<int64_t>(next, n));
                const int64_t size = b.last - b.first + 1;
                EXPECT_TRUE(size == int64_t(n / nThread) || size == int64_t(n / nThread + 1));
                next = b.last + 1;
            }
            // Catches a tail left uncovered, which the per-block checks would miss.
            EXPECT_EQ(next, int64_t(n));
        }
    }
}

TEST(RandUnsignedInt, FollowsRandRScaledByTwoToMinus31) {
    g_seed = 2024;
    unsigned int state = 2024;
    for (uint64_t n : {1ull, 2ull, 3ull, 10ull, 1000003ull, 1ull << 40, 0ull}) {
        const int v = rand_r(&state);
        // For n = 2^40 the product with a 31-bit v would overflow 64 bits, so the expected value
        // uses v * 2^40 / 2^31 = v << 9 instead.
        const uint64_t expected = n == (1ull << 40) ? uint64_t(v) << 9 : (uint64_t(v) * n) >> 31;
        EXPECT_EQ(RandUnsignedInt(n), n == 0 ? 0 : expected) << n;
        // Holds for n = 0 too: the result is 0, yet one draw is consumed.
        EXPECT_EQ(g_seed, state);
    }
}

TEST(RandUnsignedInt, BoundOneAlwaysGivesZeroAndStillAdvances) {
    g_seed = 7;
    RefGenerator ref{7};
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(RandUnsignedInt(1), 0u);
        ref.draw(1);
        ASSERT_EQ(g_seed, ref.state);
    }
    EXPECT_EQ(g_seed >> 32, 0u);
}

TEST(Shuffle, DrawsCountValuesTopDownFromTheSharedState) {
    for (uint64_t count : {0u, 1u, 2u, 9u, 1000u}) {
        g_seed = 99;
        RefGenerator ref{99};
        // The extra last element is a sentinel that must survive the call.
        std::vector<uint64_t> slice(count + 1, 777);
        Shuffle(slice.data(), 40, count);
        const std::vector<uint64_t> expected = ref.permutation(40, count);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), slice.begin())) << count;
        EXPECT_EQ(slice[count], 777u) << "wrote past the slice";
        EXPECT_EQ(g_seed, ref.state) << count;
    }
}

TEST(Shuffle, LeavesAPermutation) {
    std::vector<uint64_t> slice(500);
    Shuffle(slice.data(), 3, slice.size());
    std::sort(slice.begin(), slice.end());
    std::vector<uint64_t> expected(500);
    std::iota(expected.begin(), expected.end(), 3);
    EXPECT_EQ(slice, expected);
}

TEST(Shuffle, ConcurrentShufflesLoseNoDraw) {
    constexpr int kThreads = 8;
    constexpr uint64_t kCount = 5000;
    constexpr int kRounds = 10;
    g_seed = 1;
    std::vector<std::thread> threads;
    std::vector<std::vector<uint64_t>> slices(kThreads, std::vector<uint64_t>(kCount));
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&slices, t] {
            for (int r = 0; r < kRounds; ++r) Shuffle(slices[t].data(), 0, kCount);
        });
    for (std::thread& t : threads) t.join();
    RefGenerator ref{1};
    // Each draw advances the state equally whatever its bound, so 8 * 10 * 5000 = 400000 draws
    // give one final state under any interleaving; a lost update would leave g_seed behind.
    for (uint64_t i = 0; i < kThreads * kRounds * kCount; ++i) ref.draw(1);
    EXPECT_EQ(g_seed, ref.state);
}

}  // namespace
