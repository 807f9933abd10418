// The temporary history of every module grows with the epochs run: a
// maxEpoch far beyond what the machine could hold, with a stop after a few
// epochs, costs what those epochs cost, and gives the bits of the same solve
// with the whole history held from the start.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "module_calls.h"
#include "module_loader.h"
#include "utl.h"

namespace {

constexpr uint64_t kStopEpoch = 20;

class History : public ::testing::TestWithParam<ModuleKind> {
protected:
    void SetUp() override { subhost::console_echo(false); }
};

TEST_P(History, ALargeMaxEpochWithAnEarlyStopCostsOnlyTheEpochsRun) {
    const ModuleKind& kind = GetParam();
    // The value of epoch 20 from a run of 20 epochs is the threshold: one
    // worker descends, so the long run stops there, or before on a plateau;
    // the problem is one that descends past two growths of the history.
    std::mt19937_64 rng(5);
    Problem p;
    Solution twenty;
    do {
        p = kind.random(rng, ProblemSizes{16, 1});
        p.nThread = 1;
        p.maxEpoch = kStopEpoch;
        p.threshold = -1e300;
        g_seed = 0;
        p.threshold = kind.direct(p).history.back();
        g_seed = 0;
        twenty = kind.direct(p);
    } while (twenty.nEpoch <= 8);

    p.maxEpoch = kind.largeMaxEpoch;
    const uint64_t before = subhost::bytes_handed_out();
    const subhost::Result r = LoadedModule(kind.name).call(kind.nlhs, pointers(kind.arrays(p)));
    const uint64_t bytes = subhost::bytes_handed_out() - before;
    ASSERT_FALSE(r.raised) << r.error;
    EXPECT_TRUE(same_bits(returned(r), twenty)) << "the bits of the solve with maxEpoch 20";
    EXPECT_EQ(occurrences(r.console, "begin epoch("), twenty.nEpoch);
    EXPECT_NE(r.console.find("begin epoch(1/" + std::to_string(static_cast<int>(kind.largeMaxEpoch)) + ")"),
              std::string::npos)
        << "the lines still show maxEpoch as given";
    // x, the temporary history at most doubled past the epochs run (each
    // growth a copy), and the output.
    const uint64_t unknowns = kind.unknowns(p);
    EXPECT_LE(bytes, (unknowns + 5 * twenty.nEpoch + 16) * sizeof(double)) << "bytes handed out: " << bytes;

    g_seed = 0;
    const Solution direct = kind.direct(p);
    EXPECT_TRUE(same_bits(direct, twenty)) << "the solver core, its history growing too";
}

INSTANTIATE_TEST_SUITE_P(AllModules, History, ::testing::ValuesIn(module_kinds()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
