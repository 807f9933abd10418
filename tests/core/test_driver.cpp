// The epoch driver's protocol, on a scripted solver whose epoch values the
// test chooses: worker 0 reports script[e - 1] in epoch e, the others 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "epoch_driver.h"
#include "host_error.h"
#include "process_threads.h"
#include "reference.h"
#include "substitute.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each worker writes only the slot at its own id, so the threads fill the tallies without a lock,
// and the tests read them after the solve.
struct Tally {
    uint64_t owned = 0, epochs = 0;
    std::vector<uint64_t> visits;  // every index the sweeps updated, in order
};

// The prototype built in run carries id 0, nThread 0 and null buffers; the real id, worker count
// and permutation buffer must be in place before ScriptWork is constructed from it, because the
// constructor passes id and nThread straight to split.
struct ScriptArg {
    uint64_t id;
    uint64_t nThread;
    uint64_t dim;
    const std::vector<double>* script;
    std::vector<Tally>* tallies;
    double partial;
    double* normBuf;
    uint64_t* permBuf;
};

class ScriptWork {
public:
    // split gives inclusive, signed bounds, hence the + 1: ten indices over four workers give
    // worker 1 the range 3..5 and a count of 3. An empty block has l = f - 1 and yields 0.
    explicit ScriptWork(const ScriptArg& arg) : perm(arg.permBuf), arg_(arg) {
        int64_t f, l;
        split(arg.id, arg.dim, arg.nThread, &f, &l);
        first = uint64_t(f);
        count = uint64_t(l - f + 1);
        tally().owned = count;
    }
    void update(uint64_t j) { tally().visits.push_back(j); }
    // The counter is read before it is raised, so the first call takes script[0], the value of
    // epoch 1. Only worker 0 contributes a value, which makes the sum over workers equal to the
    // scripted number with no rounding. The script must hold an entry for each epoch that runs.
    double share() const {
        const uint64_t epoch = tally().epochs++;
        return arg_.id == 0 ? (*arg_.script)[epoch] : 0.0;
    }

    uint64_t* perm;
    uint64_t first, count;

private:
    // A const method can still change the tally, because the reference goes through a pointer to a
    // vector owned by run. That vector must keep its size while workers are alive, or the
    // references would dangle.
    Tally& tally() const { return (*arg_.tallies)[arg_.id]; }
    const ScriptArg arg_;
};

void* script_ThreadFunc(void* arg) { return run_worker<ScriptWork>(static_cast<ScriptArg*>(arg)); }

struct ScriptSolver {
    using Arg = ScriptArg;
    static constexpr DriverWords kWords{"\nin script() ... \n", "\nnThread(%i) should be no greater than p(%i)\n",
                                        "compute object......", "done: obj = %f\n",
                                        "\nachieved the minimum object value\n"};
    static constexpr bool kPermBufFirst = false;
    static void* worker(void* arg) { return script_ThreadFunc(arg); }
    // The sum passes through unchanged, so history can be compared with the script exactly.
    double value(double sum) const { return sum; }

    Arg proto;
    uint64_t dim;
};

struct DriverRun {
    uint64_t result = 0;
    bool interrupted = false;  // the host's interrupt came through
    std::vector<double> history;
    std::vector<Tally> tallies;
    std::string console;
};

// Draining the console first leaves only this solve's text in the result. The history starts at
// -1.0, a marker that lets tests tell an entry the driver never wrote from one it filled. Tallies
// and script get their final size before the solver takes their addresses. After an interrupt the
// partly filled history, tallies and console are still returned.
DriverRun run(uint64_t nThread, uint64_t dim, std::vector<double> script, double threshold, uint64_t maxEpoch) {
    subhost::console_echo(false);
    subhost::console_take();
    DriverRun r;
    r.tallies.resize(nThread);
    r.history.assign(maxEpoch, -1.0);
    // Epochs without a scripted value report 1.0, so an empty script with threshold -1.0 runs
    // every epoch.
    script.resize(maxEpoch, 1.0);
    ScriptSolver solver{ScriptArg{0, 0, dim, &script, &r.tallies, 0.0, nullptr, nullptr}, dim};
    try {
        r.result = run_epochs(solver, nThread, threshold, maxEpoch, r.history.data());
    } catch (const subhost::HostInterrupt&) {
        r.interrupted = true;
    }
    r.console = subhost::console_take();
    return r;
}

// The value is passed as text because it must match the six decimals printed by %f.
std::string epoch_line(int e, int maxEpoch, const char* value) {
    return "begin epoch(" + std::to_string(e) + "/" + std::to_string(maxEpoch) +
           ")......compute object......done: obj = " + value + "\n";
}

