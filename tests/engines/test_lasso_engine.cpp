#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "certify.h"
#include "host_error.h"
#include "lasso.h"
#include "reference.h"
#include "substitute.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct Problem {
    Csc A, At;
    std::vector<double> b, lower, upper;

    // perColumn entries in each column at random rows, 1 added on the
    // diagonal, so that no column is empty.
    Problem(uint64_t m, uint64_t n, uint64_t perColumn, unsigned seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> value(-1.0, 1.0);
        std::uniform_int_distribution<uint64_t> row(0, m - 1);
        A.m = m;
        A.n = n;
        for (uint64_t j = 0; j < n; ++j) {
            std::vector<double> column(m, 0.0);
            for (uint64_t k = 0; k < perColumn; ++k) column[row(rng)] = value(rng);
            if (j < m) column[j] = column[j] + 1.0;
            for (uint64_t i = 0; i < m; ++i) {
                if (column[i] == 0.0) continue;
                A.rowIndex.push_back(i);
                A.values.push_back(column[i]);
            }
            A.colStart.push_back(A.values.size());
        }
        if (m * n <= 100000) At = A.transpose();
        b.resize(m);
        for (double& v : b) v = 3.0 * value(rng);
        // Boxes that hold 0 and 0.3, and a single point: a start at 0.3
        // leaves every movable coordinate away from the box point nearest 0.
        const double boxes[][2] = {{-kInf, kInf}, {-0.3, 0.4}, {0.0, kInf}, {-kInf, 2.0}, {0.7, 0.7}};
        for (uint64_t j = 0; j < n; ++j) {
            lower.push_back(boxes[j % 5][0]);
            upper.push_back(boxes[j % 5][1]);
        }
    }

    // The elastic net's mixing and the penalty factors (empty for all 1).
    double alpha = 1.0;
    std::vector<double> factors;

    double factor(uint64_t j) const { return factors.empty() ? 1.0 : factors[j]; }

    bool intercept = false, standardize = false;
    // The rows' weights (empty for none).
    std::vector<double> weights;

    engines::LassoProblem view() const {
        return {SparseView{A.m, A.n, A.values.data(), A.rowIndex.data(), A.colStart.data()},
                b.data(),
                lower.data(),
                upper.data(),
                alpha,
                factors.empty() ? nullptr : factors.data(),
                intercept,
                standardize,
                weights.empty() ? nullptr : weights.data()};
    }
};

// Coordinate descent written from the rules alone: r = b - Ax from the
// columns in ascending order; an epoch sweeps every coordinate whose box is
// more than a point, in ascending order, then sweeps those away from the
// box point nearest 0 (when not all are) until a sweep lowers P by at most
// kAwayShare of what the first did, at most kAwaySweeps times. With a
// ridge part c2 = lambda*(1 - alpha)*w_j the update minimises
// 0.5*d*t^2 - (d*x_j + g)*t + c1*|t| + 0.5*c2*t^2 over the box.
class Reference {
public:
    Reference(const Problem& p, double lambda, double start) : p_(p), lambda_(lambda), x_(p.A.n), r_(p.b) {
        const Csc& A = p.A;
        for (uint64_t j = 0; j < A.n; ++j) x_[j] = std::min(std::max(start, p.lower[j]), p.upper[j]);
        for (uint64_t j = 0; j < A.n; ++j) {
            if (x_[j] == 0.0) continue;
            for (uint64_t k = A.colStart[j]; k < A.colStart[j + 1]; ++k)
                r_[A.rowIndex[k]] = r_[A.rowIndex[k]] - x_[j] * A.values[k];
        }
    }

    void epoch() {
        std::vector<uint64_t> all, away;
        for (uint64_t j = 0; j < p_.A.n; ++j)
            if (p_.lower[j] < p_.upper[j]) all.push_back(j);
        const double first = sweep(all);
        for (uint64_t j : all) {
            const double z = std::min(std::max(0.0, p_.lower[j]), p_.upper[j]);
            if (x_[j] != z) away.push_back(j);
        }
        if (away.size() == all.size()) return;
        for (int k = 0; k < engines::lasso_tuning::kAwaySweeps; ++k)
            if (-sweep(away) <= engines::lasso_tuning::kAwayShare * -first) break;
    }

