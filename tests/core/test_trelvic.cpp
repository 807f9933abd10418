/*
 * Runs trelvic on dense problems of the form 0.5 x'Qx - c'x + lambda |x|_1 + objConst with
 * optional bounds, and checks solution, history, console text and generator state. Problem
 * describes the data, solve makes the solver call, and the expected values come from closed forms
 * on diagonal matrices, a one-worker recomputation or a proximal gradient method. The bit-for-bit
 * checks rely on the helpers keeping their exact order of operations. Tests that compare separate
 * solves whose path depends on the visiting order first put g_seed back to the same value. Tests
 * with several workers use decoupled or pinned coordinates, or a tolerance.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "reference.h"
#include "substitute.h"
#include "trelvic.h"
#include "utl.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Q holds p*p entries and c holds p. objConst comes last with a default, so brace initialisers may
// leave it out.
struct Problem {
    uint64_t p;
    std::vector<double> Q;  // column-major, Q(i, j) at i + j*p
    std::vector<double> c;
    std::vector<double> lower, upper;  // an empty bound is absent
    double objConst = 0.0;

    double q(uint64_t i, uint64_t j) const { return Q[i + j * p]; }
};

struct Outcome {
    int32_t epochs;
    std::vector<double> x, history;
};

// x0 is padded with zeros to p entries, so {} starts at the origin. The default minObj lets all
// epochs run as long as F is finite, and an empty bound reaches the solver as a null pointer.
Outcome solve(const Problem& pr, uint64_t nThread, double lambda, std::vector<double> x0, uint64_t maxEpoch,
              double minObj = -INFINITY) {
    subhost::console_echo(false);
    Outcome o{0, std::move(x0), std::vector<double>(maxEpoch)};
    o.x.resize(pr.p, 0.0);
    o.epochs = trelvic(nThread, pr.p, pr.Q.data(), pr.c.data(), pr.lower.empty() ? nullptr : pr.lower.data(),
                       pr.upper.empty() ? nullptr : pr.upper.data(), pr.objConst, lambda, minObj, maxEpoch,
                       o.x.data(), o.history.data());
    subhost::console_take();
    return o;
}

// With zeros off the diagonal, (Q'x)_j is d[j] * x[j], so no update affects another coordinate's
// trial value.
Problem diagonal(const std::vector<double>& d, std::vector<double> c) {
    Problem pr{d.size(), std::vector<double>(d.size() * d.size(), 0.0), std::move(c), {}, {}};
    for (uint64_t j = 0; j < pr.p; ++j) pr.Q[j + j * pr.p] = d[j];
    return pr;
}

// --- an independent re-computation: one pass over the stated arithmetic ---

double norm_factor(const Problem& pr, uint64_t j) { return 1.0 / (pr.q(j, j) + 2.2204e-16); }

// (Q'x)_j, from column j in increasing row order.
double column_value(const Problem& pr, const std::vector<double>& x, uint64_t j) {
    double s = 0.0;
    for (uint64_t i = 0; i < pr.p; ++i) s = s + pr.q(i, j) * x[i];
    return s;
}

// F as nThread workers add it up: quadratic and linear terms of each block,
// then its L1 part, the shares in worker order, then the constant.
double objective(const Problem& pr, const std::vector<double>& x, double lambda, uint64_t nThread) {
    double F = 0.0;
    for (uint64_t id = 0; id < nThread; ++id) {
        int64_t f, l;
        split(id, pr.p, nThread, &f, &l);
        double share = 0.0;
        // The grouping of the products is part of the expected rounding. For d = 2, c = 3 and x =
        // 1.5 the term is 3 * 1.5 * 0.5 - 4.5 = -2.25.
        for (int64_t i = f; i <= l; ++i) share = share + ((column_value(pr, x, i) * x[i]) * 0.5 - x[i] * pr.c[i]);
        // A negative or NaN lambda fails this test, so such a weight leaves F without an L1 part
        // and a NaN cannot spread into it.
        if (lambda > 0) {
            double a = 0.0;
            for (int64_t i = f; i <= l; ++i) a = a + std::fabs(x[i]);
            share = share + a * lambda;
        }
        F = F + share;
    }
    // The constant goes in once, after the shares; adding it earlier could round differently.
    return F + pr.objConst;
}

// With lower 0.7 and upper 0.6, a trial value of 1.0 first drops to 0.6 and is then raised to 0.7.
// A NaN bound never clamps, and a NaN trial value passes through.
double clamp_as_stated(const Problem& pr, uint64_t j, double t) {
    if (!pr.upper.empty() && t > pr.upper[j]) t = pr.upper[j];
    if (!pr.lower.empty() && t < pr.lower[j]) t = pr.lower[j];
    return t;
}

// Moves t toward zero by thr. Values from -thr to thr, both ends included, give positive zero, and
// so does NaN, since it fails both comparisons.
double shrink(double t, double thr) {
    if (t > thr) return t - thr;
    if (t < -thr) return t + thr;
    return 0.0;
}

// The gradient of coordinate j is (Q'x)_j - c_j, scaled by the step factor. With d = 2, c = 3 and
// x = 0 the factor is about 0.5 and t about 1.5; lambda 2.5 makes the threshold about 1.25 and
// leaves about 0.25. Bounds come after shrinkage, so a bound can move a shrunk zero away from
// zero.
void reference_update(const Problem& pr, std::vector<double>& x, uint64_t j, double lambda) {
    const double nb = norm_factor(pr, j);
    const double s = column_value(pr, x, j);
    double t = x[j] - (s - pr.c[j]) * nb;
    if (lambda > 0) t = shrink(t, nb * lambda);
    x[j] = clamp_as_stated(pr, j, t);
}

// One worker: every epoch visits all coordinates in the order of one permutation.
Outcome reference_solve(const Problem& pr, double lambda, std::vector<double> x, uint64_t epochs, unsigned seed,
                        unsigned* seedAfter) {
    // The generator starts at the seed given to g_seed, and its permutations must match the
    // solver's shuffles draw for draw. The bounds of permutation show one block covering every
    // coordinate, as a single worker has.
    RefGenerator gen{seed};
    Outcome o{int32_t(epochs), std::move(x), {}};
    o.x.resize(pr.p, 0.0);
    for (uint64_t e = 0; e < epochs; ++e) {
        for (uint64_t j : gen.permutation(0, pr.p)) reference_update(pr, o.x, j, lambda);
        o.history.push_back(objective(pr, o.x, lambda, 1));
    }
    gen.permutation(0, pr.p);  // the shuffle before the worker sees the stop
    *seedAfter = gen.state;
    return o;
}

// Compares representations, so a result of -0.0 does not pass for 0.0, and NaNs match only if
// their bits do.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void expect_same_bits(const std::vector<double>& got, const std::vector<double>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(same_bits(got[i], want[i])) << i << ": " << got[i] << " vs " << want[i];
}

// Not symmetric, with a dominant positive diagonal.
Problem random_problem(uint64_t p, unsigned seed) {
    // c uses the next seed so that it is not drawn from the same sequence as Q. The diagonal grows
    // with p: for p = 14 and j = 2 it is 1 + 7 + 2 = 10.
    Problem pr{p, random_vector(p * p, seed, 0.5), random_vector(p, seed + 1), {}, {}};
    for (uint64_t j = 0; j < p; ++j) pr.Q[j + j * p] = 1.0 + 0.5 * double(p) + double(j % 3);
    return pr;
}

// Coordinates are decoupled, so the first epoch has a closed form whatever
// the number of workers and the order of the visits.
TEST(Trelvic, DiagonalFirstEpochHasTheClosedForm) {
    Problem pr = diagonal({2.0, 0.5, 4.0, 1.0, 3.0, 8.0, 0.25}, {3.0, -1.0, 0.3, -0.3, -0.29, 5.0, 1.0});
    pr.objConst = -1.25;
    // 0, a negative number and NaN all fail lambda > 0, so they share the plain closed form c_j *
    // nb.
    for (double lambda : {0.0, -1.0, kNaN, 0.3, 2.5}) {
        for (uint64_t nThread : {1u, 2u, 3u, 7u}) {
            const Outcome o = solve(pr, nThread, lambda, {}, 1);
            ASSERT_EQ(o.epochs, 1);
            for (uint64_t j = 0; j < pr.p; ++j) {
                const double nb = norm_factor(pr, j);
                double expected = pr.c[j] * nb;
                if (lambda > 0) {
                    // Comparing c_j with lambda directly avoids the factor nb, which scales both
                    // sides of the solver's own comparison.
                    if (std::fabs(pr.c[j]) <= lambda)
                        expected = 0.0;
                    else
                        expected = pr.c[j] > 0 ? expected - lambda * nb : expected + lambda * nb;
                }
                EXPECT_TRUE(same_bits(o.x[j], expected)) << "lambda " << lambda << " nThread " << nThread << " j " << j;
            }
            EXPECT_TRUE(same_bits(o.history[0], objective(pr, o.x, lambda, nThread))) << nThread;
        }
    }
    // |c_j| equal to or below lambda lands on exactly (positive) zero.
    const Outcome o = solve(pr, 2, 0.3, {}, 1);
    for (uint64_t j : {2u, 3u, 4u}) EXPECT_TRUE(same_bits(o.x[j], 0.0)) << j;
}

TEST(Trelvic, TrialValueEqualToTheThresholdBecomesZero) {
    // Unit diagonal: the trial value is c_j * normBuf[j] and thr is normBuf[j] * lambda.
    const Problem pr = diagonal({1.0, 1.0}, {0.75, -0.75});
    // One coordinate per worker. The entries 0.75 and -0.75 meet the positive and the negative
    // threshold exactly, and both must give +0.0.
    const Outcome o = solve(pr, 2, 0.75, {}, 1);
    EXPECT_TRUE(same_bits(o.x[0], 0.0));
    EXPECT_TRUE(same_bits(o.x[1], 0.0));
}

TEST(Trelvic, BoundsClampUpperThenLowerAndTheLowerOneWins) {
    Problem pr = diagonal({2.0, 1.0, 4.0, 0.5, 3.0}, {1.0, -2.0, 0.5, 4.0, -3.0});
    const std::vector<double> start = {1e3, -1e3, 2.0, -7.0, 0.0};
    struct Case {
        std::vector<double> lower, upper;
    };
    // In the third row the bounds cross and 0.5 wins. The last row mixes NaN with numbers: entry 0
    // is free, entry 1 has only a lower bound and entry 2 only an upper one.
    const Case cases[] = {
        {{-0.1, -0.1, -0.1, -0.1, -0.1}, {}},
        {{}, {0.1, 0.1, 0.1, 0.1, 0.1}},
        {{0.5, 0.5, 0.5, 0.5, 0.5}, {-0.5, -0.5, -0.5, -0.5, -0.5}},
        {{kNaN, 0.0, kNaN, 0.0, 0.0}, {kNaN, kNaN, 0.0, 0.0, 0.0}},
    };
    // Copied before the loop sets bounds on pr, so the free solve stays unclamped. As the matrix
    // is diagonal, clamping its result must equal a bounded solve.
    Problem unbounded = pr;
    for (double lambda : {0.0, 0.4}) {
        const Outcome free = solve(unbounded, 1, lambda, start, 1);
        for (const Case& c : cases) {
            pr.lower = c.lower;
            pr.upper = c.upper;
            for (uint64_t nThread : {1u, 2u, 5u}) {
                const Outcome o = solve(pr, nThread, lambda, start, 1);
                for (uint64_t j = 0; j < pr.p; ++j)
                    EXPECT_TRUE(same_bits(o.x[j], clamp_as_stated(pr, j, free.x[j]))) << j << " lambda " << lambda;
            }
        }
    }
}

TEST(Trelvic, ZeroDiagonalEntryGivesAFiniteStepFactor) {
    const Problem pr = diagonal({0.0, 2.0}, {1e-10, 1.0});
    const Outcome o = solve(pr, 2, 0.0, {}, 1);
    // A zero diagonal leaves only the shift in the divisor. The factor is about 4.5e15, so c =
    // 1e-10 moves x to about 4.5e5.
    const double nb = 1.0 / 2.2204e-16;
    EXPECT_TRUE(std::isfinite(o.x[0]));
    EXPECT_TRUE(same_bits(o.x[0], 1e-10 * nb));
    EXPECT_FALSE(same_bits(o.x[0], 1e-10 * (1.0 / std::numeric_limits<double>::epsilon())))
        << "the shift is the decimal literal, not the machine epsilon";
}

TEST(Trelvic, NaNTrialValues) {
    Problem pr = diagonal({1.0, 1.0}, {kNaN, 1.0});
    pr.lower = {-1.0, -1.0};
    pr.upper = {1.0, 1.0};
    // Shrinkage maps the NaN trial value to zero, which already lies within [-1, 1]; at lambda 0
    // the NaN reaches the bounds and fails both comparisons.
    const Outcome shrunk = solve(pr, 1, 0.5, {}, 1);
    EXPECT_TRUE(same_bits(shrunk.x[0], 0.0)) << "zero before the bounds";
    const Outcome plain = solve(pr, 1, 0.0, {}, 1);
    EXPECT_TRUE(std::isnan(plain.x[0])) << "kept whatever the bounds";
}

// x_1 is pinned by equal bounds; x_0 then depends on the update reading
// column 0 (zero off the diagonal) rather than row 0.
TEST(Trelvic, NonSymmetricMatrixIsReadByColumns) {
    // The columns are (1, 0) and (5, 1). Reading column 0 gives the sum 0 and x_0 of about 0.5;
    // reading row 0 would give 5 * 2 = 10 and about -9.5. x_1 starts at its pinned value, so the
    // visiting order does not matter.
    Problem pr{2, {1.0, 0.0, 5.0, 1.0}, {0.5, 0.0}, {kNaN, 2.0}, {kNaN, 2.0}};
    for (uint64_t nThread : {1u, 2u}) {
        const Outcome o = solve(pr, nThread, 0.0, {0.0, 2.0}, 1);
        EXPECT_TRUE(same_bits(o.x[0], 0.5 * norm_factor(pr, 0))) << nThread;
        EXPECT_EQ(o.x[1], 2.0);
    }
}

// With every coordinate pinned by equal bounds, x after an epoch is known for
// any number of workers, and so is the value of F composed from their shares.
TEST(Trelvic, SharesOfTheObjectiveUseColumnsAndTheirBlocks) {
    Problem pr = random_problem(11, 5);
    pr.objConst = 3.5;
    const std::vector<double> pinned = random_vector(11, 6);
    // Equal bounds override whatever the update and shrinkage compute, so x equals pinned after
    // each epoch and both history entries must be the same F.
    pr.lower = pr.upper = pinned;
    for (double lambda : {0.0, 0.7}) {
        for (uint64_t nThread : {1u, 2u, 4u, 11u}) {
            const Outcome o = solve(pr, nThread, lambda, {}, 2);
            expect_same_bits(o.x, pinned);
            const double F = objective(pr, pinned, lambda, nThread);
            EXPECT_TRUE(same_bits(o.history[0], F)) << nThread;
            EXPECT_TRUE(same_bits(o.history[1], F)) << nThread;
        }
    }
}

TEST(Trelvic, LambdaNotPositiveLeavesOutShrinkageAndL1Term) {
    const Problem pr = random_problem(9, 31);
    const std::vector<double> x0 = random_vector(9, 32);
    std::vector<Outcome> runs;
    for (double lambda : {0.0, -0.5, kNaN}) {
        // Without reseeding, each run would visit the coordinates in a different order and the
        // bits could differ.
        g_seed = 17;
        runs.push_back(solve(pr, 1, lambda, x0, 4));
    }
    for (size_t r = 1; r < runs.size(); ++r) {
        expect_same_bits(runs[r].x, runs[0].x);
        expect_same_bits(runs[r].history, runs[0].history);
    }
    EXPECT_FALSE(std::isnan(runs[2].history[3]));
}

TEST(Trelvic, ObjConstIsInEveryValue) {
    Problem pr = random_problem(8, 41);
    const std::vector<double> x0 = random_vector(8, 42);
    g_seed = 9;
    const Outcome plain = solve(pr, 1, 0.1, x0, 5);
    pr.objConst = 1234.5;
    g_seed = 9;
    const Outcome shifted = solve(pr, 1, 0.1, x0, 5);
    expect_same_bits(shifted.x, plain.x);
    // Exact equality holds because the constant is the last addition; mixed into the shares, it
    // would change their rounding.
    for (size_t e = 0; e < 5; ++e) EXPECT_TRUE(same_bits(shifted.history[e], plain.history[e] + 1234.5)) << e;

    // No workers: every epoch is worth the constant alone.
    const Outcome idle = solve(pr, 0, 0.1, x0, 3);
    EXPECT_EQ(idle.epochs, 3);
    EXPECT_EQ(idle.history, std::vector<double>(3, 1234.5));
    EXPECT_EQ(idle.x, x0);
    // The constant alone equals the threshold, and equality is enough to stop after the first
    // epoch.
    EXPECT_EQ(solve(pr, 0, 0.1, x0, 3, 1234.5).epochs, 1);
}

TEST(Trelvic, OneWorkerFollowsTheIndependentRecomputationBitForBit) {
    Problem pr = random_problem(14, 51);
    pr.objConst = -2.75;
    pr.lower = std::vector<double>(14, -0.4);
    pr.upper = std::vector<double>(14, 0.6);
    pr.lower[3] = 0.7;  // crosses its upper bound
    // Coordinate 8 keeps only its lower bound, and coordinate 3 always ends at 0.7.
    pr.upper[8] = kNaN;
    const std::vector<double> x0 = random_vector(14, 52);
    for (double lambda : {0.0, 0.05}) {
        for (unsigned seed : {0u, 4242u}) {
            g_seed = seed;
            const Outcome o = solve(pr, 1, lambda, x0, 6);
            unsigned after;
            const Outcome want = reference_solve(pr, lambda, x0, 6, seed, &after);
            ASSERT_EQ(o.epochs, 6);
            expect_same_bits(o.x, want.x);
            expect_same_bits(o.history, want.history);
            EXPECT_EQ(g_seed, after);
        }
    }
}

TEST(Trelvic, StopByMinObjKeepsTheEpochAndFillsTheRest) {
    // Symmetric, so that every one-worker epoch lowers F and the third value
    // is the first one at or below itself.
    Problem pr = random_problem(10, 61);
    // Copies the lower triangle over the upper one, giving Q(i, j) = Q(j, i) for i < j.
    for (uint64_t j = 0; j < pr.p; ++j)
        for (uint64_t i = 0; i < j; ++i) pr.Q[i + j * pr.p] = pr.Q[j + i * pr.p];
    g_seed = 3;
    const Outcome full = solve(pr, 1, 0.0, {}, 6);
    g_seed = 3;
    // The threshold is the exact third value of the full run. With the same seed the path repeats
    // bit for bit, so the stop comes at epoch 3 by equality.
    const Outcome stopped = solve(pr, 1, 0.0, {}, 6, full.history[2]);
    ASSERT_EQ(stopped.epochs, 3);
    for (size_t e = 0; e < 3; ++e) EXPECT_TRUE(same_bits(stopped.history[e], full.history[e]));
    for (size_t e = 3; e < 6; ++e) EXPECT_EQ(stopped.history[e], 3.40282e38);
}

// Proximal gradient on the same problem: the optimum another way.
double optimum_by_proximal_gradient(const Problem& pr, double lambda, double L, int iterations) {
    std::vector<double> x(pr.p, 0.0), g(pr.p);
    const double step = 1.0 / L;
    for (int it = 0; it < iterations; ++it) {
        // The whole gradient is taken at the old x before any entry moves. Merging the two loops
        // would turn this into a different iteration.
        for (uint64_t j = 0; j < pr.p; ++j) g[j] = column_value(pr, x, j) - pr.c[j];
        for (uint64_t j = 0; j < pr.p; ++j) {
            double v = shrink(x[j] - step * g[j], step * lambda);
            x[j] = std::min(std::max(v, pr.lower[j]), pr.upper[j]);
        }
    }
    double F = 0.0;
    for (uint64_t j = 0; j < pr.p; ++j) F += 0.5 * x[j] * column_value(pr, x, j) - pr.c[j] * x[j] + lambda * std::fabs(x[j]);
    return F + pr.objConst;
}

TEST(Trelvic, EightWorkersReachTheOptimumOfABoxedProblem) {
    // Q = 2.5 I + G, G symmetric with entries of spread 1/sqrt(p): eigenvalues
    // within about [0.5, 4.5], so 1/5 is a safe gradient step.
    const uint64_t p = 1600;
    std::mt19937 rng(97);
    std::normal_distribution<double> gauss(0.0, 1.0 / std::sqrt(double(p)));
    Problem pr{p, std::vector<double>(p * p), random_vector(p, 98, 3.0), std::vector<double>(p, -0.5),
               std::vector<double>(p, 0.5)};
    for (uint64_t j = 0; j < p; ++j)
        for (uint64_t i = 0; i <= j; ++i) pr.Q[i + j * p] = pr.Q[j + i * p] = gauss(rng) + (i == j ? 2.5 : 0.0);
    pr.objConst = 10.0;
    const double lambda = 0.2;

    const Outcome o = solve(pr, 8, lambda, {}, 20);
    // With the smallest eigenvalue near 0.5 and a step of 1/5, the error shrinks by about 0.9 or
    // better per iteration. Since 0.9^300 is about 2e-14, the reference is far more exact than the
    // 1e-10 tolerance below.
    const double best = optimum_by_proximal_gradient(pr, lambda, 5.0, 300);
    ASSERT_EQ(o.epochs, 20);
    for (size_t e = 1; e < o.history.size(); ++e) EXPECT_LE(o.history[e], o.history[e - 1] + 1e-9) << e;
    EXPECT_NEAR(o.history.back(), best, 1e-10 * std::fabs(best));
    int onBound = 0, atZero = 0;
    for (uint64_t j = 0; j < p; ++j) {
        EXPECT_GE(o.x[j], -0.5);
        EXPECT_LE(o.x[j], 0.5);
        // Exact equality works because clamping assigns the bound itself, and shrinkage likewise
        // assigns an exact zero.
        onBound += std::fabs(o.x[j]) == 0.5;
        atZero += o.x[j] == 0.0;
    }
    EXPECT_GT(onBound, 100) << "the box must bind for this test to mean anything";
    EXPECT_GT(atZero, 100) << "so must the L1 term";
}

TEST(Trelvic, ConsoleTextOfASmallSolve) {
    const Problem pr = diagonal({2.0, 1.0, 4.0}, {1.0, 2.0, 3.0});
    subhost::console_echo(false);
    subhost::console_take();
    std::vector<double> x(3, 0.0), history(3);
    // The first epoch reaches the optimum, about -3.375, below the threshold.
    const int32_t epochs =
        trelvic(2, 3, pr.Q.data(), pr.c.data(), nullptr, nullptr, 0.0, 0.0, -3.125, 3, x.data(), history.data());
    ASSERT_EQ(epochs, 1);
    char lines[256];
    std::snprintf(lines, sizeof lines, "begin epoch(1/3)......compute object......done: obj = %f\n", history[0]);
    EXPECT_EQ(subhost::console_take(), std::string("\nin trelvic() ... \n\n2 threads are solving the problem ...\n") +
                                           lines + "\nachieved the minimum object value\n\nfinish\n");
}

TEST(Trelvic, RefusesMoreWorkersThanCoordinates) {
    const Problem pr = diagonal({1.0, 1.0, 1.0, 1.0, 1.0}, {1.0, 1.0, 1.0, 1.0, 1.0});
    subhost::console_echo(false);
    subhost::console_take();
    // Values the solver would not produce by itself: finding them unchanged shows that a refused
    // call returns 0 before it writes x or the history fill.
    std::vector<double> x(5, 7.0), history(2, 9.0);
    EXPECT_EQ(trelvic(6, 5, pr.Q.data(), pr.c.data(), nullptr, nullptr, 0.0, 0.0, 0.0, 2, x.data(), history.data()),
              0);
    EXPECT_EQ(subhost::console_take(), "\nin trelvic() ... \n\nnThread(6) should be no greater than p(5)\n");
    EXPECT_EQ(x, std::vector<double>(5, 7.0));
    EXPECT_EQ(history, std::vector<double>(2, 9.0));
}

}  // namespace