TEST(EpochDriver, ThresholdMetInTheFirstEpoch) {
    const DriverRun r = run(3, 10, {2.5}, 2.5, 4);
    EXPECT_EQ(r.result, 1u);
    // Entries after the stopping epoch hold the fill value, not the -1.0 that run put there.
    EXPECT_EQ(r.history, (std::vector<double>{2.5, kHistoryFill, kHistoryFill, kHistoryFill}));
    EXPECT_EQ(kHistoryFill, 3.40282e38);
    EXPECT_NE(kHistoryFill, double(std::numeric_limits<float>::max()));
    EXPECT_EQ(r.console, "\nin script() ... \n\n3 threads are solving the problem ...\n" +
                             epoch_line(1, 4, "2.500000") + "\nachieved the minimum object value\n\nfinish\n");
    for (const Tally& t : r.tallies) EXPECT_EQ(t.epochs, 1u);
}

TEST(EpochDriver, StopsAtTheFirstValueNotAboveTheThreshold) {
    struct Case {
        std::vector<double> script;
        double threshold;
        uint64_t expectedEpochs;
    };
    // The stop test is "value <= threshold", which is false for NaN. In the third row 1.0 <= 1.0
    // therefore ends the solve at epoch 3.
    const Case cases[] = {
        {{5, 4, 3, 2, 1}, 3.0, 3},           // equal to the threshold stops
        {{5, 4, 3, 2, 1}, 0.5, 5},           // never reached: all epochs run
        {{kNaN, kNaN, 1.0, 0.0}, 1.0, 3},    // NaN never stops, a later number can
        {{kNaN, kNaN, kNaN}, 1e300, 3},
        {{-INFINITY}, -1e300, 1},
    };
    for (const Case& c : cases) {
        const DriverRun r = run(2, 4, c.script, c.threshold, c.script.size());
        EXPECT_EQ(r.result, c.expectedEpochs);
        for (uint64_t e = 0; e < c.expectedEpochs; ++e) {
            // NaN compares unequal to itself, so it needs its own check.
            if (std::isnan(c.script[e]))
                EXPECT_TRUE(std::isnan(r.history[e]));
            else
                EXPECT_EQ(r.history[e], c.script[e]);
        }
        for (uint64_t e = c.expectedEpochs; e < c.script.size(); ++e) EXPECT_EQ(r.history[e], kHistoryFill);
        const bool achieved = r.console.find("achieved") != std::string::npos;
        // The message depends on the last value and not on stopping early: {-INFINITY} uses its
        // only epoch and still prints it, while 5 down to 1 against 0.5 uses all five and does
        // not.
        EXPECT_EQ(achieved, c.expectedEpochs < c.script.size() || c.script.back() <= c.threshold);
    }
}

TEST(EpochDriver, NoEpochWhenMaxEpochIsZero) {
    const DriverRun r = run(2, 5, {}, 0.0, 0);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.console, "\nin script() ... \n\n2 threads are solving the problem ...\n\nfinish\n");
    for (const Tally& t : r.tallies) EXPECT_TRUE(t.visits.empty());
}

// Without workers the sum is 0.0 in each epoch, so threshold 0.0 stops after one and -1.0 never
// does. Zero workers are accepted for zero indices too, since 0 is not greater than 0.
TEST(EpochDriver, NoWorkers) {
    for (uint64_t dim : {0u, 3u}) {
        const DriverRun stops = run(0, dim, {}, 0.0, 5);
        EXPECT_EQ(stops.result, 1u);
        EXPECT_EQ(stops.history[0], 0.0);
        EXPECT_NE(stops.console.find("\n0 threads are solving the problem ...\n"), std::string::npos);
        const DriverRun runsAll = run(0, dim, {}, -1.0, 5);
        EXPECT_EQ(runsAll.result, 5u);
        EXPECT_EQ(runsAll.history, std::vector<double>(5, 0.0));
    }
}

TEST(EpochDriver, RefusesMoreWorkersThanIndices) {
    const DriverRun r = run(5, 4, {}, 0.0, 3);
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.console, "\nin script() ... \n\nnThread(5) should be no greater than p(4)\n");
    // The refusal comes before the history is touched, so neither values nor fill appear.
    EXPECT_EQ(r.history, std::vector<double>(3, -1.0));
    EXPECT_EQ(g_finish, 0);
}

TEST(EpochDriver, BlocksOfWorkersAndDrawsPerSolve) {
    g_seed = 31;
    const DriverRun r = run(4, 10, {}, -1.0, 3);
    ASSERT_EQ(r.result, 3u);
    // Each epoch's sweep visits the worker's own block once, in some order.
    const uint64_t first[] = {0, 3, 6, 8}, owned[] = {3, 3, 2, 2};
    for (int i = 0; i < 4; ++i) {
        const Tally& t = r.tallies[i];
        EXPECT_EQ(t.owned, owned[i]);
        ASSERT_EQ(t.visits.size(), 3 * owned[i]);
        for (int e = 0; e < 3; ++e) {
            // Cuts out one epoch's visits: for worker 1 and e = 2 these are entries 6 to 8, which
            // must sort to 3, 4, 5.
            std::vector<uint64_t> sweep(t.visits.begin() + e * owned[i], t.visits.begin() + (e + 1) * owned[i]);
            std::sort(sweep.begin(), sweep.end());
            for (uint64_t k = 0; k < owned[i]; ++k) EXPECT_EQ(sweep[k], first[i] + k);
        }
    }
    // (epochs + 1) shuffles of every block: (3 + 1) * 10 draws, and the next
    // solve continues from there.
    RefGenerator ref{31};
    for (int i = 0; i < 40; ++i) ref.draw(1);
    EXPECT_EQ(g_seed, ref.state);
    run(1, 6, {}, -1.0, 1);
    // One epoch over six indices takes (1 + 1) * 6 = 12 draws, counted on from the state the first
    // solve left.
    for (int i = 0; i < 12; ++i) ref.draw(1);
    EXPECT_EQ(g_seed, ref.state);
    EXPECT_EQ(g_finish, 1);
}