    const std::vector<double>& x() const { return x_; }

private:
    // The change in P, as each update's own change summed in order.
    double sweep(const std::vector<uint64_t>& coordinates) {
        const Csc& A = p_.A;
        double change = 0.0;
        for (uint64_t j : coordinates) {
            double d = 0.0, g = 0.0;
            for (uint64_t k = A.colStart[j]; k < A.colStart[j + 1]; ++k) {
                d = d + A.values[k] * A.values[k];
                g = g + A.values[k] * r_[A.rowIndex[k]];
            }
            const double c1 = lambda_ * (p_.alpha * p_.factor(j)), c2 = lambda_ * ((1.0 - p_.alpha) * p_.factor(j));
            const double next = std::min(std::max(minimiser(x_[j], g, d, c1, c2), p_.lower[j]), p_.upper[j]);
            const double delta = next - x_[j];
            if (delta == 0.0) continue;
            double ridge = 0.0;
            if (c2 != 0.0) ridge = 0.5 * c2 * (next * next - x_[j] * x_[j]);
            change = change + (0.5 * d * (delta * delta) - g * delta + c1 * (std::fabs(next) - std::fabs(x_[j])) + ridge);
            x_[j] = next;
            for (uint64_t k = A.colStart[j]; k < A.colStart[j + 1]; ++k)
                r_[A.rowIndex[k]] = r_[A.rowIndex[k]] - delta * A.values[k];
        }
        return change;
    }

    static double shrink(double t, double threshold) {
        return t > 0 ? std::max(t - threshold, 0.0) : -std::max(-t - threshold, 0.0);
    }
    // Without a ridge part, the Lasso's step from x_j + g/d.
    static double minimiser(double x, double g, double d, double c1, double c2) {
        if (c2 == 0.0) return shrink(x + g / d, c1 / d);
        return shrink(d * x + g, c1) / (d + c2);
    }

    const Problem& p_;
    double lambda_;
    std::vector<double> x_, r_;
};

std::vector<double> reference_epochs(const Problem& p, double lambda, double start, uint64_t epochs) {
    Reference reference(p, lambda, start);
    for (uint64_t e = 0; e < epochs; ++e) reference.epoch();
    return reference.x();
}

struct Solved {
    engines::LassoPath path;
    std::vector<std::vector<double>> columns;
};

