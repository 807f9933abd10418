// Each failure the driver can meet, injected into a module's fault variant:
// a work block that cannot be allocated, a worker that cannot be started, a
// join that fails. Each must end the call with its console line and the
// computing error, leave no worker running and nothing allocated, and leave
// the loaded module as good as before: the next solves run normally, and a
// one-worker solve gives exactly the result that the random state predicts.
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

struct FaultCase {
    const char* what;
    uint64_t nThread;
    uint64_t createNth, mallocNth, joinNth;  // the call that fails, from 1; 0: none
};

const FaultCase kCases[] = {
    {"work block not allocated", 3, 0, 1, 0},
    {"first of three workers not started", 3, 1, 0, 0},
    {"second of three workers not started", 3, 2, 0, 0},
    {"last of three workers not started", 3, 3, 0, 0},
    {"the only worker not started", 1, 1, 0, 0},
    {"first of three joins fails", 3, 0, 0, 1},
    {"last of three joins fails", 3, 0, 0, 3},
    {"the only join fails", 1, 0, 0, 1},
};

// What the module must have done when a case's fault strikes.
struct Expected {
    std::string message;
    uint64_t started, joined, detached, allocated;
    bool ranEpochs;
    uint64_t barriers;  // set up
};

// A failed start sets the barrier up again for the workers that exist, and
// destroys both. After a failed join the barrier stays set up, since a worker
// left unjoined may still be inside it; the next solve destroys it first.
Expected expected(const FaultCase& c) {
    if (c.mallocNth != 0) return {"\nfailed to allocate space\n", 0, 0, 0, 0, false, 0};
    if (c.createNth != 0) {
        const uint64_t started = c.createNth - 1;
        return {"\nfailed to creat the threads\n", started, started, 0, 1, false, 2};
    }
    const uint64_t joined = c.joinNth - 1;
    return {"\nfailed to joint the threads\n", c.nThread, joined, c.nThread - joined, 1, true, 1};
}

uint64_t left_set_up(const Expected& want) { return want.detached != 0 ? 1 : 0; }

std::string entry_line(const ModuleKind& kind) { return "\nin " + kind.solver + "() ... \n"; }

// The next one-worker solve in the module gives the bits of the solver core
// from the generator state the failed call left.
Solution expect_next_solve_as_predicted(const ModuleKind& kind, const LoadedModule& module, const Problem& one,
                                        unsigned int state) {
    g_seed = state;
    const Solution direct = kind.direct(one);
    const subhost::Result r = module.call(kind.nlhs, pointers(kind.arrays(one)));
    EXPECT_FALSE(r.raised) << r.error;
    EXPECT_TRUE(same_bits(returned(r), direct));
    return direct;
}

class Faults : public ::testing::TestWithParam<ModuleKind> {
protected:
    void SetUp() override { subhost::console_echo(false); }

    // A problem of dim >= 5 not divisible by 3, so that three workers own
    // blocks of unequal sizes; three epochs, threshold never reached.
    static Problem problem(const ModuleKind& kind, uint64_t nThread) {
        std::mt19937_64 rng(7);
        Problem p;
        do p = kind.random(rng, ProblemSizes{12, 3});
        while (kind.dim(p) < 5 || kind.dim(p) % 3 == 0);
        p.nThread = nThread;
        p.maxEpoch = 3;
        p.threshold = -1e300;
        return p;
    }
};

