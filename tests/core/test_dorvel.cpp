/*
 * Runs the projection solvers dorvel and dorvel_bounded on generated linear systems and compares
 * x, residual history, epoch count, console text and generator state with an independent
 * recomputation. from_equations and random_system build the systems, solve and solve_bounded run
 * the code under test, and reference_solve returns its own result in the same Outcome form. With
 * one worker the update order follows from g_seed alone, so results are compared bit for bit; with
 * several workers the tests rely on properties that hold for any interleaving. Since each solve
 * moves g_seed on, a test that compares draws sets it right before the solve.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "dorvel.h"
#include "reference.h"
#include "substitute.h"
#include "utl.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Negative, so it can be mistaken neither for a sum of squares nor for the 3.40282e38 that fills
// the history after an early stop.
constexpr double kUntouched = -7.0;  // history entries the solve must not write

// M equations in N variables, held as the solver takes them: the N x M
// transpose, one column per equation.
struct System {
    Csc At;
    std::vector<double> b;
    uint64_t M() const { return At.n; }
    uint64_t N() const { return At.m; }
};

// Equations given as dense rows of N coefficients; zeros are not stored, so an
// all-zero row is an equation without coefficients.
System from_equations(uint64_t N, const std::vector<std::vector<double>>& rows, std::vector<double> b) {
    std::vector<double> dense(N * rows.size(), 0.0);
    // Column-major with one column per equation: for N = 4, coefficient 2 of equation 1 goes to
    // dense[2 + 1 * 4] = dense[6].
    for (uint64_t i = 0; i < rows.size(); ++i)
        for (uint64_t j = 0; j < N; ++j) dense[j + i * N] = rows[i][j];
    return System{Csc::from_dense(N, rows.size(), dense), std::move(b)};
}

// `perEquation` distinct variables per equation with Gaussian coefficients.
// Consistent systems get b = A * truth, the others a random b.
System random_system(uint64_t M, uint64_t N, uint64_t perEquation, unsigned seed, std::vector<double>* truth = nullptr) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<uint64_t> variable(0, N - 1);
    std::normal_distribution<double> gauss(0.0, 1.0);
    System s;
    s.At.m = N;
    s.At.n = M;
    // The truth is drawn before the coefficients from the same generator, so one seed gives
    // different matrices with and without a truth.
    if (truth != nullptr) {
        truth->resize(N);
        for (double& v : *truth) v = gauss(rng);
    }
    std::vector<uint64_t> picked;
    for (uint64_t i = 0; i < M; ++i) {
        picked.clear();
        // Repeats are rejected and drawn again, so perEquation must not exceed N; otherwise this
        // loop would never end.
        while (picked.size() < perEquation) {
            const uint64_t j = variable(rng);
            if (std::find(picked.begin(), picked.end(), j) == picked.end()) picked.push_back(j);
        }
        // Sorting puts the row indices of a column in ascending order. It happens before the
        // coefficients are drawn, so each coefficient belongs to the sorted position, not to the
        // order of picking.
        std::sort(picked.begin(), picked.end());
        double rhs = 0.0;
        for (uint64_t j : picked) {
            const double a = gauss(rng);
            s.At.rowIndex.push_back(j);
            s.At.values.push_back(a);
            if (truth != nullptr) rhs += a * (*truth)[j];
        }
        // Appends the end of equation i, which is also the start of equation i + 1. This relies on
        // a new Csc already holding the leading 0 in colStart.
        s.At.colStart.push_back(s.At.values.size());
        s.b.push_back(truth != nullptr ? rhs : gauss(rng));
    }
    return s;
}

// What one solve leaves behind. The history has maxEpoch entries, however few epochs ran, so the
// last residual is history[epochs - 1] and not history.back() when the solve may have stopped
// early.
struct Outcome {
    uint64_t epochs;
    std::vector<double> x, history;
    std::string console;
};

// The default minResidual of -1 lies below any sum of squares, so such a solve never stops early
// and runs all of maxEpoch.
Outcome solve(const System& s, uint64_t nThread, std::vector<double> x0, uint64_t maxEpoch, double stepsize = 1.0,
              double minResidual = -1.0) {
    subhost::console_echo(false);
    // Drops text left by earlier solves, so that the second take returns the output of this solve
    // alone.
    subhost::console_take();
    Outcome o{0, std::move(x0), std::vector<double>(maxEpoch, kUntouched), {}};
    // Pads a short or empty x0 with zeros; passing {} therefore means starting at the origin.
    o.x.resize(s.N(), 0.0);
    o.epochs = dorvel(nThread, s.M(), s.N(), s.At.values.data(), s.At.rowIndex.data(), s.At.colStart.data(), stepsize,
                      minResidual, s.b.data(), o.x.data(), maxEpoch, o.history.data());
    o.console = subhost::console_take();
    return o;
}

// --- an independent re-computation of the stated arithmetic ---

uint64_t begin_of(const System& s, uint64_t i) { return s.At.colStart[i]; }
// One past the last entry, so colStart needs M + 1 entries and an equation without coefficients
// has begin equal to end.
uint64_t end_of(const System& s, uint64_t i) { return s.At.colStart[i + 1]; }

// Adds strictly in storage order. The bitwise comparisons depend on that order, because regrouping
// a floating-point sum can change its last bits.
double equation_dot(const System& s, const std::vector<double>& x, uint64_t i) {
    double d = 0.0;
    for (uint64_t k = begin_of(s, i); k < end_of(s, i); ++k) d = d + s.At.values[k] * x[s.At.rowIndex[k]];
    return d;
}

// Bounds of the variables: an empty side is no bound.
struct Bounds {
    std::vector<double> lower, upper;
};

// The clamp of the box methods: into [lower, upper], the lower bound winning
// where the two cross.
double clamp_to(const Bounds& box, uint64_t j, double v) {
    // The upper bound comes first so that the lower one has the last word: with lower 2 and upper
    // 1, v = 5 becomes 1 and then 2. NaN fails both comparisons and passes through unchanged.
    if (!box.upper.empty() && v > box.upper[j]) v = box.upper[j];
    if (!box.lower.empty() && v < box.lower[j]) v = box.lower[j];
    return v;
}

// Moves x along the coefficients of equation i towards its hyperplane and clamps each variable as
// it is stored. For 2x = 3 at x = 0 with step 1, coef is -3 / 4 = -0.75 and x becomes 1.5, which
// solves the equation.
void reference_update(const System& s, std::vector<double>& x, uint64_t i, double stepsize, const Bounds& box = {}) {
    if (begin_of(s, i) >= end_of(s, i)) return;
    double norm = 0.0;
    for (uint64_t k = begin_of(s, i); k < end_of(s, i); ++k) norm = norm + s.At.values[k] * s.At.values[k];
    // Computed once before x changes, so all variables of the equation move by the same factor.
    // The order of the operations is part of what the bitwise tests compare; multiplying by the
    // step size after the division could round differently.
    const double coef = ((equation_dot(s, x, i) - s.b[i]) * stepsize) / (norm + 2.2204e-16);
    for (uint64_t k = begin_of(s, i); k < end_of(s, i); ++k) {
        const uint64_t j = s.At.rowIndex[k];
        x[j] = clamp_to(box, j, x[j] - s.At.values[k] * coef);
    }
}

// Equations lo..hi (inclusive) of worker id: the first M mod nThread workers
// hold one equation more than the others.
void block(uint64_t id, uint64_t M, uint64_t nThread, uint64_t* lo, uint64_t* hi) {
    // Five equations on three workers give q = 1 and r = 2, hence 0..1, 2..3 and 4..4. M must be
    // at least 1, since the inclusive hi would wrap below zero for an empty first block.
    const uint64_t q = M / nThread, r = M % nThread;
    *lo = id * q + std::min(id, r);
    *hi = *lo + q + (id < r ? 1 : 0) - 1;
}

// ||Ax - b||^2 as nThread workers add it: each over its own equations in
// ascending order, the shares in worker order.
double residual(const System& s, const std::vector<double>& x, uint64_t nThread) {
    // The result depends on nThread in its last bits, because each share is rounded before it
    // joins the total. A bitwise comparison must therefore pass the worker count of the solve it
    // checks.
    double total = 0.0;
    for (uint64_t id = 0; id < nThread; ++id) {
        uint64_t lo, hi;
        block(id, s.M(), nThread, &lo, &hi);
        double share = 0.0;
        for (uint64_t e = lo; e <= hi; ++e) {
            const double r = equation_dot(s, x, e) - s.b[e];
            share = share + r * r;
        }
        total = total + share;
    }
    return total;
}

// One worker: each epoch updates in the order of a fresh permutation of all
// equations; one more permutation is drawn before the worker sees the stop.
Outcome reference_solve(const System& s, std::vector<double> x, uint64_t maxEpoch, double stepsize, double minResidual,
                        unsigned seed, unsigned* seedAfter, const Bounds& box = {}) {
    RefGenerator gen{seed};
    Outcome o{0, std::move(x), {}, {}};
    while (o.epochs < maxEpoch) {
        // The range expression is evaluated once, so an epoch draws exactly one permutation.
        for (uint64_t i : gen.permutation(0, s.M())) reference_update(s, o.x, i, stepsize, box);
        ++o.epochs;
        o.history.push_back(residual(s, o.x, 1));
        // Equality stops the run too. A NaN residual compares false and lets it go on to maxEpoch.
        if (minResidual >= o.history.back()) break;
    }
    gen.permutation(0, s.M());
    *seedAfter = gen.state;
    // Only an early stop leaves entries to fill: three epochs out of six put the fill value in
    // entries 3 to 5. After a full run the size is already maxEpoch.
    o.history.resize(maxEpoch, 3.40282e38);
    return o;
}

// An absent bound reaches the solver as a null pointer. The explicit test is needed because data()
// of an empty vector need not be null.
const double* data_or_null(const std::vector<double>& v) { return v.empty() ? nullptr : v.data(); }

// Same procedure as solve, with the box and an optional keeper of the best x. The caller owns the
// keeper and its buffer, and both must outlive the call.
Outcome solve_bounded(const System& s, uint64_t nThread, std::vector<double> x0, uint64_t maxEpoch, const Bounds& box,
                      double stepsize = 1.0, double minResidual = -1.0, kaczmarz::BestIterate* best = nullptr) {
    subhost::console_echo(false);
    subhost::console_take();
    Outcome o{0, std::move(x0), std::vector<double>(maxEpoch, kUntouched), {}};
    o.x.resize(s.N(), 0.0);
    o.epochs = dorvel_bounded(nThread, s.M(), s.N(), s.At.values.data(), s.At.rowIndex.data(), s.At.colStart.data(),
                              stepsize, minResidual, s.b.data(), data_or_null(box.lower), data_or_null(box.upper),
                              o.x.data(), maxEpoch, o.history.data(), best);
    o.console = subhost::console_take();
    return o;
}

// Stricter than == for zeros, as 0.0 and -0.0 differ here, and more lenient for NaN, which equals
// itself when the bits agree.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A size mismatch leaves only this helper, which keeps the loop from reading past the shorter
// vector; the calling test carries on.
void expect_same_bits(const std::vector<double>& got, const std::vector<double>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE(same_bits(got[i], want[i])) << i << ": " << got[i] << " vs " << want[i];
}

// In the second case a * x0 is 3 - 2 - 2 = -1 and the norm is 10.25, so coef is -8 / 10.25, about
// -0.78. x becomes about (3.34, 1.22, 99, -3.61), whose product with a is 7 again. The 99 has
// coefficient 0 and must not move.
TEST(Dorvel, OneEquationWithStepOneLandsOnItsHyperplane) {
    struct Case {
        uint64_t N;
        std::vector<double> a;
        double b;
        std::vector<double> x0;
    };
    const Case cases[] = {
        {1, {2.0}, 3.0, {0.0}},
        {4, {3.0, -1.0, 0.0, 0.5}, 7.0, {1.0, 2.0, 99.0, -4.0}},
        {5, {1e-3, 0.0, 2e3, -7.25, 0.0}, -12.5, {0.1, 0.2, 0.3, 0.4, 0.5}},
        {3, {1.0, 1.0, 1.0}, 0.0, {1e6, -1e6, 5.0}},
    };
    for (const Case& c : cases) {
        const System s = from_equations(c.N, {c.a}, {c.b});
        const Outcome o = solve(s, 1, c.x0, 3);
        ASSERT_EQ(o.epochs, 3u);
        // The tolerance follows the size of the terms, not of b alone. The last case has b = 0 and
        // terms of 1e6 that cancel, so a tolerance relative to b would be 0. History holds
        // squares, hence the squared limit.
        double scale = std::fabs(c.b);
        for (uint64_t j = 0; j < c.N; ++j) scale += std::fabs(c.a[j] * c.x0[j]);
        EXPECT_LE(o.history[0], std::pow(1e-14 * scale, 2)) << "b = " << c.b;
        EXPECT_NEAR(equation_dot(s, o.x, 0), c.b, 1e-14 * scale);
        for (uint64_t j = 0; j < c.N; ++j)
            if (c.a[j] == 0.0) {
                EXPECT_EQ(o.x[j], c.x0[j]) << "a variable outside the equation moved";
            }
    }
}

// A step of 0 makes the correction zero, so x keeps its bits and each epoch must report the
// residual of the starting point. Forty equations on three workers also give uneven shares of 14,
// 13 and 13.
TEST(Dorvel, StepsizeZeroKeepsTheStartingPoint) {
    const System s = random_system(40, 15, 4, 3);
    const std::vector<double> x0 = random_vector(15, 4);
    for (uint64_t nThread : {1u, 3u, 8u}) {
        const Outcome o = solve(s, nThread, x0, 4, 0.0);
        ASSERT_EQ(o.epochs, 4u);
        expect_same_bits(o.x, x0);
        const double start = residual(s, x0, nThread);
        for (double h : o.history) EXPECT_TRUE(same_bits(h, start)) << nThread;
    }
}

TEST(Dorvel, EquationsWithoutCoefficientsAddTheirRightHandSideSquared) {
    // Equations 1 and 3 store nothing; variable 3 belongs to no equation.
    const std::vector<std::vector<double>> rows = {
        {1, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 0}};
    const System s = from_equations(4, rows, {2.0, 3.0, -1.0, -0.5});
    const std::vector<double> x0 = {0.25, 0.5, 4.0, 6.0};
    for (uint64_t nThread : {1u, 2u, 4u}) {
        const Outcome o = solve(s, nThread, x0, 2);
        EXPECT_EQ(o.x[3], 6.0);
        // Equations 0 and 2 share no variable and are met after the first epoch, which leaves the
        // squares of the two empty equations: 9 + 0.25 = 9.25.
        EXPECT_NEAR(o.history[1], 3.0 * 3.0 + 0.5 * 0.5, 1e-12);
        EXPECT_TRUE(same_bits(o.history[1], residual(s, o.x, nThread)));
    }
    const System empty = from_equations(3, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {1.5, -2.0, 0.1});
    // No equation reads variable 1, so its NaN must neither change nor reach the residual, which
    // stays at 2.25 + 4 + 0.01 = 6.26.
    const std::vector<double> start = {1.0, kNaN, -3.0};
    const Outcome o = solve(empty, 2, start, 3);
    expect_same_bits(o.x, start);
    for (double h : o.history) {
        EXPECT_TRUE(same_bits(h, residual(empty, start, 2)));
        EXPECT_DOUBLE_EQ(h, 1.5 * 1.5 + 2.0 * 2.0 + 0.1 * 0.1);
    }
}

TEST(Dorvel, AsManyWorkersAsEquations) {
    // Equations on disjoint variables: every projection lands as if alone.
    const std::vector<std::vector<double>> rows = {
        {2, -1, 0, 0, 0, 0, 0}, {0, 0, 3, 0, 0, 0, 0}, {0, 0, 0, 1, 1, 0, 0},
        {0, 0, 0, 0, 0, 0, 0},  {0, 0, 0, 0, 0, -4, 0.5}};
    const System s = from_equations(7, rows, {1.0, 6.0, -2.0, 0.75, 3.0});
    const std::vector<double> x0 = random_vector(7, 9);
    // Five workers for five equations is the largest count the solver accepts. As no two equations
    // share a variable, the interleaving cannot affect x, and a bitwise comparison holds even with
    // several workers.
    const Outcome o = solve(s, s.M(), x0, 1);
    ASSERT_EQ(o.epochs, 1u);
    std::vector<double> want = x0;
    for (uint64_t i = 0; i < s.M(); ++i) reference_update(s, want, i, 1.0);
    expect_same_bits(o.x, want);
    EXPECT_TRUE(same_bits(o.history[0], residual(s, want, s.M())));
    EXPECT_NE(o.console.find("\n5 threads are solving the problem ...\n"), std::string::npos);
}

TEST(Dorvel, EpochResidualIsThatOfTheReturnedPoint) {
    const System s = random_system(203, 60, 6, 17);
    const std::vector<double> x0 = random_vector(60, 18);
    for (uint64_t nThread : {2u, 3u, 5u, 8u}) {
        for (uint64_t maxEpoch : {1u, 3u}) {
            const Outcome o = solve(s, nThread, x0, maxEpoch, 0.9);
            ASSERT_EQ(o.epochs, maxEpoch);
            // Holds only if the residual is taken after the last update of the epoch, and no
            // update follows it before the solve returns.
            EXPECT_TRUE(same_bits(o.history.back(), residual(s, o.x, nThread))) << nThread << " workers";
            // A second check that does not depend on the shares of the workers. It adds in one run
            // over all equations, so it may differ by rounding and gets a relative tolerance.
            double plain = 0.0;
            for (uint64_t e = 0; e < s.M(); ++e) plain += std::pow(equation_dot(s, o.x, e) - s.b[e], 2);
            EXPECT_NEAR(o.history.back(), plain, 1e-12 * plain);
        }
    }
}

TEST(Dorvel, OneWorkerFollowsTheIndependentRecomputationBitForBit) {
    System s = random_system(37, 11, 3, 23);
    // Make equation 5 store nothing.
    const uint64_t cut = s.At.colStart[6] - s.At.colStart[5];
    // Both erasures read the old colStart, so they have to come before the loop that shifts it.
    s.At.rowIndex.erase(s.At.rowIndex.begin() + s.At.colStart[5], s.At.rowIndex.begin() + s.At.colStart[6]);
    s.At.values.erase(s.At.values.begin() + s.At.colStart[5], s.At.values.begin() + s.At.colStart[6]);
    // Each later start moves down by the three erased entries: colStart[6] goes from 18 to 15 and
    // equals colStart[5], which makes equation 5 empty.
    for (uint64_t i = 6; i < s.At.colStart.size(); ++i) s.At.colStart[i] -= cut;
    const std::vector<double> x0 = random_vector(11, 24);
    for (double stepsize : {1.0, 0.7, 1.9}) {
        for (unsigned seed : {0u, 123457u}) {
            // Seeding right before the solve gives it and reference_solve the same permutations.
            g_seed = seed;
            const Outcome o = solve(s, 1, x0, 6, stepsize);
            unsigned after;
            const Outcome want = reference_solve(s, x0, 6, stepsize, -1.0, seed, &after);
            ASSERT_EQ(o.epochs, 6u);
            expect_same_bits(o.x, want.x);
            expect_same_bits(o.history, want.history);
            EXPECT_EQ(g_seed, uint64_t(after)) << "E epochs draw E + 1 permutations";

            // Stopping at the threshold: the epochs run, the fill, and the draws.
            g_seed = seed;
            // Uses the third residual as the threshold, so the run ends by epoch 3 through
            // equality, or sooner if an earlier residual is already as low. The expected epoch
            // count comes from the reference and not from a fixed number.
            const Outcome stopped = solve(s, 1, x0, 6, stepsize, want.history[2]);
            const Outcome wantStopped = reference_solve(s, x0, 6, stepsize, want.history[2], seed, &after);
            EXPECT_EQ(stopped.epochs, wantStopped.epochs);
            expect_same_bits(stopped.x, wantStopped.x);
            expect_same_bits(stopped.history, wantStopped.history);
            EXPECT_EQ(g_seed, uint64_t(after));
        }
    }
}

// The generator state carries over between solves, including the extra permutation drawn at the
// end of the first. The second solve must therefore match a reference seeded with the state the
// first one left.
TEST(Dorvel, SecondSolveContinuesTheRandomSequence) {
    const System s = random_system(20, 8, 3, 31);
    g_seed = 99;
    const Outcome first = solve(s, 1, {}, 2);
    const Outcome second = solve(s, 1, {}, 2);
    unsigned after;
    // Run only for the state it leaves in after; its x and history are not needed.
    reference_solve(s, std::vector<double>(8, 0.0), 2, 1.0, -1.0, 99, &after);
    const Outcome want = reference_solve(s, std::vector<double>(8, 0.0), 2, 1.0, -1.0, after, &after);
    expect_same_bits(second.x, want.x);
    expect_same_bits(second.history, want.history);
}

TEST(Dorvel, NonFiniteDataPropagateAndNeverStop) {
    const System s = from_equations(3, {{1, 1, 0}, {0, 0, 1}}, {kNaN, 2.0});
    // The threshold of 1e300 would end a run with a finite residual after one epoch. The NaN
    // right-hand side makes each residual NaN, which never meets the threshold, so all three
    // epochs run.
    const Outcome o = solve(s, 2, {1.0, 1.0, 1.0}, 3, 1.0, 1e300);
    EXPECT_EQ(o.epochs, 3u);
    EXPECT_TRUE(std::isnan(o.x[0]) && std::isnan(o.x[1]));
    // Variable 2 occurs only in the second equation, so the NaN of the first cannot reach it.
    EXPECT_NEAR(o.x[2], 2.0, 1e-12);
    for (double h : o.history) EXPECT_TRUE(std::isnan(h));
}

TEST(Dorvel, EightWorkersDriveALargeConsistentSystemDown) {
    const uint64_t M = 100000, N = 10000;
    std::vector<double> truth;
    const System s = random_system(M, N, 10, 2024, &truth);
    // Eight workers interleave differently from run to run, so only the size of the decrease and
    // the distance to the truth are checked. The threshold 0 permits a stop before 30 epochs,
    // should the residual become exactly 0.
    const Outcome o = solve(s, 8, {}, 30, 1.0, 0.0);
    ASSERT_GE(o.epochs, 1u);
    const double first = o.history.front();
    // Indexed by the epoch count because the entries after an early stop hold the fill value, not
    // a residual.
    const double last = o.history[o.epochs - 1];
    EXPECT_GT(first, 0.0);
    EXPECT_LT(last, 1e-12 * first) << "the residual falls by orders of magnitude";
    double worst = 0.0;
    for (uint64_t j = 0; j < N; ++j) worst = std::max(worst, std::fabs(o.x[j] - truth[j]));
    EXPECT_LT(worst, 1e-3);
}

// The console text of a solve by two workers that ran its two epochs.
std::string two_worker_two_epoch_console(const Outcome& run) {
    // Built from the history of the run itself, so it also checks that the printed residuals are
    // the stored ones, to the six decimals of %f. The bounded solver must print the same text,
    // down to the name dorvel.
    char lines[512];
    std::snprintf(lines, sizeof lines,
                  "begin epoch(1/2)......compute residual......done: residual (||Ax-b||^2) = %f\n"
                  "begin epoch(2/2)......compute residual......done: residual (||Ax-b||^2) = %f\n",
                  run.history[0], run.history[1]);
    return std::string("\nin dorvel() ... \n\n2 threads are solving the problem ...\n") + lines + "\nfinish\n";
}

TEST(Dorvel, ConsoleTextOfASmallSolve) {
    const System s = random_system(6, 4, 2, 41);
    const Outcome run = solve(s, 2, {}, 2);
    ASSERT_EQ(run.epochs, 2u);
    EXPECT_EQ(run.console, two_worker_two_epoch_console(run));

    char lines[512];
    // With 1e300 as the threshold the first residual already suffices, which brings out the extra
    // line about the minimum and leaves four history entries to the fill value.
    const Outcome reached = solve(s, 3, {}, 5, 1.0, 1e300);
    ASSERT_EQ(reached.epochs, 1u);
    std::snprintf(lines, sizeof lines, "begin epoch(1/5)......compute residual......done: residual (||Ax-b||^2) = %f\n",
                  reached.history[0]);
    EXPECT_EQ(reached.console, std::string("\nin dorvel() ... \n\n3 threads are solving the problem ...\n") + lines +
                                   "\nachieved the minimum residual value\n\nfinish\n");
    EXPECT_EQ(reached.history[1], 3.40282e38);
}

TEST(Dorvel, SolvesThatRunNoEpoch) {
    const System s = random_system(6, 4, 2, 43);
    const std::vector<double> x0 = {1, 2, 3, 4};

    // Seven workers for six equations are refused before anything is written: x keeps its start
    // and the history keeps kUntouched, without even the fill value.
    const Outcome tooMany = solve(s, 7, x0, 2);
    EXPECT_EQ(tooMany.epochs, 0u);
    EXPECT_EQ(tooMany.console, "\nin dorvel() ... \n\nnThread(7) should be no greater than M(6)\n");
    EXPECT_EQ(tooMany.x, x0);
    EXPECT_EQ(tooMany.history, std::vector<double>(2, kUntouched));

    // Zero epochs are no refusal: the solver announces its threads and finishes, but x stays as it
    // was.
    const Outcome none = solve(s, 3, x0, 0);
    EXPECT_EQ(none.epochs, 0u);
    EXPECT_EQ(none.console, "\nin dorvel() ... \n\n3 threads are solving the problem ...\n\nfinish\n");
    EXPECT_EQ(none.x, x0);
}

// --- the bounded entry ---

constexpr double kInf = std::numeric_limits<double>::infinity();

// The box patterns the bounded worker takes, over N variables: one side
// only, both, a bound at 0 that cuts through the solution, crossed bounds
// (the lower one wins), and l = u.
std::vector<std::pair<std::string, Bounds>> box_patterns(uint64_t N, unsigned seed) {
    // Basis for the boxes that need finite bounds away from 0, so that each variable has its own
    // limits.
    const std::vector<double> lo = random_vector(N, seed, 0.5);
    std::vector<double> below(N), above(N), zero(N, 0.0), crossedUpper(N), pinned(N);
    for (uint64_t j = 0; j < N; ++j) {
        below[j] = lo[j] - 0.25;
        above[j] = lo[j] + 0.25;
        // Each third variable gets an upper bound 0.5 below its lower bound lo, and the clamp must
        // then give lo. The others have a proper interval of width 0.25.
        crossedUpper[j] = j % 3 == 0 ? lo[j] - 0.5 : above[j];
        // For even j both bounds are lo[j], which leaves a single permitted value.
        pinned[j] = j % 2 == 0 ? lo[j] : above[j];
    }
    return {
        {"lower only", {zero, {}}},
        {"upper only", {{}, zero}},
        {"both", {below, above}},
        {"crossed in places", {lo, crossedUpper}},
        {"l = u in places", {lo, pinned}},
        {"infinite on one side of a finite other", {std::vector<double>(N, -kInf), above}},
    };
}

// The clamp acts inside each update, so a clamped variable already enters the next equation's
// product. Clamping once per epoch would give other bits and fail here.
TEST(DorvelBounded, OneWorkerFollowsTheIndependentRecomputationBitForBit) {
    const System s = random_system(41, 13, 4, 51);
    // Starting points inside the box and far outside it: untouched
    // variables keep theirs, touched ones enter the box at their first step.
    const std::vector<double> starts[] = {std::vector<double>(13, 0.0), random_vector(13, 52, 5.0)};
    for (const auto& [name, box] : box_patterns(13, 53)) {
        for (const std::vector<double>& x0 : starts) {
            for (double stepsize : {1.0, 1.7}) {
                const unsigned seed = 4242;
                g_seed = seed;
                const Outcome o = solve_bounded(s, 1, x0, 5, box, stepsize);
                unsigned after;
                const Outcome want = reference_solve(s, x0, 5, stepsize, -1.0, seed, &after, box);
                ASSERT_EQ(o.epochs, 5u) << name;
                expect_same_bits(o.x, want.x);
                expect_same_bits(o.history, want.history);
                EXPECT_EQ(g_seed, uint64_t(after)) << name;
            }
        }
    }
}

TEST(DorvelBounded, InfiniteOrAbsentBoundsGiveTheUnboundedBits) {
    const System s = random_system(60, 17, 5, 61);
    const std::vector<double> x0 = random_vector(17, 62);
    const std::vector<double> minusInf(17, -kInf), plusInf(17, kInf);
    // The four boxes mix infinite bounds with absent ones. Neither kind can change a finite value,
    // so x, history, console text and random draws must all equal those of dorvel.
    const Bounds boxes[] = {{minusInf, plusInf}, {minusInf, {}}, {{}, plusInf}, {{}, {}}};
    for (double minResidual : {-1.0, 1e-3}) {
        g_seed = 777;
        const Outcome plain = solve(s, 1, x0, 8, 1.3, minResidual);
        // Saved now because each bounded run below resets and advances g_seed.
        const uint64_t plainAfter = g_seed;
        for (const Bounds& box : boxes) {
            g_seed = 777;
            const Outcome o = solve_bounded(s, 1, x0, 8, box, 1.3, minResidual);
            EXPECT_EQ(o.epochs, plain.epochs);
            expect_same_bits(o.x, plain.x);
            expect_same_bits(o.history, plain.history);
            EXPECT_EQ(o.console, plain.console);
            EXPECT_EQ(g_seed, plainAfter);
        }
    }
}

// Several workers: every variable an equation touches is in its box after
// every solve, whatever order the stores of the workers land in; the others
// keep their starting value.
TEST(DorvelBounded, SeveralWorkersKeepEveryTouchedVariableInTheBox) {
    System s = random_system(3000, 400, 8, 71);
    std::vector<bool> touched(400, false);
    // Collects the variables that occur in some equation. Only these are ever stored to, so only
    // these can be expected inside the box; the starting point may lie outside.
    for (uint64_t j : s.At.rowIndex) touched[j] = true;
    const std::vector<double> x0 = random_vector(400, 72, 3.0);
    for (const auto& [name, box] : box_patterns(400, 73)) {
        for (uint64_t nThread : {2u, 5u, 8u}) {
            const Outcome o = solve_bounded(s, nThread, x0, 3, box, 1.0);
            ASSERT_EQ(o.epochs, 3u);
            for (uint64_t j = 0; j < 400; ++j) {
                if (!touched[j]) {
                    EXPECT_TRUE(same_bits(o.x[j], x0[j])) << name << ", variable " << j;
                    continue;
                }
                // A value lies in the box exactly when the clamp returns it unchanged. Where
                // bounds cross, this asks for the lower bound itself.
                EXPECT_TRUE(same_bits(o.x[j], clamp_to(box, j, o.x[j]))) << name << ", " << nThread << " workers, x["
                                                                         << j << "] = " << o.x[j];
            }
            EXPECT_TRUE(same_bits(o.history.back(), residual(s, o.x, nThread))) << name;
        }
    }
}

TEST(DorvelBounded, ReachesTheSolutionOfAConsistentSystemInsideTheBox) {
    const uint64_t M = 20000, N = 2000;
    std::vector<double> truth;
    const System s = random_system(M, N, 10, 81, &truth);
    // The truth lies inside, some of it on a bound.
    Bounds box{std::vector<double>(N), std::vector<double>(N)};
    for (uint64_t j = 0; j < N; ++j) {
        // A quarter of the variables have their true value on the lower bound and another quarter
        // on the upper one. The rest have room on both sides, so the truth satisfies the box and
        // all equations together.
        box.lower[j] = j % 4 == 0 ? truth[j] : truth[j] - 1.0;
        box.upper[j] = j % 4 == 1 ? truth[j] : truth[j] + 0.5;
    }
    const Outcome o = solve_bounded(s, 8, {}, 60, box, 1.0, 0.0);
    double worst = 0.0;
    for (uint64_t j = 0; j < N; ++j) worst = std::max(worst, std::fabs(o.x[j] - truth[j]));
    EXPECT_LT(worst, 1e-6);
    EXPECT_LT(o.history[o.epochs - 1], 1e-12 * o.history[0]);
}

TEST(DorvelBounded, NaNPassesTheClampAndPropagates) {
    const System s = from_equations(3, {{1, 1, 0}, {0, 0, 1}}, {kNaN, 2.0});
    const Outcome o = solve_bounded(s, 1, {1.0, 1.0, 1.0}, 2, {{0, 0, 0}, {1, 1, 1}});
    EXPECT_TRUE(std::isnan(o.x[0]) && std::isnan(o.x[1]));
    // The equation x[2] = 2 pulls the variable to 2 and the upper bound puts it back at 1. The NaN
    // of the other equation does not touch it.
    EXPECT_EQ(o.x[2], 1.0);
    for (double h : o.history) EXPECT_TRUE(std::isnan(h));
}

// The box has a lower side only, which shows that neither the text nor the refusal of too many
// workers depends on the bounds.
TEST(DorvelBounded, ConsoleTextAndRefusalsAreThoseOfDorvel) {
    const System s = random_system(6, 4, 2, 91);
    const Bounds box{std::vector<double>(4, 0.0), {}};
    const Outcome run = solve_bounded(s, 2, {}, 2, box);
    ASSERT_EQ(run.epochs, 2u);
    EXPECT_EQ(run.console, two_worker_two_epoch_console(run));
    const Outcome tooMany = solve_bounded(s, 7, {}, 2, box);
    EXPECT_EQ(tooMany.epochs, 0u);
    EXPECT_EQ(tooMany.console, "\nin dorvel() ... \n\nnThread(7) should be no greater than M(6)\n");
}

// --- the best epoch's x ---

// The epoch MATLAB's [~, k] = min(h) names: the first of the least values,
// NaN never the least unless all are (then the first).
uint64_t first_least(const std::vector<double>& h) {
    // Returns a number counted from 1, as epochs are. The strict comparison keeps the first of
    // equal values, and a NaN gives way to the first number after it: for NaN, 5, 4, NaN the index
    // goes 0, 1, 2 and the result is 3.
    uint64_t k = 0;
    for (uint64_t e = 1; e < h.size(); ++e)
        if (h[e] < h[k] || (std::isnan(h[k]) && !std::isnan(h[e]))) k = e;
    return k + 1;
}

TEST(BestIterate, KeepsTheFirstOfTheLeastResidualsNaNNeverLeast) {
    struct Case {
        std::vector<double> residuals;
        uint64_t epoch;
    };
    // Besides ties, the cases cover a NaN in first place, which is kept only until a number
    // arrives, and -0.0, which is not less than 0 and so does not replace it.
    const Case cases[] = {
        {{3, 2, 1}, 3},       {{1, 2, 3}, 1},       {{2, 1, 1, 3}, 2},           {{kNaN, 5, 4, kNaN}, 3},
        {{kNaN, kNaN}, 1},    {{4, kNaN, 4, 3.5}, 4}, {{kInf, 7, kInf}, 2},     {{0, -0.0, 0}, 1},
    };
    for (const Case& c : cases) {
        double kept = -1.0;
        kaczmarz::BestIterate best(&kept, 1);
        for (uint64_t e = 1; e <= c.residuals.size(); ++e) {
            // Using the epoch number as x lets the kept value tell which epoch was copied, apart
            // from what epoch() reports.
            const double x = double(e);  // the "iterate" of epoch e
            best.offer(e, c.residuals[e - 1], &x);
        }
        EXPECT_EQ(best.epoch(), c.epoch);
        EXPECT_EQ(best.epoch(), first_least(c.residuals));
        EXPECT_EQ(kept, double(c.epoch));
        EXPECT_TRUE(same_bits(best.residual(), c.residuals[c.epoch - 1]));
    }
}

// One worker, from one generator state: the kept x is, bit for bit, the x
// that a solve of as many epochs as the best one reaches, on an inconsistent
// system and in a box that cuts the solution off, where the best epoch is not
// the last. Keeping it changes neither x nor the history.
TEST(DorvelBounded, KeepsTheXOfTheBestEpochAndChangesNothingElse) {
    const System inconsistent = random_system(41, 13, 4, 55);
    std::vector<double> truth;
    const System consistent = random_system(60, 20, 5, 56, &truth);
    const Bounds cutting{std::vector<double>(20, 0.0), std::vector<double>(20, 0.3)};
    struct Case {
        const char* name;
        const System* s;
        Bounds box;
    };
    const Case cases[] = {{"inconsistent, no bound", &inconsistent, {}},
                          {"inconsistent, infinite bounds", &inconsistent, {std::vector<double>(13, -kInf), {}}},
                          {"solution outside the box", &consistent, cutting}};
    const uint64_t maxEpoch = 25;
    for (const Case& c : cases) {
        const std::vector<double> x0(c.s->N(), 0.1);
        g_seed = 99;
        const Outcome plain = solve_bounded(*c.s, 1, x0, maxEpoch, c.box, 1.0);
        // Starts as NaN so that an entry the keeper fails to write cannot pass the comparison with
        // the finite reference.
        std::vector<double> kept(c.s->N(), kNaN);
        kaczmarz::BestIterate best(kept.data(), c.s->N());
        // Set back to the same state as before the plain run, so that any difference between the
        // two can come only from keeping the best x.
        g_seed = 99;
        const Outcome o = solve_bounded(*c.s, 1, x0, maxEpoch, c.box, 1.0, -1.0, &best);
        expect_same_bits(o.x, plain.x);
        expect_same_bits(o.history, plain.history);
        EXPECT_EQ(o.console, plain.console);

        const uint64_t epoch = first_least(o.history);
        // If the last epoch were the best, a keeper that simply copied the final x would pass. The
        // assertion makes sure that the fixture can tell the two apart.
        ASSERT_LT(epoch, maxEpoch) << c.name << ": the fixture needs a last epoch worse than the best";
        EXPECT_LT(o.history[epoch - 1], o.history.back()) << c.name;
        EXPECT_EQ(best.epoch(), epoch) << c.name;
        EXPECT_TRUE(same_bits(best.residual(), o.history[epoch - 1])) << c.name;
        unsigned after;
        // Running the reference for exactly the best number of epochs gives the x of that moment.
        // The permutation it draws afterwards changes only the generator state.
        const Outcome upTo = reference_solve(*c.s, x0, epoch, 1.0, -1.0, 99, &after, c.box);
        expect_same_bits(kept, upTo.x);
    }
}

// Several workers: the kept x has the least residual of the history, that of
// its epoch, added as the workers add it.
TEST(DorvelBounded, SeveralWorkersKeepAnXWhoseResidualIsTheLeast) {
    const System s = random_system(3000, 400, 8, 57);
    for (const auto& [name, box] : box_patterns(400, 58)) {
        for (uint64_t nThread : {1u, 4u, 8u}) {
            std::vector<double> kept(400, kNaN);
            kaczmarz::BestIterate best(kept.data(), 400);
            const Outcome o = solve_bounded(s, nThread, {}, 12, box, 1.0, -1.0, &best);
            ASSERT_EQ(o.epochs, 12u);
            EXPECT_EQ(best.epoch(), first_least(o.history)) << name;
            // The residual is computed anew from the kept x with the same worker count, so it can
            // match bit for bit. This ties the copy to its epoch without needing to know the order
            // in which the workers stored.
            EXPECT_TRUE(same_bits(residual(s, kept, nThread), o.history[best.epoch() - 1])) << name << ", " << nThread;
        }
    }
}

}  // namespace
