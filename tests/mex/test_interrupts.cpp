// Signals that reach the host during a solve, placed by the substitute host's
// test switch, in every module's fault-injection variant (whose counters show
// the workers and the work block). An interrupt pending from epoch k on ends
// the call after k - 1 epochs: the driver checks before each epoch, so the
// epoch under way when the signal came is finished and no other starts. The
// call then ends as the host's interrupt, with every worker joined, the block
// released and the gateway's arrays left to the host, and the module solves on
// from the random state the shuffles left. A signal the host only takes note
// of changes nothing.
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

constexpr uint64_t kEpochs = 4;

// The console of a call as far as the first line of epoch k.
std::string before_epoch(const std::string& console, uint64_t k) {
    const size_t at = console.find("begin epoch(" + std::to_string(k) + "/");
    return at == std::string::npos ? console : console.substr(0, at);
}

class Interrupts : public ::testing::TestWithParam<ModuleKind> {
protected:
    void SetUp() override { subhost::console_echo(false); }
    void TearDown() override { subhost::signal_from_check(0, subhost::Signal::Interrupt); }

    // dim >= 5 and not divisible by 3, so that three workers own blocks of
    // unequal sizes; the threshold is never reached.
    static Problem problem(const ModuleKind& kind, uint64_t nThread) {
        std::mt19937_64 rng(11);
        Problem p;
        do p = kind.random(rng, ProblemSizes{12, kEpochs});
        while (kind.dim(p) < 5 || kind.dim(p) % 3 == 0);
        p.nThread = nThread;
        p.maxEpoch = kEpochs;
        p.threshold = -1e300;
        return p;
    }

    // A call in a freshly loaded module, with no signal.
    static subhost::Result fresh_call(const ModuleKind& kind, const Problem& p) {
        const FaultyModule module(kind.name);
        return module.call(kind.nlhs, pointers(kind.arrays(p)));
    }
};

TEST_P(Interrupts, PendingFromEpochKEndsTheCallAfterKMinusOneEpochs) {
    const ModuleKind& kind = GetParam();
    const size_t live = subhost::live_arrays();
    for (uint64_t nThread : {1u, 3u}) {
        const Problem p = problem(kind, nThread);
        const uint64_t dim = kind.dim(p);
        const std::string uninterrupted = fresh_call(kind, p).console;
        for (uint64_t k = 1; k <= kEpochs; ++k) {
            SCOPED_TRACE(std::to_string(nThread) + " workers, interrupt pending from epoch " + std::to_string(k));
            const FaultyModule module(kind.name);
            {
                const std::vector<subhost::Array> in = kind.arrays(p);
                subhost::signal_from_check(k, subhost::Signal::Interrupt);
                const Watchdog watchdog(kind.name + ": interrupted call", 120s);
                const subhost::Result r = module.call(kind.nlhs, pointers(in));
                EXPECT_TRUE(r.interrupted);
                EXPECT_FALSE(r.raised) << r.error;
                EXPECT_TRUE(r.outputs.empty());
                EXPECT_EQ(r.reclaimed, 2u) << "x and the temporary history are left to the host";
                EXPECT_EQ(subhost::signal_counts().checks, k);
                EXPECT_EQ(subhost::signal_counts().interrupts, 1u);

                EXPECT_EQ(occurrences(r.console, "begin epoch("), k - 1);
                EXPECT_EQ(occurrences(r.console, "done: "), k - 1);
                EXPECT_EQ(occurrences(r.console, "finish"), 0u);
                if (nThread == 1)
                    EXPECT_EQ(r.console, before_epoch(uninterrupted, k)) << "the same lines, then nothing";
                else
                    EXPECT_EQ(r.console.substr(0, r.console.find("begin epoch(")), before_epoch(uninterrupted, 1));

                const FaultCounts n = module.counts();
                EXPECT_EQ(n.creates, nThread);
                EXPECT_EQ(n.joins, nThread) << "every worker is joined";
                EXPECT_EQ(n.detaches, 0u);
                EXPECT_EQ(n.allocations, 1u);
                EXPECT_EQ(n.releases, 1u) << "the work block is released";
                EXPECT_EQ(n.barrierInits, 1u);
                EXPECT_EQ(n.barrierDestroys, 1u) << "the barrier is destroyed after the joins";
            }
            EXPECT_EQ(subhost::live_arrays(), live);

            // The interrupted solve shuffled k times: before each of its k - 1
            // epochs and before the stop.
            RefGenerator ref;
            ref.skip(draws_of_solve(k - 1, dim));
            const Problem one = problem(kind, 1);
            g_seed = ref.state;
            const Solution direct = kind.direct(one);
            const subhost::Result next = module.call(kind.nlhs, pointers(kind.arrays(one)));
            ASSERT_FALSE(next.raised || next.interrupted) << next.error;
            EXPECT_TRUE(same_bits(returned(next), direct));
        }
    }
    EXPECT_EQ(subhost::live_arrays(), live);
}

TEST_P(Interrupts, NotedSignalsChangeNothing) {
    const ModuleKind& kind = GetParam();
    const Problem p = problem(kind, 1);
    g_seed = 0;
    const Solution direct = kind.direct(p);
    const std::string uninterrupted = fresh_call(kind, p).console;
    for (uint64_t k : {uint64_t{1}, kEpochs}) {
        SCOPED_TRACE("noted signals from epoch " + std::to_string(k));
        subhost::signal_from_check(k, subhost::Signal::Noted);
        const subhost::Result r = fresh_call(kind, p);
        ASSERT_FALSE(r.raised || r.interrupted) << r.error;
        EXPECT_TRUE(same_bits(returned(r), direct));
        EXPECT_EQ(r.console, uninterrupted);
        EXPECT_EQ(subhost::signal_counts().noted, kEpochs - k + 1);
    }
}

INSTANTIATE_TEST_SUITE_P(AllModules, Interrupts, ::testing::ValuesIn(module_kinds()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