Solved solve(const Problem& p, const engines::LassoSettings& settings, const engines::LassoSequence& sequence,
             double start) {
    engines::LassoEngine engine(p.view(), settings);
    std::vector<double> x0(p.A.n, start);
    Solved s;
    s.path = engine.path(sequence, x0.data(), [&](uint64_t, const double* x) { s.columns.emplace_back(x, x + p.A.n); });
    return s;
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

class LassoEngine : public ::testing::Test {
protected:
    void SetUp() override { subhost::console_echo(false); }
};

// One worker: the epochs are the reference's, to the bit; Tol 0 lets none
// stop early, and the checks between them change neither x nor r.
TEST_F(LassoEngine, OneWorkerSweepsAsTheSequentialReference) {
    const Problem p(30, 12, 9, 7);
    for (uint64_t epochs : {1u, 2u, 5u, 12u}) {
        SCOPED_TRACE(epochs);
        engines::LassoSettings settings;
        settings.tol = 0.0;
        settings.maxEpochs = epochs;
        const double lambda = 0.05;
        // From 0 the set is the strong rule's, and the epochs cycle on the
        // coordinates that left z.
        const double start = epochs == 12 ? 0.0 : 0.3;
        const Solved s = solve(p, settings, {&lambda, 1, 0, 1.0}, start);
        ASSERT_EQ(s.path.columns.size(), 1u);
        EXPECT_EQ(s.path.columns[0].epochs, epochs);
        EXPECT_EQ(s.path.columns[0].stop, engines::LassoStop::MaxEpochs);
        EXPECT_TRUE(same_bits(s.columns[0], reference_epochs(p, lambda, epochs == 12 ? 0.0 : 0.3, epochs)));
    }
}

// The elastic net and penalty factors (0, as for an unpenalised coordinate,
// on every kind of box): one worker's epochs are still the reference's, to
// the bit, from a start that leaves every coordinate in the set.
TEST_F(LassoEngine, ElasticNetSweepsAsTheSequentialReference) {
    Problem p(30, 12, 9, 11);
    p.factors = {0.0, 1.0, 2.0, 0.5, 0.0, 3.0, 0.0, 1.0, 0.0, 0.25, 1.0, 0.0};
    for (double alpha : {0.5, 0.0, 1.0}) {
        p.alpha = alpha;
        for (uint64_t epochs : {1u, 3u, 8u}) {
            SCOPED_TRACE(testing::Message() << "alpha " << alpha << ", epochs " << epochs);
            // Tol below 0: the first-order measure, which rounding can
            // take to 0 once the ridge has all but converged, stops none.
            engines::LassoSettings settings;
            settings.tol = -1.0;
            settings.maxEpochs = epochs;
            const double lambda = 0.05;
            const Solved s = solve(p, settings, {&lambda, 1, 0, 1.0}, 0.3);
            ASSERT_EQ(s.path.columns.size(), 1u);
            EXPECT_EQ(s.path.columns[0].epochs, epochs);
            EXPECT_TRUE(same_bits(s.columns[0], reference_epochs(p, lambda, 0.3, epochs)));
        }
    }
}

// The weighted elastic net's certificate: every column of a path meets its
// gap, P recomputed from x agrees, and D is at most P of the best column
// found at each lambda with a tighter tolerance. Factors of 0 sit on finite
// boxes, where the gap still closes; on a coordinate without a bound the
// path stops on the first-order measure.
TEST_F(LassoEngine, ElasticNetPathIsCertified) {
    Problem p(200, 60, 20, 3);
    p.alpha = 0.4;
    for (uint64_t j = 0; j < p.A.n; ++j) p.factors.push_back(j % 5 == 1 || j % 5 == 4 ? 0.0 : 0.5 + (j % 3));
    engines::LassoSettings settings;
    settings.tol = 1e-9;
    const engines::LassoSequence sequence{nullptr, 0, 8, 0.01};
    const Solved path = solve(p, settings, sequence, 0.0);
    settings.tol = 1e-13;
    const Solved tight = solve(p, settings, sequence, 0.0);
    ASSERT_EQ(path.columns.size(), 8u);
    for (size_t k = 0; k < path.columns.size(); ++k) {
        SCOPED_TRACE(k);
        const engines::LassoColumn& c = path.path.columns[k];
        EXPECT_EQ(c.stop, engines::LassoStop::Tol);
        EXPECT_LE(c.relgap, 1e-9);
        const std::vector<double>& x = path.columns[k];
        std::vector<double> r(p.b);
        for (uint64_t j = 0; j < p.A.n; ++j)
            for (uint64_t i = p.A.colStart[j]; i < p.A.colStart[j + 1]; ++i)
                r[p.A.rowIndex[i]] = r[p.A.rowIndex[i]] - x[j] * p.A.values[i];
        double primal = 0.0;
        for (double v : r) primal = primal + 0.5 * v * v;
        for (uint64_t j = 0; j < p.A.n; ++j)
            primal = primal + c.lambda * p.factor(j) * (p.alpha * std::fabs(x[j]) + 0.5 * (1 - p.alpha) * x[j] * x[j]);
        EXPECT_NEAR(c.primal, primal, 1e-12 * primal);
        EXPECT_LE(c.dual, tight.path.columns[k].primal * (1 + 1e-12));
        EXPECT_LE(tight.path.columns[k].primal, c.primal * (1 + 1e-12));
    }
}

// Unpenalised coordinates without any bound (every fifth here, with and
// without an intercept) are certified on a dual point orthogonal to their
// columns: every column stops on its gap, below the optimum found with a
// tighter one. With one bound as well, the first-order stop remains.
TEST_F(LassoEngine, UnboundedUnpenalisedCoordinatesAreCertified) {
    Problem p(200, 60, 20, 3);
    p.alpha = 0.7;
    for (uint64_t j = 0; j < p.A.n; ++j) p.factors.push_back(j % 5 == 0 ? 0.0 : 1.0);
    const engines::LassoSequence sequence{nullptr, 0, 8, 0.01};
    for (bool intercept : {false, true}) {
        SCOPED_TRACE(intercept);
        p.intercept = intercept;
        engines::LassoSettings settings;
        settings.tol = 1e-9;
        const Solved path = solve(p, settings, sequence, 0.0);
        settings.tol = 1e-13;
        const Solved tight = solve(p, settings, sequence, 0.0);
        for (size_t k = 0; k < path.columns.size(); ++k) {
            SCOPED_TRACE(k);
            const engines::LassoColumn& c = path.path.columns[k];
            EXPECT_EQ(c.stop, engines::LassoStop::Tol);
            EXPECT_LE(c.relgap, 1e-9);
            EXPECT_LE(c.dual, tight.path.columns[k].primal * (1 + 1e-12));
        }
    }
    p.intercept = false;
    p.factors[2] = 0.0;  // coordinate 2 is x >= 0
    engines::LassoSettings settings;
    settings.tol = 1e-9;
    for (const engines::LassoColumn& c : solve(p, settings, sequence, 0.0).path.columns)
        EXPECT_TRUE(c.stop == engines::LassoStop::Tol || c.stop == engines::LassoStop::FirstOrder);
}

// The certificate agrees with the certify core's at the same x, and every
// column of a path is certified; a second run is the same to the bit.
TEST_F(LassoEngine, PathIsCertifiedAndFixedByItsInputs) {
    const Problem p(200, 60, 20, 3);
    engines::LassoSettings settings;
    settings.tol = 1e-9;
    const engines::LassoSequence sequence{nullptr, 0, 8, 0.01};
    const Solved first = solve(p, settings, sequence, 0.0);
    const Solved second = solve(p, settings, sequence, 0.0);
    ASSERT_EQ(first.columns.size(), 8u);
    std::vector<double> r(p.A.m), g(p.A.n);
    for (size_t k = 0; k < first.columns.size(); ++k) {
        SCOPED_TRACE(k);
        const engines::LassoColumn& c = first.path.columns[k];
        EXPECT_EQ(c.stop, engines::LassoStop::Tol);
        EXPECT_LE(c.relgap, 1e-9);
        EXPECT_TRUE(same_bits(first.columns[k], second.columns[k]));
        const SparseView A{p.A.m, p.A.n, p.A.values.data(), p.A.rowIndex.data(), p.A.colStart.data()};
        const SparseView At{p.At.m, p.At.n, p.At.values.data(), p.At.rowIndex.data(), p.At.colStart.data()};
        const certify::LassoGap gap = certify::lasso_gap(1, A, At, p.b.data(), first.columns[k].data(), c.lambda,
                                                         {p.lower.data(), p.upper.data()}, r.data(), g.data());
        EXPECT_NEAR(c.primal, gap.primal, 1e-12 * gap.primal);
        EXPECT_LE(c.dual, gap.primal * (1 + 1e-12));
    }
    EXPECT_EQ(first.path.columns[0].epochs, 0u);
}

// Several workers share r without locks (sets large enough that a sweep
// takes all four), and with an intercept its offset too (columns with
// positive means and a shifted b make it count): each column is still
// certified, at the optimum and intercept the one worker finds.
TEST_F(LassoEngine, SeveralWorkersCertifyTheSameOptima) {
    for (bool intercept : {false, true}) {
        SCOPED_TRACE(intercept);
        Problem p(20000, 5000, 40, 5);
        if (intercept) {
            for (double& v : p.A.values) v = std::fabs(v) + 0.5;
            for (double& v : p.b) v += 4.0;
            p.intercept = true;
            p.standardize = true;
        }
        engines::LassoSettings one, four;
        four.workers = 4;
        const engines::LassoSequence sequence{nullptr, 0, 12, 0.01};
        const Solved a = solve(p, one, sequence, 0.0);
        const Solved b = solve(p, four, sequence, 0.0);
        ASSERT_EQ(b.columns.size(), a.columns.size());
        for (size_t k = 0; k < a.columns.size(); ++k) {
            SCOPED_TRACE(k);
            const engines::LassoColumn &ca = a.path.columns[k], &cb = b.path.columns[k];
            EXPECT_EQ(cb.stop, engines::LassoStop::Tol);
            EXPECT_LE(cb.relgap, 1e-6);
            EXPECT_LE(std::fabs(ca.primal - cb.primal), 2e-6 * ca.primal);
            EXPECT_NEAR(ca.intercept, cb.intercept, 1e-3 * (1 + std::fabs(ca.intercept)));
        }
    }
}

// Ctrl-C between two phases: the host's exception passes out of the path
// with every worker joined (the team ends as it passes), and a solve after
// it runs as one never interrupted.
TEST_F(LassoEngine, InterruptPassesWithTheWorkersJoined) {
    const Problem p(20000, 4000, 13, 9);
    engines::LassoSettings settings;
    settings.workers = 3;
    const engines::LassoSequence sequence{nullptr, 0, 5, 0.1};
    const Solved whole = solve(p, settings, sequence, 0.0);
    for (uint64_t check : {1u, 2u, 5u, 40u}) {
        SCOPED_TRACE(check);
        subhost::signal_from_check(check, subhost::Signal::Interrupt);
        EXPECT_THROW(solve(p, settings, sequence, 0.0), subhost::HostInterrupt);
        EXPECT_EQ(subhost::signal_counts().interrupts, 1u);
        EXPECT_EQ(subhost::signal_counts().checks, check);
        subhost::signal_from_check(0, subhost::Signal::Interrupt);
    }
    settings.workers = 1;
    const Solved one = solve(p, settings, sequence, 0.0);
    subhost::signal_from_check(3, subhost::Signal::Noted);
    const Solved noted = solve(p, settings, sequence, 0.0);
    EXPECT_GT(subhost::signal_counts().noted, 0u);
    subhost::signal_from_check(0, subhost::Signal::Interrupt);
    ASSERT_EQ(noted.columns.size(), one.columns.size());
    for (size_t k = 0; k < one.columns.size(); ++k) EXPECT_TRUE(same_bits(noted.columns[k], one.columns[k]));
    EXPECT_EQ(whole.columns.size(), 5u);
}

// Columns that are one factor plus a little noise: workers that each move
// their own coordinate against the same stale residual overshoot together
// (how often depends on the timing of the workers, so the test asks only
// for the outcome). Where they do, the solve goes on with fewer; it ends
// certified at the optimum one worker finds.
TEST_F(LassoEngine, CoupledColumnsEndAtTheOneWorkerOptimum) {
    const uint64_t m = 40000, n = 8;
    std::mt19937 rng(13);
    std::normal_distribution<double> normal;
    std::vector<double> factor(m), dense(m * n);
    for (double& f : factor) f = normal(rng);
    for (uint64_t j = 0; j < n; ++j)
        for (uint64_t i = 0; i < m; ++i) dense[i + j * m] = factor[i] + 0.3 * normal(rng);
    Problem p(1, 1, 1, 1);
    p.A = Csc::from_dense(m, n, dense);
    p.b.resize(m);
    for (uint64_t i = 0; i < m; ++i) p.b[i] = 3.0 * factor[i] + normal(rng);
    p.lower.assign(n, -10.0);
    p.upper.assign(n, 10.0);
    engines::LassoSettings settings;
    settings.tol = 1e-8;
    const double lambda = 0.0;
    const Solved one = solve(p, settings, {&lambda, 1, 0, 1.0}, 0.0);
    settings.workers = 4;
    const Solved four = solve(p, settings, {&lambda, 1, 0, 1.0}, 0.0);
    const engines::LassoColumn &c1 = one.path.columns[0], &c4 = four.path.columns[0];
    EXPECT_EQ(c1.stop, engines::LassoStop::Tol);
    EXPECT_EQ(c4.stop, engines::LassoStop::Tol);
    EXPECT_LE(c4.workers, 4u);
    EXPECT_LE(c4.primal, c1.primal * (1 + 2e-8));
}

// Column j of A as M values.
std::vector<double> dense_column(const Csc& A, uint64_t j) {
    std::vector<double> column(A.m, 0.0);
    for (uint64_t k = A.colStart[j]; k < A.colStart[j + 1]; ++k) column[A.rowIndex[k]] = A.values[k];
    return column;
}

double mean_of(const std::vector<double>& v) {
    double sum = 0.0;
    for (double e : v) sum += e;
    return sum / static_cast<double>(v.size());
}

// The standard deviation of column j with the 1/M convention.
double deviation(const Csc& A, uint64_t j) {
    const std::vector<double> column = dense_column(A, j);
    const double mean = mean_of(column);
    double sum = 0.0;
    for (double e : column) sum += (e - mean) * (e - mean);
    return std::sqrt(sum / static_cast<double>(A.m));
}

// What the intercept and standardisation stand for, formed explicitly: the
// columns centred (with an intercept) and divided by their deviations s_j
// (when standardised), b centred, the bounds times s_j: a plain problem
// whose solution is s_j times the flagged one's.
Problem explicit_problem(const Problem& p, std::vector<double>* scale) {
    Problem e(p);
    e.intercept = false;
    e.standardize = false;
    std::vector<double> dense(p.A.m * p.A.n);
    scale->assign(p.A.n, 1.0);
    for (uint64_t j = 0; j < p.A.n; ++j) {
        const std::vector<double> column = dense_column(p.A, j);
        const double mean = p.intercept ? mean_of(column) : 0.0;
        if (p.standardize) (*scale)[j] = deviation(p.A, j);
        for (uint64_t i = 0; i < p.A.m; ++i) dense[i + j * p.A.m] = (column[i] - mean) / (*scale)[j];
        e.lower[j] = p.lower[j] * (*scale)[j];
        e.upper[j] = p.upper[j] * (*scale)[j];
    }
    e.A = Csc::from_dense(p.A.m, p.A.n, dense);
    if (p.intercept) {
        const double mean = mean_of(p.b);
        for (double& v : e.b) v -= mean;
    }
    return e;
}

// The problem as the user states it, from x and c alone.
double stated_objective(const Problem& p, const std::vector<double>& x, double c, double lambda) {
    std::vector<double> r(p.b);
    for (uint64_t j = 0; j < p.A.n; ++j)
        for (uint64_t k = p.A.colStart[j]; k < p.A.colStart[j + 1]; ++k) r[p.A.rowIndex[k]] -= x[j] * p.A.values[k];
    double primal = 0.0;
    for (double v : r) primal += 0.5 * (v - c) * (v - c);
    for (uint64_t j = 0; j < p.A.n; ++j) {
        const double s = p.standardize ? deviation(p.A, j) : 1.0;
        primal += lambda * p.factor(j) * (p.alpha * s * std::fabs(x[j]) + 0.5 * (1 - p.alpha) * s * s * x[j] * x[j]);
    }
    return primal;
}

// An intercept and standardised columns, each alone and together, with the
// elastic net, penalty factors (some 0, on finite boxes) and every kind of
// box: the path is certified, its P is the stated problem's at c =
// mean(b - Ax), and x is the explicit problem's solution undone, at the
// same lambda_max. Columns with positive means and a shifted b make the
// intercept count.
TEST_F(LassoEngine, InterceptAndStandardisationSolveTheExplicitProblem) {
    Problem p(200, 60, 20, 3);
    for (double& v : p.A.values) v = std::fabs(v) + 0.5;
    for (double& v : p.b) v += 4.0;
    for (uint64_t j = 0; j < p.A.n; ++j) p.factors.push_back(j % 5 == 1 ? 0.0 : 0.5 + (j % 3));
    const struct {
        bool intercept, standardize;
        double alpha;
    } cases[] = {{true, false, 1.0}, {false, true, 1.0}, {true, true, 1.0}, {true, true, 0.5}, {false, true, 0.3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "intercept " << c.intercept << ", standardize " << c.standardize
                                        << ", alpha " << c.alpha);
        p.intercept = c.intercept;
        p.standardize = c.standardize;
        p.alpha = c.alpha;
        engines::LassoSettings settings;
        settings.tol = 1e-12;
        const Solved flagged = solve(p, settings, {nullptr, 0, 6, 0.01}, 0.0);
        std::vector<double> scale, lambdas;
        for (const engines::LassoColumn& col : flagged.path.columns) lambdas.push_back(col.lambda);
        const Problem e = explicit_problem(p, &scale);
        const Solved plain = solve(e, settings, {lambdas.data(), lambdas.size(), 0, 1.0}, 0.0);
        EXPECT_NEAR(flagged.path.lambdaMax, solve(e, settings, {nullptr, 0, 1, 1.0}, 0.0).path.lambdaMax,
                    1e-12 * flagged.path.lambdaMax);
        ASSERT_EQ(flagged.columns.size(), 6u);
        for (size_t k = 0; k < flagged.columns.size(); ++k) {
            SCOPED_TRACE(k);
            const engines::LassoColumn& col = flagged.path.columns[k];
            EXPECT_EQ(col.stop, engines::LassoStop::Tol);
            EXPECT_LE(col.relgap, 1e-12);
            const std::vector<double>& x = flagged.columns[k];
            std::vector<double> r(p.b);
            for (uint64_t j = 0; j < p.A.n; ++j)
                for (uint64_t i = p.A.colStart[j]; i < p.A.colStart[j + 1]; ++i) r[p.A.rowIndex[i]] -= x[j] * p.A.values[i];
            const double c0 = c.intercept ? mean_of(r) : 0.0;
            EXPECT_NEAR(col.intercept, c0, 1e-12 * (1 + std::fabs(c0)));
            EXPECT_NEAR(col.primal, stated_objective(p, x, c0, col.lambda), 1e-11 * col.primal);
            EXPECT_NEAR(col.primal, plain.path.columns[k].primal, 1e-11 * col.primal);
            // A gap of 1e-12 on P of about 2e3 fixes x only to about
            // sqrt(2*gap/mu), mu the least curvature, which is small along
            // some direction of these columns: x to 1e-5, P to 1e-11.
            for (uint64_t j = 0; j < p.A.n; ++j) EXPECT_NEAR(x[j], plain.columns[k][j] / scale[j], 1e-5) << j;
        }
    }
}

// Row i repeated weights[i] times (none for 0): the problem whose loss the
// whole-number weights stand for.
Problem repeated_rows(const Problem& p) {
    Problem e(p);
    e.weights.clear();
    std::vector<uint64_t> source;
    for (uint64_t i = 0; i < p.A.m; ++i)
        for (int k = 0; k < static_cast<int>(p.weights[i]); ++k) source.push_back(i);
    std::vector<double> dense(source.size() * p.A.n);
    for (uint64_t j = 0; j < p.A.n; ++j) {
        const std::vector<double> column = dense_column(p.A, j);
        for (uint64_t i = 0; i < source.size(); ++i) dense[i + j * source.size()] = column[source[i]];
    }
    e.A = Csc::from_dense(source.size(), p.A.n, dense);
    e.b.clear();
    for (uint64_t i : source) e.b.push_back(p.b[i]);
    return e;
}

// Whole-number weights (some 0) solve the problem of the rows repeated as
// often: the same lambda_max, P, x and intercept along a certified path,
// with the intercept, standardised columns and the elastic net. Weights
// all 1 change no bit of a one-worker path.
TEST_F(LassoEngine, WeightsSolveTheProblemOfRepeatedRows) {
    Problem p(120, 40, 12, 5);
    for (double& v : p.A.values) v = v + 0.25;
    for (double& v : p.b) v += 2.0;
    for (uint64_t i = 0; i < p.A.m; ++i) p.weights.push_back(static_cast<double>((i * 7) % 4));
    const struct {
        bool intercept, standardize;
        double alpha;
    } cases[] = {{false, false, 1.0}, {true, false, 1.0}, {true, true, 1.0}, {false, true, 0.5}, {true, false, 0.3}};
    engines::LassoSettings settings;
    settings.tol = 1e-12;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "intercept " << c.intercept << ", standardize " << c.standardize
                                        << ", alpha " << c.alpha);
        p.intercept = c.intercept;
        p.standardize = c.standardize;
        p.alpha = c.alpha;
        const Solved weighted = solve(p, settings, {nullptr, 0, 6, 0.01}, 0.0);
        const Problem e = repeated_rows(p);
        std::vector<double> lambdas;
        for (const engines::LassoColumn& col : weighted.path.columns) lambdas.push_back(col.lambda);
        const Solved repeated = solve(e, settings, {lambdas.data(), lambdas.size(), 0, 1.0}, 0.0);
        EXPECT_NEAR(weighted.path.lambdaMax, solve(e, settings, {nullptr, 0, 1, 1.0}, 0.0).path.lambdaMax,
                    1e-12 * weighted.path.lambdaMax);
        ASSERT_EQ(weighted.columns.size(), 6u);
        for (size_t k = 0; k < weighted.columns.size(); ++k) {
            SCOPED_TRACE(k);
            const engines::LassoColumn &col = weighted.path.columns[k], &want = repeated.path.columns[k];
            EXPECT_EQ(col.stop, engines::LassoStop::Tol);
            EXPECT_LE(col.relgap, 1e-12);
            EXPECT_NEAR(col.primal, want.primal, 1e-10 * want.primal);
            EXPECT_NEAR(col.intercept, want.intercept, 1e-8 * (1 + std::fabs(want.intercept)));
            for (uint64_t j = 0; j < p.A.n; ++j) EXPECT_NEAR(weighted.columns[k][j], repeated.columns[k][j], 1e-6) << j;
        }
        Problem ones(p);
        ones.weights.assign(p.A.m, 1.0);
        Problem none(p);
        none.weights.clear();
        const Solved a = solve(ones, settings, {nullptr, 0, 6, 0.01}, 0.0), b = solve(none, settings, {nullptr, 0, 6, 0.01}, 0.0);
        ASSERT_EQ(a.columns.size(), b.columns.size());
        for (size_t k = 0; k < a.columns.size(); ++k) {
            EXPECT_TRUE(same_bits(a.columns[k], b.columns[k])) << k;
            EXPECT_EQ(a.path.columns[k].epochs, b.path.columns[k].epochs);
            EXPECT_EQ(std::memcmp(&a.path.columns[k].primal, &b.path.columns[k].primal, sizeof(double)), 0);
        }
    }
}

