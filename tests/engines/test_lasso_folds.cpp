// Cross-validation's fits side by side (lasso_folds.h): each fit on one
// worker gives the bits of the engine run alone on that fit's rows, which
// the test gathers itself, whatever runs beside it; the plan never asks for
// more threads than it is given; an interrupt while the fits run leaves
// with every thread joined, and a signal the host only notes changes
// nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "host_error.h"
#include "lasso_folds.h"
#include "process_threads.h"
#include "reference.h"
#include "substitute.h"

namespace {

constexpr double kInf = INFINITY;

// A random sparse M x N problem with boxes of every kind, dealt to folds
// of unequal sizes.
struct Data {
    uint64_t m, n, folds;
    std::vector<double> dense, b, lower, upper, weights;
    std::vector<uint64_t> fold;
    engines::LassoProblem problem;
    Csc A;

    Data(uint64_t m_, uint64_t n_, double density, uint64_t folds_, unsigned seed) : m(m_), n(n_), folds(folds_) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        dense.assign(m * n, 0.0);
        for (double& v : dense)
            if (u(rng) < 2.0 * density - 1.0) v = u(rng);
        for (uint64_t j = 0; j < n && j < m; ++j) dense[j + j * m] += 1.0;
        A = Csc::from_dense(m, n, dense);
        for (uint64_t i = 0; i < m; ++i) b.push_back(3.0 * u(rng));
        for (uint64_t i = 0; i < m; ++i) weights.push_back(u(rng) + 1.0);
        const double boxes[][2] = {{-kInf, kInf}, {-0.3, 0.4}, {0.0, kInf}, {-kInf, 2.0}};
        for (uint64_t j = 0; j < n; ++j) {
            lower.push_back(boxes[j % 4][0]);
            upper.push_back(boxes[j % 4][1]);
        }
        for (uint64_t i = 0; i < m; ++i) fold.push_back((i * 7 + i / 5) % folds);
        problem = {view(A), b.data(), lower.data(), upper.data()};
    }

    static SparseView view(const Csc& c) {
        return {c.m, c.n, c.values.data(), c.rowIndex.data(), c.colStart.data()};
    }
};

struct Fit {
    engines::LassoPath path;
    std::vector<std::vector<double>> x;
};

