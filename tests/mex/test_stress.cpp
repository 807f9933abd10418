// Thousands of consecutive solves in one loaded module, on random problems
// with random worker counts: one worker per index, counts that do not divide
// the dimension, columns and equations without entries, and now and then a
// call the solve refuses. Every call must come back (a watchdog guards
// against a hang), one-worker solves must match the solver core bit for bit
// from the random state that all the earlier solves left, and at the end
// every work block must have been released, every started worker joined,
// every barrier set up destroyed and every host array reclaimed.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>

#include "faulty_module.h"
#include "module_calls.h"
#include "reference.h"
#include "utl.h"
#include "watchdog.h"

namespace {

using namespace std::chrono_literals;

constexpr int kSolves = 2000;

enum class Refusal { None, TooManyWorkers, NoEpoch };

// Most calls are solvable; a few ask for more workers than indices or for
// no epoch at all.
Refusal random_refusal(std::mt19937_64& rng) {
    const int pick = std::uniform_int_distribution<int>(0, 39)(rng);
    if (pick == 0) return Refusal::TooManyWorkers;
    if (pick == 1) return Refusal::NoEpoch;
    return Refusal::None;
}

class Stress : public ::testing::TestWithParam<ModuleKind> {
protected:
    void SetUp() override { subhost::console_echo(false); }
};

TEST_P(Stress, ThousandsOfRandomSolvesInOneLoadedModule) {
    const ModuleKind& kind = GetParam();
    FaultyModule module(kind.name);
    std::mt19937_64 rng(20240611);
    RefGenerator ref;
    const size_t live = subhost::live_arrays();
    uint64_t workersStarted = 0, blocks = 0, exact = 0;

    const Watchdog watchdog(kind.name + ": " + std::to_string(kSolves) + " solves", 600s);
    for (int s = 0; s < kSolves; ++s) {
        Problem p = kind.random(rng, ProblemSizes{});
        const uint64_t dim = kind.dim(p);
        const Refusal refusal = random_refusal(rng);
        if (refusal == Refusal::TooManyWorkers) p.nThread = dim + 1;
        if (refusal == Refusal::NoEpoch) p.maxEpoch = 0;
        const bool checkExact = refusal == Refusal::None && p.nThread == 1;
        Solution direct;
        if (checkExact) {
            g_seed = ref.state;
            direct = kind.direct(p);
        }

        const subhost::Result r = module.call(kind.nlhs, pointers(kind.arrays(p)));
        const std::string where = kind.name + " solve " + std::to_string(s);
        if (refusal != Refusal::None) {
            ASSERT_TRUE(r.raised) << where;
            ASSERT_EQ(r.error, "MATLAB:error in computing.") << where;
            if (refusal == Refusal::NoEpoch) {
                // Every worker shuffled once and met the stop flag.
                ref.skip(dim);
                workersStarted += p.nThread;
                ++blocks;
            }
            continue;
        }
        ASSERT_FALSE(r.raised) << where << ": " << r.error;
        const Solution got = returned(r);
        ASSERT_EQ(got.x.size(), kind.unknowns(p)) << where;
        ASSERT_GE(got.nEpoch, 1u) << where;
        ASSERT_LE(got.nEpoch, p.maxEpoch) << where;
        if (p.threshold > 0) {
            ASSERT_EQ(got.nEpoch, 1u) << where << ": a threshold above every value stops at once";
        }
        if (checkExact) {
            ASSERT_TRUE(same_bits(got, direct)) << where;
            ++exact;
        }
        ref.skip((got.nEpoch + 1) * dim);
        workersStarted += p.nThread;
        ++blocks;
    }
    EXPECT_GT(exact, uint64_t(kSolves / 10));

    const FaultCounts n = module.counts();
    EXPECT_EQ(n.creates, workersStarted);
    EXPECT_EQ(n.joins, workersStarted);
    EXPECT_EQ(n.detaches, 0u);
    EXPECT_EQ(n.allocations, blocks);
    EXPECT_EQ(n.releases, blocks);
    EXPECT_EQ(n.barrierInits, blocks) << "one barrier per solve that started its workers";
    EXPECT_EQ(n.barrierDestroys, blocks);
    EXPECT_EQ(subhost::live_arrays(), live);
}

INSTANTIATE_TEST_SUITE_P(AllModules, Stress, ::testing::ValuesIn(module_kinds()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