// Few long columns, updated from A'A: the same certified path as updates on
// the residual, with an intercept, row weights, standardisation, the elastic
// net with an unpenalised coordinate and a box; one worker's run is fixed by
// its inputs.
TEST_F(LassoEngine, GramUpdatesCertifyTheResidualUpdatesOptima) {
    Problem p(60, 12, 60, 5);
    ASSERT_GE(p.A.values.size(), p.A.n * p.A.n);
    const struct {
        bool intercept, standardize, weighted;
        double alpha;
    } cases[] = {{false, false, false, 1.0}, {true, false, true, 1.0}, {true, true, false, 0.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "intercept " << c.intercept << ", standardize " << c.standardize
                                        << ", weights " << c.weighted << ", alpha " << c.alpha);
        p.intercept = c.intercept;
        p.standardize = c.standardize;
        p.alpha = c.alpha;
        p.weights.clear();
        for (uint64_t i = 0; c.weighted && i < p.A.m; ++i) p.weights.push_back(0.5 + (i % 4));
        p.factors.assign(p.A.n, 1.0);
        p.factors[3] = 0.0;
        p.lower[5] = 0.0;
        p.upper[7] = 0.25;
        engines::LassoSettings settings;
        settings.tol = 1e-10;
        const Solved gram = solve(p, settings, {nullptr, 0, 6, 0.01}, 0.0);
        settings.gramUpdates = false;
        const Solved plain = solve(p, settings, {nullptr, 0, 6, 0.01}, 0.0);
        settings.gramUpdates = true;
        const Solved again = solve(p, settings, {nullptr, 0, 6, 0.01}, 0.0);
        ASSERT_EQ(gram.columns.size(), 6u);
        for (size_t k = 0; k < gram.columns.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(gram.path.columns[k].stop, engines::LassoStop::Tol);
            EXPECT_NEAR(gram.path.columns[k].primal, plain.path.columns[k].primal, 1e-9 * plain.path.columns[k].primal);
            for (uint64_t j = 0; j < p.A.n; ++j) EXPECT_NEAR(gram.columns[k][j], plain.columns[k][j], 1e-5) << j;
            EXPECT_TRUE(same_bits(gram.columns[k], again.columns[k]));
        }
    }
}

