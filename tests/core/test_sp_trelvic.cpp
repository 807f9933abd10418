/*
 * Runs sp_trelvic on sparse least-squares problems with optional bounds and an L1 weight, and
 * compares the solution, the objective history, the console text and the generator state with
 * results obtained another way. Problem holds the matrix with its transpose, solve turns it into
 * one solver call, and the expected numbers come from closed forms, from a one-worker
 * recomputation or from a cyclic descent. Many comparisons are bit for bit, so the helpers must
 * keep their order of additions and multiplications. Where the visiting order affects the result,
 * g_seed has to be set right before the solve. With several workers the tests use problems whose
 * result does not depend on timing, recompute F from the returned x, or allow a tolerance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "reference.h"
#include "sp_trelvic.h"
#include "substitute.h"
#include "utl.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The solver comes in a form with the L1 term and one without it; the expectations branch on this
// flag so that the same tests hold for both.
const bool kWithL1 = sparse::has_l1_term();

struct Problem {
    Csc A, At;
    std::vector<double> b, lower, upper;  // an empty bound is absent

    // dense is column-major, entry (i, j) at i + j*m. At is built from the member A, so A has to
    // stay declared before At: members are initialised in declaration order.
    Problem(uint64_t m, uint64_t n, const std::vector<double>& dense, std::vector<double> rhs)
        : A(Csc::from_dense(m, n, dense)), At(A.transpose()), b(std::move(rhs)) {}
};

struct Outcome {
    int32_t epochs;
    std::vector<double> x, history;
};

// An empty x0 means a start at zero, since the vector is padded to n entries. With the default
// minObj of minus infinity no finite objective ends the solve early, so all maxEpoch epochs run.
// Empty bound vectors are passed as null pointers, which is how the solver is told that a bound is
// absent.
Outcome solve(const Problem& p, uint64_t nThread, double lambda, std::vector<double> x0, uint64_t maxEpoch,
              double minObj = -INFINITY) {
    subhost::console_echo(false);
    Outcome o{0, std::move(x0), std::vector<double>(maxEpoch)};
    o.x.resize(p.A.n, 0.0);
    o.epochs = sp_trelvic(nThread, p.A.m, p.A.n, p.A.values.data(), p.A.rowIndex.data(), p.A.colStart.data(), 0.0,
                          lambda, minObj, p.At.values.data(), p.At.rowIndex.data(), p.At.colStart.data(), p.b.data(),
                          p.lower.empty() ? nullptr : p.lower.data(), p.upper.empty() ? nullptr : p.upper.data(),
                          maxEpoch, o.x.data(), o.history.data());
    subhost::console_take();
    return o;
}

// --- an independent re-computation: one pass over the stated arithmetic ---

double norm_factor(const Csc& A, uint64_t j) {
    // The small shift keeps the division finite for a column without entries: the factor is then 1
    // / 2.2204e-16, about 4.5e15.
    double s = 0.0;
    for (uint64_t k = A.colStart[j]; k < A.colStart[j + 1]; ++k) s = s + A.values[k] * A.values[k];
    return 1.0 / (s + 2.2204e-16);
}

// Column r of the transpose is row r of A, so this is (Ax)_r summed in stored order. It starts
// from x each time instead of carrying a residual along, so no rounding error builds up between
// updates.
double row_value(const Problem& p, const std::vector<double>& x, uint64_t r) {
    double s = 0.0;
    for (uint64_t t = p.At.colStart[r]; t < p.At.colStart[r + 1]; ++t) s = s + x[p.At.rowIndex[t]] * p.At.values[t];
    return s;
}

// F as nThread workers add it up: residuals of their row blocks, L1 of their
// column blocks, shares added in worker order.
double objective(const Problem& p, const std::vector<double>& x, double lambda, uint64_t nThread, bool withL1) {
    double F = 0.0;
    for (uint64_t id = 0; id < nThread; ++id) {
        int64_t rf, rl, cf, cl;
        // With fewer rows than workers some row ranges are empty, with last below first; the
        // signed loop then does nothing, while the worker still adds the L1 part of its columns.
        split(id, p.A.m, nThread, &rf, &rl);
        split(id, p.A.n, nThread, &cf, &cl);
        double share = 0.0;
        for (int64_t r = rf; r <= rl; ++r) {
            const double e = row_value(p, x, r) - p.b[r];
            share = share + e * e;
        }
        share = share * 0.5;
        if (withL1) {
            double a = 0.0;
            for (int64_t j = cf; j <= cl; ++j) a = a + std::fabs(x[j]);
            // There is no test for lambda > 0 here, unlike in the update: a negative lambda lowers
            // F and a NaN makes it NaN.
            share = share + lambda * a;
        }
        F = F + share;
    }
    return F;
}

// One coordinate step: the gradient is gAx - gb, summed as two parts because merging them would
// round differently. For column (2, -1) with b = (1, -2) and x = 0, gb is 4 and the factor about
// 1/5, so t is about 0.8; lambda 0.3 gives thr of about 0.06 and leaves about 0.74.
void reference_update(const Problem& p, std::vector<double>& x, uint64_t j, double lambda, bool withL1) {
    double gb = 0.0, gAx = 0.0;
    for (uint64_t k = p.A.colStart[j]; k < p.A.colStart[j + 1]; ++k) {
        const uint64_t r = p.A.rowIndex[k];
        gb = gb + p.A.values[k] * p.b[r];
        gAx = gAx + p.A.values[k] * row_value(p, x, r);
    }
    const double nb = norm_factor(p.A, j);
    double t = x[j] - nb * (gAx - gb);
    if (withL1 && lambda > 0) {
        const double thr = lambda * nb;
        // Both comparisons are false for a NaN and for t equal to thr or -thr, so these cases end
        // at 0.0.
        t = t > thr ? t - thr : t < -thr ? t + thr : 0.0;
    }
    // The upper bound goes first, so a lower bound that crosses it has the last word. A NaN on
    // either side of a comparison makes it false and leaves t as it is.
    if (!p.upper.empty() && t > p.upper[j]) t = p.upper[j];
    if (!p.lower.empty() && t < p.lower[j]) t = p.lower[j];
    x[j] = t;
}

// One worker: every epoch visits all columns in the order of one permutation.
Outcome reference_solve(const Problem& p, double lambda, std::vector<double> x, uint64_t epochs, unsigned seed,
                        bool withL1, unsigned* seedAfter) {
    RefGenerator gen{seed};
    Outcome o{int32_t(epochs), std::move(x), {}};
    o.x.resize(p.A.n, 0.0);
    for (uint64_t e = 0; e < epochs; ++e) {
        // Each update writes into x at once and the next column reads it, so the order of the
        // permutation affects the result.
        for (uint64_t j : gen.permutation(0, p.A.n)) reference_update(p, o.x, j, lambda, withL1);
        o.history.push_back(objective(p, o.x, lambda, 1, withL1));
    }
    gen.permutation(0, p.A.n);  // the shuffle before the worker sees the stop
    *seedAfter = gen.state;
    return o;
}

// Stricter than ==: 0.0 and -0.0 differ here, while two NaNs with the same bits count as equal.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void expect_same_bits(const std::vector<double>& got, const std::vector<double>& want) {
    // A failed ASSERT leaves only this helper, before the loop could index past the shorter
    // vector; the calling test goes on.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(same_bits(got[i], want[i])) << i << ": " << got[i] << " vs " << want[i];
}

// Each entry is kept with probability density, so 30 x 12 at 0.3 has about 108 nonzeros. The
// standard does not fix the output of the distributions, so expectations are computed from the
// data and not written down as numbers.
std::vector<double> random_dense(uint64_t m, uint64_t n, double density, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0), pick(0.0, 1.0);
    std::vector<double> d(m * n, 0.0);
    for (double& v : d)
        if (pick(rng) < density) v = u(rng);
    return d;
}

// Columns 0..3 touch disjoint rows; column 4 stores nothing.
Problem disjoint_columns() {
    const uint64_t m = 8, n = 5;
    std::vector<double> d(m * n, 0.0);
    const double entries[4][2] = {{2.0, -1.0}, {0.5, 3.0}, {-1.5, 0.25}, {1.0, 1.0}};
    // Column j fills rows 2j and 2j + 1, so column 1 lands at d[10] and d[11]. As no row is
    // shared, updating one column never changes the gradient of another, whatever the order or the
    // number of workers.
    for (uint64_t j = 0; j < 4; ++j) {
        d[(2 * j) + j * m] = entries[j][0];
        d[(2 * j + 1) + j * m] = entries[j][1];
    }
    return Problem(m, n, d, {1.0, -2.0, 0.5, 4.0, -3.0, 1.0, 0.2, 0.3});
}

TEST(SpTrelvic, DisjointColumnsReachTheirClosedFormInOneEpoch) {
    const Problem p = disjoint_columns();
    for (double lambda : {0.0, 0.3, 2.5, 100.0}) {
        for (uint64_t nThread : {1u, 2u, 3u, 5u}) {
            const Outcome o = solve(p, nThread, lambda, {}, 1);
            ASSERT_EQ(o.epochs, 1);
            for (uint64_t j = 0; j < p.A.n; ++j) {
                double atb = 0.0;
                for (uint64_t k = p.A.colStart[j]; k < p.A.colStart[j + 1]; ++k)
                    atb = atb + p.A.values[k] * p.b[p.A.rowIndex[k]];
                const double nb = norm_factor(p.A, j);
                double expected = atb * nb;
                if (kWithL1 && lambda > 0) {
                    if (std::fabs(atb) <= lambda)
                        expected = 0.0;
                    else
                        expected = atb > 0 ? expected - lambda * nb : expected + lambda * nb;
                }
                EXPECT_TRUE(same_bits(o.x[j], expected)) << "lambda " << lambda << " nThread " << nThread << " j " << j;
            }
            // The reference needs the same worker count, because grouping the terms into other
            // shares can change the rounding.
            EXPECT_TRUE(same_bits(o.history[0], objective(p, o.x, lambda, nThread, kWithL1)));
        }
    }
}

// The shrink comparisons are strict, so equality falls through to zero. The two signs of b reach
// it from both sides, and the bit comparison also rules out -0.0.
TEST(SpTrelvic, TrialValueEqualToTheThresholdBecomesZero) {
    if (!kWithL1) GTEST_SKIP() << "no shrinkage in this form";
    // Unit columns: the trial value is b_j * normBuf[j] and thr is normBuf[j] * lambda.
    Problem p(2, 2, {1.0, 0.0, 0.0, 1.0}, {0.75, -0.75});
    const Outcome o = solve(p, 1, 0.75, {}, 1);
    EXPECT_TRUE(same_bits(o.x[0], 0.0));
    EXPECT_TRUE(same_bits(o.x[1], 0.0));
}

TEST(SpTrelvic, BoundsClampInOrderAndTheLowerOneWins) {
    Problem p = disjoint_columns();
    const std::vector<double> big = {1e9, -1e9, 1e9, -1e9, 3.0};
    struct Case {
        std::vector<double> lower, upper;
    };
    // In the third row the bounds cross and every entry must end at 0.5, the lower one. In the
    // last row the NaN bounds leave column 0 free while the others are pinned at 0.
    const Case cases[] = {
        {{-0.1, -0.1, -0.1, -0.1, 1.0}, {}},
        {{}, {0.1, 0.1, 0.1, 0.1, 2.0}},
        {{0.5, 0.5, 0.5, 0.5, 0.5}, {-0.5, -0.5, -0.5, -0.5, -0.5}},
        {{kNaN, 0.0, 0.0, 0.0, 0.0}, {kNaN, 0.0, 0.0, 0.0, 0.0}},
    };
    for (const Case& c : cases) {
        p.lower = c.lower;
        p.upper = c.upper;
        // The same solve without bounds supplies the trial values. Clamping them afterwards is
        // valid only because the columns do not interact.
        const Outcome free = [&] {
            Problem q = p;
            q.lower.clear();
            q.upper.clear();
            return solve(q, 1, 0.0, big, 1);
        }();
        for (uint64_t nThread : {1u, 3u}) {
            const Outcome o = solve(p, nThread, 0.0, big, 1);
            for (uint64_t j = 0; j < p.A.n; ++j) {
                double expected = free.x[j];
                if (!c.upper.empty() && c.upper[j] < expected) expected = c.upper[j];
                if (!c.lower.empty() && c.lower[j] > expected) expected = c.lower[j];
                EXPECT_TRUE(same_bits(o.x[j], expected)) << j;
            }
        }
    }
}

TEST(SpTrelvic, EmptyColumnsHaveAFiniteStepFactor) {
    Problem p(3, 3, {1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}, {1.0, 1.0, 1.0});
    // The threshold for an empty column at lambda 1 is about 4.5e15. This start value is twice
    // that, so it shrinks by one threshold instead of to zero, while 5.0 lies far inside and
    // vanishes.
    const double over = 2.0 / 2.2204e-16;  // beyond lambda * normBuf for lambda 1
    const Outcome noL1 = solve(p, 3, 0.0, {0.0, 5.0, -over}, 2);
    EXPECT_EQ(noL1.x[1], 5.0);
    EXPECT_EQ(noL1.x[2], -over);
    const Outcome withL1 = solve(p, 3, 1.0, {0.0, 5.0, -over}, 1);
    EXPECT_EQ(withL1.x[1], kWithL1 ? 0.0 : 5.0);
    const double thr = 1.0 / (0.0 + 2.2204e-16);
    EXPECT_TRUE(std::isfinite(thr));
    EXPECT_TRUE(same_bits(withL1.x[2], kWithL1 ? -over + thr : -over));
}

// Two rows cannot give each of three or more workers a residual to sum. Several workers may
// interleave freely here: with a single epoch, history[0] belongs to the returned x, so F can be
// recomputed from it.
TEST(SpTrelvic, FewerRowsThanWorkersStillGiveTheWholeObjective) {
    const Problem p(2, 6, random_dense(2, 6, 0.8, 3), {0.5, -1.0});
    const std::vector<double> x0 = random_vector(6, 4);
    for (uint64_t nThread : {3u, 4u, 6u}) {
        const Outcome o = solve(p, nThread, 0.2, x0, 1);
        EXPECT_TRUE(same_bits(o.history[0], objective(p, o.x, 0.2, nThread, kWithL1))) << nThread;
    }
}

// With no residuals the gradient is zero and only shrinkage moves x: 1e20 exceeds the threshold of
// about 4.5e15 and loses that much, while 1.0 falls inside and becomes zero.
TEST(SpTrelvic, NoRowsLeaveOnlyTheL1Part) {
    const Problem p(0, 4, {}, {});
    const Outcome o = solve(p, 2, 1.0, {1e20, -1e20, 1.0, 0.0}, 1);
    EXPECT_EQ(o.x[0], kWithL1 ? 1e20 - 1.0 / 2.2204e-16 : 1e20);
    EXPECT_EQ(o.x[2], kWithL1 ? 0.0 : 1.0);
    EXPECT_TRUE(same_bits(o.history[0], objective(p, o.x, 1.0, 2, kWithL1)));
}

TEST(SpTrelvic, LambdaNotPositiveOnlyWeighsTheObjective) {
    const Problem p = disjoint_columns();
    const Outcome zero = solve(p, 2, 0.0, {}, 3);
    const Outcome negative = solve(p, 2, -0.5, {}, 3);
    const Outcome nan = solve(p, 2, kNaN, {}, 3, 1e300);
    expect_same_bits(negative.x, zero.x);
    expect_same_bits(nan.x, zero.x);
    // With the L1 term F is NaN and never meets the threshold, so all three epochs run; without it
    // F is finite, below 1e300, and the first epoch stops the solve.
    EXPECT_EQ(nan.epochs, kWithL1 ? 3 : 1);
    if (kWithL1) {
        for (double h : nan.history) EXPECT_TRUE(std::isnan(h));
        EXPECT_LT(negative.history[2], zero.history[2]);
    }
    EXPECT_TRUE(same_bits(negative.history[2], objective(p, negative.x, -0.5, 2, kWithL1)));
}

TEST(SpTrelvic, NaNTrialValues) {
    Problem p(2, 2, {1.0, 0.0, 0.0, 1.0}, {kNaN, 1.0});
    p.lower = {-1.0, -1.0};
    p.upper = {1.0, 1.0};
    const Outcome shrunk = solve(p, 1, 0.5, {}, 1);
    // Shrinkage turns the NaN trial value into zero. Without it the value survives, as no bound
    // comparison is true for NaN.
    EXPECT_EQ(std::isnan(shrunk.x[0]), !kWithL1);
    const Outcome plain = solve(p, 1, 0.0, {}, 1);
    EXPECT_TRUE(std::isnan(plain.x[0]));
}

TEST(SpTrelvic, OneWorkerFollowsTheIndependentRecomputationBitForBit) {
    Problem p(30, 12, random_dense(30, 12, 0.3, 11), random_vector(30, 12));
    p.lower = std::vector<double>(12, -0.4);
    p.upper = std::vector<double>(12, 0.6);
    p.lower[3] = 0.7;  // crosses its upper bound
    const std::vector<double> x0 = random_vector(12, 13);
    for (double lambda : {0.0, 0.05}) {
        for (unsigned seed : {0u, 4242u}) {
            // The solver and the reference start from the same seed and so visit columns in the
            // same order. Afterwards both must have consumed seven shuffles, one more than the
            // epochs.
            g_seed = seed;
            const Outcome o = solve(p, 1, lambda, x0, 6);
            unsigned after;
            const Outcome want = reference_solve(p, lambda, x0, 6, seed, kWithL1, &after);
            ASSERT_EQ(o.epochs, 6);
            expect_same_bits(o.x, want.x);
            expect_same_bits(o.history, want.history);
            EXPECT_EQ(g_seed, after);
        }
    }
}

TEST(SpTrelvic, BothFormsAgreeWithoutTheL1Weight) {
    const Problem p(20, 9, random_dense(20, 9, 0.4, 21), random_vector(20, 22));
    g_seed = 5;
    const Outcome o = solve(p, 1, 0.0, {}, 4);
    unsigned after;
    // At lambda 0 the L1 term adds 0 * a = 0 to a share that is never negative, which changes no
    // bit, so the reference without that term fits either form.
    const Outcome noL1 = reference_solve(p, 0.0, {}, 4, 5, false, &after);
    expect_same_bits(o.x, noL1.x);
    expect_same_bits(o.history, noL1.history);
}

// Cyclic coordinate descent with a maintained residual: the optimum another way.
double optimum_by_cyclic_descent(const Problem& p, double lambda, int sweeps) {
    std::vector<double> x(p.A.n, 0.0), r(p.b.begin(), p.b.end());
    for (double& v : r) v = -v;  // r = Ax - b
    for (int s = 0; s < sweeps; ++s) {
        for (uint64_t j = 0; j < p.A.n; ++j) {
            double g = 0.0, q = 0.0;
            for (uint64_t k = p.A.colStart[j]; k < p.A.colStart[j + 1]; ++k) {
                g += p.A.values[k] * r[p.A.rowIndex[k]];
                q += p.A.values[k] * p.A.values[k];
            }
            // An empty column has q = 0, and dividing by it would give no usable step.
            if (q == 0.0) continue;
            double t = x[j] - g / q;
            t = t > lambda / q ? t - lambda / q : t < -lambda / q ? t + lambda / q : 0.0;
            if (!p.lower.empty()) t = std::max(t, p.lower[j]);
            // Moves the residual by the change in x[j], so it has to run before x[j] is
            // overwritten.
            for (uint64_t k = p.A.colStart[j]; k < p.A.colStart[j + 1]; ++k)
                r[p.A.rowIndex[k]] += p.A.values[k] * (t - x[j]);
            x[j] = t;
        }
    }
    double F = 0.0, l1 = 0.0;
    for (double v : r) F += 0.5 * v * v;
    for (double v : x) l1 += std::fabs(v);
    return F + (kWithL1 ? lambda * l1 : 0.0);
}

TEST(SpTrelvic, EightWorkersApproachTheOptimum) {
    const uint64_t m = 6000, n = 3000;
    std::mt19937 rng(77);
    std::uniform_int_distribution<uint64_t> row(0, m - 1);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<double> dense(m * n, 0.0), truth(n, 0.0), b(m, 0.0);
    // A row drawn twice overwrites the earlier entry, so a column has at most eight nonzeros.
    // Every 20th entry of truth is at least 1, and the noise added to b is small against that.
    for (uint64_t j = 0; j < n; ++j)
        for (int k = 0; k < 8; ++k) dense[row(rng) + j * m] = gauss(rng);
    for (uint64_t j = 0; j < n; j += 20) truth[j] = 1.0 + std::fabs(gauss(rng));
    for (uint64_t j = 0; j < n; ++j)
        for (uint64_t i = 0; i < m; ++i) b[i] += dense[i + j * m] * truth[j];
    for (double& v : b) v += 0.01 * gauss(rng);
    Problem p(m, n, dense, b);
    p.lower.assign(n, 0.0);
    const double lambda = kWithL1 ? 0.5 : 0.0;

    const Outcome o = solve(p, 8, lambda, {}, 40);
    const double best = optimum_by_cyclic_descent(p, lambda, 400);
    ASSERT_EQ(o.epochs, 40);
    // Eight workers update concurrently and the path depends on timing, so the test demands
    // descent up to a relative 1e-9 and closeness to the optimum, not exact numbers.
    for (size_t e = 1; e < o.history.size(); ++e) EXPECT_LE(o.history[e], o.history[e - 1] * (1 + 1e-9)) << e;
    EXPECT_GT(o.history.front() - best, 100 * (o.history.back() - best)) << "the gap shrinks by orders of magnitude";
    EXPECT_NEAR(o.history.back(), best, 1e-4 * best);
    for (double v : o.x) EXPECT_GE(v, 0.0);
}

TEST(SpTrelvic, ConsoleTextOfASmallSolve) {
    const Problem p = disjoint_columns();
    subhost::console_echo(false);
    subhost::console_take();
    std::vector<double> x(p.A.n, 0.0), history(3);
    // The threshold 1e-300 is positive but below any objective this data reaches, so three epochs
    // run and the "achieved" line must be absent.
    const int32_t epochs = sp_trelvic(2, p.A.m, p.A.n, p.A.values.data(), p.A.rowIndex.data(), p.A.colStart.data(), 0.0,
                                      0.0, 1e-300, p.At.values.data(), p.At.rowIndex.data(), p.At.colStart.data(),
                                      p.b.data(), nullptr, nullptr, 3, x.data(), history.data());
    ASSERT_EQ(epochs, 3);
    char lines[512];
    std::snprintf(lines, sizeof lines,
                  "begin epoch(1/3)......compute object......done: obj = %f\n"
                  "begin epoch(2/3)......compute object......done: obj = %f\n"
                  "begin epoch(3/3)......compute object......done: obj = %f\n",
                  history[0], history[1], history[2]);
    EXPECT_EQ(subhost::console_take(), std::string("\nin sp_trelvic() ... \n\n2 threads are solving the problem ...\n") +
                                           lines + "\nfinish\n");
}

TEST(SpTrelvic, RefusesMoreWorkersThanColumns) {
    const Problem p = disjoint_columns();
    subhost::console_echo(false);
    subhost::console_take();
    std::vector<double> x(5, 7.0), history(2, 9.0);
    EXPECT_EQ(sp_trelvic(6, p.A.m, p.A.n, p.A.values.data(), p.A.rowIndex.data(), p.A.colStart.data(), 0.0, 0.0, 0.0,
                         p.At.values.data(), p.At.rowIndex.data(), p.At.colStart.data(), p.b.data(), nullptr, nullptr,
                         2, x.data(), history.data()),
              0);
    EXPECT_EQ(subhost::console_take(), "\nin sp_trelvic() ... \n\nnThread(6) should be no greater than p(5)\n");
    EXPECT_EQ(x, std::vector<double>(5, 7.0));
    EXPECT_EQ(history, std::vector<double>(2, 9.0));
}

}  // namespace