// The engine alone on fold f's rows (f = 0: all of them), one worker.
Fit fit_alone(const Data& d, const engines::LassoProblem& shape, uint64_t f, const std::vector<double>& lambda) {
    std::vector<double> dense, b, weights;
    double kept = 0.0, total = 0.0;
    uint64_t rows = 0;
    for (uint64_t i = 0; i < d.m; ++i) {
        total = total + d.weights[i];
        if (f > 0 && d.fold[i] == f - 1) continue;
        ++rows;
        b.push_back(d.b[i]);
        weights.push_back(d.weights[i]);
        kept = kept + d.weights[i];
    }
    for (uint64_t j = 0; j < d.n; ++j)
        for (uint64_t i = 0; i < d.m; ++i)
            if (f == 0 || d.fold[i] != f - 1) dense.push_back(d.dense[i + j * d.m]);
    const Csc A = Csc::from_dense(rows, d.n, dense);
    engines::LassoProblem p = shape;
    p.A = Data::view(A);
    p.b = b.data();
    p.weights = shape.weights ? weights.data() : nullptr;
    const double share = shape.weights ? kept / total : static_cast<double>(rows) / static_cast<double>(d.m);
    std::vector<double> scaled = lambda;
    for (double& l : scaled) l = l * share;
    engines::LassoEngine engine(p, engines::LassoSettings());
    const std::vector<double> x0(d.n, 0.0);
    Fit fit;
    fit.path = engine.path({scaled.data(), scaled.size(), 0, 1.0}, x0.data(),
                           [&](uint64_t, const double* x) { fit.x.emplace_back(x, x + d.n); });
    return fit;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// Column k of a fit holds the non-zeros of x (a -0 is a zero), in order.
bool holds_nonzeros_of(const engines::LassoFit& fit, uint64_t k, const std::vector<double>& x) {
    std::vector<uint64_t> index;
    std::vector<double> value;
    for (uint64_t j = 0; j < x.size(); ++j) {
        if (x[j] == 0.0) continue;
        index.push_back(j);
        value.push_back(x[j]);
    }
    const std::vector<uint64_t> gotIndex(fit.index.begin() + fit.start[k], fit.index.begin() + fit.start[k + 1]);
    const std::vector<double> gotValue(fit.value.begin() + fit.start[k], fit.value.begin() + fit.start[k + 1]);
    return gotIndex == index && same_bits(gotValue, value);
}

// Every field of every column but its seconds, and every solution.
void expect_same_fit(const engines::LassoFit& got, const Fit& want) {
    EXPECT_FALSE(got.unsolved);
    EXPECT_TRUE(same_bits(got.path.lambdaMax, want.path.lambdaMax));
    EXPECT_TRUE(same_bits(got.path.objective, want.path.objective));
    ASSERT_EQ(got.path.columns.size(), want.path.columns.size());
    for (uint64_t k = 0; k < want.path.columns.size(); ++k) {
        SCOPED_TRACE("column " + std::to_string(k));
        const engines::LassoColumn &g = got.path.columns[k], &w = want.path.columns[k];
        EXPECT_TRUE(same_bits(g.lambda, w.lambda) && same_bits(g.primal, w.primal) && same_bits(g.dual, w.dual) &&
                    same_bits(g.relgap, w.relgap) && same_bits(g.intercept, w.intercept));
        EXPECT_EQ(g.epochs, w.epochs);
        EXPECT_EQ(g.stop, w.stop);
        EXPECT_EQ(g.workers, 1u);
        EXPECT_TRUE(holds_nonzeros_of(got, k, want.x[k]));
    }
}

std::vector<double> sequence_of(const engines::LassoProblem& p, uint64_t count) {
    engines::LassoEngine engine(p, engines::LassoSettings());
    return engine.lambdas({nullptr, 0, count, 0.01});
}

class LassoFolds : public ::testing::Test {
protected:
    void SetUp() override { subhost::console_echo(false); }
    void TearDown() override { subhost::signal_from_check(0, subhost::Signal::Interrupt); }
};

// The plain Lasso, then an elastic net with an intercept and standardised
// columns, then row weights: four fits at once or one at a time, each the
// engine's alone on its rows.
TEST_F(LassoFolds, OneWorkerFitsSideBySideGiveTheBitsOfEachFitAlone) {
    const Data d(90, 25, 0.2, 5, 3);
    std::vector<engines::LassoProblem> kinds(3, d.problem);
    kinds[1].alpha = 0.6;
    kinds[1].intercept = true;
    kinds[1].standardize = true;
    kinds[2].weights = d.weights.data();
    kinds[2].intercept = true;
    for (size_t c = 0; c < kinds.size(); ++c) {
        SCOPED_TRACE("kind " + std::to_string(c));
        const std::vector<double> lambda = sequence_of(kinds[c], 8);
        std::vector<Fit> alone;
        for (uint64_t f = 0; f <= d.folds; ++f) alone.push_back(fit_alone(d, kinds[c], f, lambda));
        for (const engines::FitPlan plan : {engines::FitPlan{4, 1}, engines::FitPlan{1, 1}}) {
            SCOPED_TRACE(std::to_string(plan.concurrent) + " at once");
            const std::vector<double> x0(d.n, 0.0);
            const std::vector<engines::LassoFit> fits = engines::fit_folds(
                kinds[c], {d.fold.data(), d.folds}, lambda, x0.data(), engines::LassoSettings(), plan);
            ASSERT_EQ(fits.size(), d.folds + 1);
            for (uint64_t f = 0; f <= d.folds; ++f) {
                SCOPED_TRACE("fit " + std::to_string(f));
                expect_same_fit(fits[f], alone[f]);
            }
        }
    }
}

// concurrent*workers never exceeds the threads: one worker a fit for small
// fits, the threads spread where copies in flight limit how many run at
// once, and fits too large to share run one after another on every thread.
TEST_F(LassoFolds, PlanSharesTheThreads) {
    using engines::fold_tuning::kStoredInFlight;
    using engines::fold_tuning::kStoredPerFitWorker;
    struct Case {
        uint64_t stored, fits;
        unsigned threads, concurrent, workers;
    };
    const Case cases[] = {
        {240000, 11, 15, 11, 1},
        {240000, 3, 15, 3, 1},
        {240000, 11, 1, 1, 1},
        {240000, 11, 4, 4, 1},
        {0, 11, 8, 8, 1},
        {3 * kStoredPerFitWorker, 3, 15, 3, 3},
        {kStoredInFlight / 4, 11, 15, 4, 3},
        {kStoredInFlight / 2 + 1, 11, 15, 1, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.stored) + " stored, " + std::to_string(c.fits) + " fits, " +
                     std::to_string(c.threads) + " threads");
        const engines::FitPlan plan = engines::plan_fits(c.stored, c.fits, c.threads);
        EXPECT_EQ(plan.concurrent, c.concurrent);
        EXPECT_EQ(plan.workers, c.workers);
        EXPECT_LE(plan.concurrent * plan.workers, c.threads);
    }
}

// An interrupt pending from the calling thread's check k on: the host's
// exception leaves the call, not the fits' own, every thread is joined,
// and the next call runs whole. A noted signal at every check changes no
// bit.
TEST_F(LassoFolds, InterruptEndsEveryFitWithTheThreadsJoined) {
    const Data d(4000, 800, 0.02, 10, 5);
    const std::vector<double> lambda = sequence_of(d.problem, 30);
    const std::vector<double> x0(d.n, 0.0);
    const engines::LassoFolds folds{d.fold.data(), d.folds};
    const engines::FitPlan plan{4, 1};
    const std::vector<engines::LassoFit> whole =
        engines::fit_folds(d.problem, folds, lambda, x0.data(), engines::LassoSettings(), plan);
    const size_t threads = threads_of_process();
    for (uint64_t check : {1u, 3u}) {
        SCOPED_TRACE("interrupt from check " + std::to_string(check));
        subhost::signal_from_check(check, subhost::Signal::Interrupt);
        EXPECT_THROW(engines::fit_folds(d.problem, folds, lambda, x0.data(), engines::LassoSettings(), plan),
                     subhost::HostInterrupt);
        EXPECT_EQ(subhost::signal_counts().checks, check);
        EXPECT_EQ(subhost::signal_counts().interrupts, 1u);
        EXPECT_EQ(threads_once_settled(threads), threads) << "every thread joined";
    }
    subhost::signal_from_check(1, subhost::Signal::Noted);
    const std::vector<engines::LassoFit> noted =
        engines::fit_folds(d.problem, folds, lambda, x0.data(), engines::LassoSettings(), plan);
    EXPECT_GT(subhost::signal_counts().noted, 0u);
    ASSERT_EQ(noted.size(), whole.size());
    for (size_t f = 0; f < whole.size(); ++f) {
        ASSERT_EQ(noted[f].path.columns.size(), lambda.size());
        EXPECT_TRUE(same_bits(noted[f].value, whole[f].value));
        for (size_t k = 0; k < lambda.size(); ++k)
            EXPECT_TRUE(same_bits(noted[f].path.columns[k].primal, whole[f].path.columns[k].primal));
    }
}

}  // namespace