// Three nearly collinear columns, on which coordinate descent alone crawls:
// the step on the face lands on the optimum, which there solves
// (A'A) x = A'b - lambda*sign(x), here by Cramer's rule; with a bound on
// one coordinate that the optimum meets, the step keeps it there.
TEST_F(LassoEngine, FaceStepLandsOnTheOptimumOfCorrelatedColumns) {
    const uint64_t m = 40, n = 3;
    std::mt19937 rng(11);
    std::normal_distribution<double> normal;
    std::vector<double> common(m), dense(m * n), b(m);
    for (double& v : common) v = normal(rng);
    for (uint64_t j = 0; j < n; ++j)
        for (uint64_t i = 0; i < m; ++i) dense[i + j * m] = common[i] + 0.05 * normal(rng);
    const double truth[] = {1.0, 2.0, -0.5};
    for (uint64_t i = 0; i < m; ++i)
        b[i] = 0.1 * normal(rng) + truth[0] * dense[i] + truth[1] * dense[i + m] + truth[2] * dense[i + 2 * m];
    Problem p(m, n, 1, 3);
    p.A = Csc::from_dense(m, n, dense);
    p.b = b;
    p.lower.assign(n, -kInf);
    p.upper.assign(n, kInf);
    double G[3][3], c[3];
    for (uint64_t j = 0; j < n; ++j) {
        c[j] = 0.0;
        for (uint64_t i = 0; i < m; ++i) c[j] = c[j] + dense[i + j * m] * b[i];
        for (uint64_t k = 0; k < n; ++k) {
            G[j][k] = 0.0;
            for (uint64_t i = 0; i < m; ++i) G[j][k] = G[j][k] + dense[i + j * m] * dense[i + k * m];
        }
    }
    const auto det = [](const double a[3][3]) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double lambda = 0.05;
    engines::LassoSettings settings;
    settings.tol = 1e-12;
    const Solved withStep = solve(p, settings, {&lambda, 1, 0, 0.0}, 0.0);
    settings.gramUpdates = false;
    const Solved plain = solve(p, settings, {&lambda, 1, 0, 0.0}, 0.0);
    double rhs[3], expected[3];
    for (uint64_t j = 0; j < n; ++j) rhs[j] = c[j] - lambda * (withStep.columns[0][j] > 0.0 ? 1.0 : -1.0);
    for (uint64_t j = 0; j < n; ++j) {
        double replaced[3][3];
        for (uint64_t r = 0; r < n; ++r)
            for (uint64_t k = 0; k < n; ++k) replaced[r][k] = k == j ? rhs[r] : G[r][k];
        expected[j] = det(replaced) / det(G);
    }
    EXPECT_EQ(withStep.path.columns[0].stop, engines::LassoStop::Tol);
    for (uint64_t j = 0; j < n; ++j) {
        EXPECT_NE(withStep.columns[0][j], 0.0) << j;
        EXPECT_NEAR(withStep.columns[0][j], expected[j], 1e-9 * std::fabs(expected[j])) << j;
    }
    EXPECT_LT(10 * withStep.path.columns[0].epochs, plain.path.columns[0].epochs);

    // x_1 held at most 1.5, below its optimum above: the answer meets the
    // optimality conditions to rounding, the bound pushing up on x_1.
    ASSERT_GT(expected[1], 1.5);
    p.upper[1] = 1.5;
    settings.gramUpdates = true;
    const Solved bounded = solve(p, settings, {&lambda, 1, 0, 0.0}, 0.0);
    const std::vector<double>& x = bounded.columns[0];
    EXPECT_EQ(x[1], 1.5);
    for (uint64_t j = 0; j < n; ++j) {
        double gradient = c[j];
        for (uint64_t k = 0; k < n; ++k) gradient = gradient - G[j][k] * x[k];
        if (j == 1) EXPECT_GE(gradient, lambda);
        else if (x[j] == 0.0) EXPECT_LE(std::fabs(gradient), lambda) << j;
        else EXPECT_NEAR(gradient, lambda * (x[j] > 0.0 ? 1.0 : -1.0), 1e-9) << j;
    }
    EXPECT_EQ(bounded.path.columns[0].stop, engines::LassoStop::Tol);
}

}  // namespace