// The driver checks for a pending signal before each epoch, so an interrupt
// pending from epoch k on lets k - 1 epochs run, then stops the workers at the
// wait where they would begin epoch k: k shuffles of every block.
TEST(EpochDriver, InterruptPendingFromEpochKStopsTheSolveBeforeIt) {
    struct Case {
        uint64_t nThread, k;
    };
    // The rows cover a signal before the first epoch, between epochs, before the last one, with a
    // single worker and with none.
    const Case cases[] = {{3, 1}, {3, 2}, {3, 4}, {1, 3}, {0, 2}};
    const std::vector<double> script = {5, 4, 3, 2};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nThread) + " workers, pending from epoch " + std::to_string(c.k));
        const size_t threads = threads_of_process();
        g_seed = 5;
        subhost::signal_from_check(c.k, subhost::Signal::Interrupt);
        const DriverRun r = run(c.nThread, 10, script, -1.0, 4);
        EXPECT_TRUE(r.interrupted);
        EXPECT_EQ(subhost::signal_counts().checks, c.k);
        std::string console = "\nin script() ... \n\n" + std::to_string(c.nThread) + " threads are solving the problem ...\n";
        const char* values[] = {"5.000000", "4.000000", "3.000000"};
        for (uint64_t e = 1; e < c.k; ++e) console += epoch_line(int(e), 4, c.nThread > 0 ? values[e - 1] : "0.000000");
        EXPECT_EQ(r.console, console) << "nothing printed after the last epoch run";
        // For k = 3 the first two entries are values and the last two keep -1.0: an interrupted
        // solve does not write the fill value.
        for (uint64_t e = 0; e < 4; ++e) EXPECT_EQ(r.history[e], e + 1 < c.k ? (c.nThread > 0 ? script[e] : 0.0) : -1.0);
        for (const Tally& t : r.tallies) EXPECT_EQ(t.visits.size(), (c.k - 1) * t.owned);
        EXPECT_EQ(threads_once_settled(threads), threads) << "every worker joined";
        RefGenerator ref{5};
        // For k = 3 this is 30 draws: two shuffles for the epochs that ran and one made before the
        // wait. Without workers nothing is shuffled.
        ref.skip(c.nThread > 0 ? c.k * 10 : 0);
        EXPECT_EQ(g_seed, ref.state);
    }
    // The interrupt, once acted on, is no longer pending; a solve after it runs whole.
    const DriverRun after = run(2, 6, {}, -1.0, 3);
    EXPECT_FALSE(after.interrupted);
    EXPECT_EQ(after.result, 3u);
}

TEST(EpochDriver, ASignalLaterThanTheLastEpochOrOnlyNotedChangesNothing) {
    const std::vector<double> script = {5, 4, 3, 2};
    g_seed = 9;
    const DriverRun plain = run(3, 10, script, -1.0, 4);
    const unsigned int seedAfter = g_seed;
    struct Case {
        uint64_t check;
        subhost::Signal kind;
        uint64_t noted;
    };
    // Four epochs make four checks, so a signal due at check 5 is never seen. One noted from check
    // 3 is counted at checks 3 and 4, hence 2.
    const Case cases[] = {{5, subhost::Signal::Interrupt, 0}, {1, subhost::Signal::Noted, 4}, {3, subhost::Signal::Noted, 2}};
    for (const Case& c : cases) {
        // Restarting from the seed of the plain run makes the final generator state comparable.
        g_seed = 9;
        subhost::signal_from_check(c.check, c.kind);
        const DriverRun r = run(3, 10, script, -1.0, 4);
        EXPECT_FALSE(r.interrupted);
        EXPECT_EQ(r.result, 4u);
        EXPECT_EQ(r.console, plain.console);
        EXPECT_EQ(r.history, plain.history);
        EXPECT_EQ(g_seed, seedAfter);
        EXPECT_EQ(subhost::signal_counts().checks, 4u) << "one check per epoch";
        EXPECT_EQ(subhost::signal_counts().noted, c.noted);
    }
    subhost::signal_from_check(0, subhost::Signal::Interrupt);
}

}  // namespace
