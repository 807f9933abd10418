/*
 * Checks how a range is divided among threads and how random draws and shuffles advance one shared
 * state. The draw and shuffle tests compare against a separate reference generator started from
 * the same seed, matching both the values and the state left behind. That state is the global
 * g_seed, so a test that expects particular draws sets it first. The concurrent tests join their
 * threads before reading g_seed or the slices.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

#include "reference.h"
#include "utl.h"

namespace {

// Both ends are inclusive, so an empty block has last = first - 1. The type is signed because an
// empty range gives {0, -1}.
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
    // 10 over 4 leaves a remainder of 2, so the first two blocks hold 3 and the others 2. With 2
    // over 4 the spare threads get {2, 1}, which is empty and starts at n.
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
                // After an empty block this equals b.first again, so next stays at n for the
                // remaining threads.
                next = b.last + 1;
            }
            EXPECT_EQ(next, int64_t(n));
        }
    }
}

// Every platform draws glibc's values: the generator against the C library's
// own rand_r, from states spread over the whole 32-bit range and along long
// runs from each, so that every bit of the state and of the value shows.
TEST(Rand31, EqualsTheCLibrarysRandR) {
#if defined(_WIN32)
    GTEST_SKIP() << "this C library has no rand_r; the Linux build compares the two";
#else
    std::mt19937 starts(15);
    std::vector<uint32_t> seeds = {0u, 1u, 2u, 12345u, 0x7fffffffu, 0x80000000u, 0xfffffffeu, 0xffffffffu};
    for (int k = 0; k < 4000; ++k) seeds.push_back(uint32_t(starts()));
    for (uint32_t seed : seeds) {
        uint32_t mine = seed;
        unsigned int theirs = seed;
        for (int i = 0; i < 250; ++i) {
            const int expected = rand_r(&theirs);
            // An assertion that stops the test, because once the two states differ every later
            // draw would be compared from different positions.
            ASSERT_EQ(Rand31(&mine), expected) << "seed " << seed << ", draw " << i;
            ASSERT_EQ(mine, theirs) << "seed " << seed << ", draw " << i;
        }
    }
#endif
}

TEST(RandUnsignedInt, FollowsRandRScaledByTwoToMinus31) {
    g_seed = 2024;
    unsigned int state = 2024;
    for (uint64_t n : {1ull, 2ull, 3ull, 10ull, 1000003ull, 1ull << 40, 0ull}) {
        const int v = ref_rand_r(&state);
        // For n = 2^40 the product v * n can exceed 64 bits, so the expected value uses the equal
        // form v * 2^40 / 2^31 = v << 9. The other bounds are small enough to multiply first.
        const uint64_t expected = n == (1ull << 40) ? uint64_t(v) << 9 : (uint64_t(v) * n) >> 31;
        EXPECT_EQ(RandUnsignedInt(n), n == 0 ? 0 : expected) << n;
        // Checked for n = 0 as well: the result is 0, yet one draw is still consumed.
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
    // Long slices and states with the top bit set check the state that a
    // shuffle leaves behind against the reference, step by step.
    struct Case {
        unsigned int seed;
        uint64_t count;
    };
    const Case cases[] = {{99, 0}, {99, 1}, {99, 2}, {99, 9}, {99, 1000}, {0x80000000u, 3}, {0xffffffffu, 65537}};
    for (const Case& c : cases) {
        g_seed = c.seed;
        RefGenerator ref{c.seed};
        // One extra element holding 777 sits just past the slice, so a write beyond count shows
        // up. With count 0 it is the only element.
        std::vector<uint64_t> slice(c.count + 1, 777);
        Shuffle(slice.data(), 40, c.count);
        const std::vector<uint64_t> expected = ref.permutation(40, c.count);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), slice.begin())) << c.seed << "/" << c.count;
        EXPECT_EQ(slice[c.count], 777u) << "wrote past the slice";
        EXPECT_EQ(g_seed, ref.state) << c.seed << "/" << c.count;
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
    // Each shuffle uses one draw per element, 8 * 10 * 5000 = 400000 in all. The bound passed to
    // draw does not affect how the state advances, so 1 serves for every step.
    for (uint64_t i = 0; i < kThreads * kRounds * kCount; ++i) ref.draw(1);
    EXPECT_EQ(g_seed, ref.state);
}

// Every concurrent shuffle is the reference permutation of a block of
// consecutive draws, and the blocks follow one another without gap or
// overlap: walking the sequence from the start state, each next block is the
// permutation of one of the shuffles not yet matched.
TEST(Shuffle, ConcurrentShufflesTakeConsecutiveBlocksOfTheSequence) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 6;
    const auto countOf = [](int t) { return uint64_t(700 + 91 * t); };  // distinct, so each block names its thread
    g_seed = 5;
    std::vector<std::vector<std::vector<uint64_t>>> got(kThreads, std::vector<std::vector<uint64_t>>(kRounds));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&got, &countOf, t] {
            for (int r = 0; r < kRounds; ++r) {
                // The outer vectors already have their final size, so each thread resizes and
                // fills only its own inner vectors.
                got[t][r].resize(countOf(t));
                Shuffle(got[t][r].data(), 0, countOf(t));
            }
        });
    for (std::thread& t : threads) t.join();

    std::vector<int> nextRound(kThreads, 0);
    RefGenerator ref{5};
    for (int block = 0; block < kThreads * kRounds; ++block) {
        int owner = -1;
        RefGenerator after = ref;
        for (int t = 0; t < kThreads && owner < 0; ++t) {
            // All rounds of this thread are matched, and indexing got[t] with kRounds would run
            // past its end.
            if (nextRound[t] == kRounds) continue;
            // Building a permutation advances the generator, so each candidate works on a copy and
            // a failed match leaves ref at the start of the block.
            RefGenerator trial = ref;
            if (trial.permutation(0, countOf(t)) == got[t][nextRound[t]]) {
                owner = t;
                after = trial;
            }
        }
        // Must stop the test here, since owner indexes nextRound on the next line and -1 is no
        // valid index.
        ASSERT_GE(owner, 0) << "block " << block << " is no shuffle's next permutation";
        ++nextRound[owner];
        ref = after;
    }
    EXPECT_EQ(g_seed, ref.state);
}

}  // namespace