TEST_P(Faults, EachFailureEndsTheCallCleanlyAndTheModuleWorksOn) {
    const ModuleKind& kind = GetParam();
    FaultyModule module(kind.name);
    RefGenerator ref;  // the module's generator, loaded afresh: state 0
    const size_t live = subhost::live_arrays();

    for (const FaultCase& c : kCases) {
        SCOPED_TRACE(c.what);
        const Expected want = expected(c);
        const Problem p = problem(kind, c.nThread);
        const uint64_t dim = kind.dim(p);
        {
            const std::vector<subhost::Array> in = kind.arrays(p);
            module.arm(c.createNth, c.mallocNth, c.joinNth);
            const Watchdog watchdog(kind.name + ": " + c.what, 120s);
            const subhost::Result r = module.call(kind.nlhs, pointers(in));
            EXPECT_TRUE(r.raised);
            EXPECT_EQ(r.error, "MATLAB:error in computing.");
            EXPECT_EQ(occurrences(r.console, want.message), 1u) << r.console;
            if (want.ranEpochs) {
                EXPECT_EQ(occurrences(r.console, "begin epoch("), p.maxEpoch);
                EXPECT_EQ(occurrences(r.console, "\nfinish\n"), 0u) << "no fill and no finish after a failed join";
            } else {
                EXPECT_NE(r.console.find(entry_line(kind) + want.message), std::string::npos) << r.console;
                EXPECT_EQ(occurrences(r.console, "threads are solving"), 0u);
            }
            EXPECT_EQ(r.reclaimed, 2u) << "x and the temporary history are left to the host";

            const FaultCounts n = module.counts();
            EXPECT_EQ(n.creates, want.started);
            EXPECT_EQ(n.joins, want.joined) << "every started worker is stopped and joined";
            EXPECT_EQ(n.detaches, want.detached);
            EXPECT_EQ(n.allocations, want.allocated);
            EXPECT_EQ(n.releases, want.allocated) << "the work block is released on every path";
            EXPECT_EQ(n.barrierInits, want.barriers);
            EXPECT_EQ(n.barrierDestroys, want.barriers - left_set_up(want)) << "barriers are destroyed after the joins";
            EXPECT_EQ(module.reap(), want.detached) << "the workers left unjoined end by themselves";
        }
        EXPECT_EQ(subhost::live_arrays(), live);
        // Workers stopped after a failed start have made one shuffle each.
        ref.skip(want.ranEpochs ? draws_of_solve(p.maxEpoch, dim)
                                : indices_of_first_workers(want.started, dim, c.nThread));

        // The next solves in the same module: one worker, exactly as predicted
        // from the random state; then three workers, normally.
        module.arm(0, 0, 0);
        const Solution direct = expect_next_solve_as_predicted(kind, module, problem(kind, 1), ref.state);
        ref.skip(draws_of_solve(direct.nEpoch, dim));

        const Problem three = problem(kind, 3);
        const subhost::Result r3 = module.call(kind.nlhs, pointers(kind.arrays(three)));
        ASSERT_FALSE(r3.raised) << r3.error;
        EXPECT_EQ(returned(r3).nEpoch, three.maxEpoch);
        ref.skip(draws_of_solve(three.maxEpoch, dim));
        const FaultCounts after = module.counts();
        EXPECT_EQ(after.creates, 4u);
        EXPECT_EQ(after.joins, 4u);
        EXPECT_EQ(after.allocations, 2u);
        EXPECT_EQ(after.releases, 2u);
        EXPECT_EQ(after.barrierInits, 2u);
        EXPECT_EQ(after.barrierDestroys, 2u + left_set_up(want)) << "every barrier set up is destroyed once";
    }
    EXPECT_EQ(subhost::live_arrays(), live);
}

// The host cannot grow the history in the middle of a solve, while the
// workers run: as for an interrupt, the driver stops and joins them and
// releases its block before the host's error goes on.
TEST_P(Faults, AHistoryTheHostCannotGrowEndsTheCallInItsErrorWithTheWorkersStopped) {
    const ModuleKind& kind = GetParam();
    FaultyModule module(kind.name);
    const size_t live = subhost::live_arrays();
    Problem p = problem(kind, 3);
    p.maxEpoch = 1000;
    const uint64_t dim = kind.dim(p);
    {
        const std::vector<subhost::Array> in = kind.arrays(p);
        // x, the history's first column, then the first growth.
        subhost::refuse_creation(3);
        const Watchdog watchdog(kind.name + ": history not grown", 120s);
        const subhost::Result r = module.call(kind.nlhs, pointers(in));
        subhost::refuse_creation(0);
        EXPECT_TRUE(r.raised);
        EXPECT_EQ(r.error, "MATLAB:out of memory.");
        const uint64_t epochsRun = occurrences(r.console, "done: ");
        EXPECT_GE(epochsRun, 1u);
        EXPECT_EQ(occurrences(r.console, "begin epoch("), epochsRun) << "the epochs the history held, then nothing";
        EXPECT_TRUE(r.console.ends_with("\n")) << r.console;
        EXPECT_EQ(occurrences(r.console, "finish"), 0u);
        EXPECT_EQ(r.reclaimed, 2u) << "x and the history's first column are left to the host";

        const FaultCounts n = module.counts();
        EXPECT_EQ(n.creates, 3u);
        EXPECT_EQ(n.joins, 3u) << "every worker is stopped and joined";
        EXPECT_EQ(n.allocations, 1u);
        EXPECT_EQ(n.releases, 1u) << "the work block is released";
        EXPECT_EQ(n.barrierDestroys, n.barrierInits);

        // The solve goes on from the state its shuffles left.
        RefGenerator ref;
        ref.skip(draws_of_solve(epochsRun, dim));
        expect_next_solve_as_predicted(kind, module, problem(kind, 1), ref.state);
    }
    EXPECT_EQ(subhost::live_arrays(), live);
}

INSTANTIATE_TEST_SUITE_P(AllModules, Faults, ::testing::ValuesIn(module_kinds()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
