// The dense QP engine called directly: the cheap checks of Q and where they
// point, one worker's first sweeps bit for bit against a plain sequential
// coordinate descent written here, the same bits for every worker count,
// optima in closed form, the coupled families that sweeps alone do not
// finish, rays of unbounded descent, a stop blind to the scale of x, and
// negative curvature.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "qp.h"

namespace {

using engines::WorkerTeam;
using engines::qp::MatrixFault;
using engines::qp::Problem;
using engines::qp::Reason;
using engines::qp::Result;
using engines::qp::Settings;
using Kind = MatrixFault::Kind;

constexpr double kInf = std::numeric_limits<double>::infinity();

struct Dense {
    uint64_t p;
    std::vector<double> Q, c;
    double& at(uint64_t i, uint64_t j) { return Q[i + j * p]; }
};

// F'F for an m x p F (column-major), c left 0.
Dense cross_products(const std::vector<double>& F, uint64_t m, uint64_t p) {
    Dense d{p, std::vector<double>(p * p), std::vector<double>(p)};
    for (uint64_t j = 0; j < p; ++j)
        for (uint64_t i = 0; i <= j; ++i) {
            double s = 0.0;
            for (uint64_t k = 0; k < m; ++k) s += F[k + i * m] * F[k + j * m];
            d.at(i, j) = d.at(j, i) = s;
        }
    return d;
}

// Q = G'G/m + shift*I for a Gaussian m x p G, c Gaussian.
Dense gram(uint64_t p, uint64_t m, double shift, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> normal;
    std::vector<double> G(m * p);
    for (double& v : G) v = normal(rng);
    Dense d = cross_products(G, m, p);
    for (uint64_t j = 0; j < p; ++j)
        for (uint64_t i = 0; i < p; ++i) d.at(i, j) = d.at(i, j) / double(m) + (i == j ? shift : 0.0);
    for (double& v : d.c) v = normal(rng);
    return d;
}

// A factor model: k Gaussian factors and a tiny idiosyncratic diagonal, so
// that the columns are strongly coupled and Q ill-conditioned.
Dense factor_model(uint64_t p, uint64_t k, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> normal;
    std::uniform_real_distribution<double> uniform(1.0, 2.0);
    std::vector<double> B(p * k);
    for (double& v : B) v = normal(rng);
    // Q = B*B' is F'F for F = B', k x p.
    std::vector<double> F(k * p);
    for (uint64_t i = 0; i < p; ++i)
        for (uint64_t f = 0; f < k; ++f) F[f + i * k] = B[i + f * p];
    Dense d = cross_products(F, k, p);
    for (uint64_t j = 0; j < p; ++j) d.at(j, j) += uniform(rng) * 1e-3;
    for (double& v : d.c) v = normal(rng);
    return d;
}

Problem problem_of(const Dense& d, double lambda, const std::vector<double>* lower, const std::vector<double>* upper) {
    return Problem{d.p, d.Q.data(), d.c.data(), lambda, lower ? lower->data() : nullptr,
                   upper ? upper->data() : nullptr, 0.0};
}

Result solve(unsigned workers, const Problem& pr, Settings s, std::vector<double>& x) {
    WorkerTeam team(workers);
    return engines::qp::solve(team, pr, s, x.data());
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// --- the checks of Q

MatrixFault check(const Dense& d, unsigned workers) {
    WorkerTeam team(workers);
    return engines::qp::check_matrix(team, d.p, d.Q.data());
}

// p = 150: three tiles a side, the last one short, so faults sit in tiles of
// every kind and the tile pairs are split among members.
TEST(QpCheck, FindsTheFirstFaultOfTheFirstKind) {
    struct Case {
        const char* what;
        void (*spoil)(Dense&);
        Kind kind;
        uint64_t row, col;
    };
    const Case cases[] = {
        {"clean", [](Dense&) {}, Kind::None, 0, 0},
        {"asymmetric pair across tiles", [](Dense& d) { d.at(140, 3) += 1e-12; }, Kind::Asymmetric, 3, 140},
        {"asymmetric pair in a diagonal tile", [](Dense& d) { d.at(70, 71) = 5.0; }, Kind::Asymmetric, 70, 71},
        {"NaN below the diagonal", [](Dense& d) { d.at(149, 60) = NAN; }, Kind::NotFinite, 149, 60},
        {"Inf on the diagonal", [](Dense& d) { d.at(100, 100) = kInf; }, Kind::NotFinite, 100, 100},
        {"the earliest of two NaNs", [](Dense& d) { d.at(120, 130) = d.at(130, 120) = NAN; d.at(5, 9) = NAN; },
         Kind::NotFinite, 5, 9},
        {"NaN beats asymmetry", [](Dense& d) { d.at(0, 1) = 7.0; d.at(148, 147) = NAN; }, Kind::NotFinite, 148, 147},
        {"zero diagonal", [](Dense& d) { d.at(77, 77) = 0.0; }, Kind::NonPositiveDiagonal, 77, 77},
        {"negative diagonal after a zero one", [](Dense& d) { d.at(3, 3) = -1.0; d.at(90, 90) = 0.0; },
         Kind::NonPositiveDiagonal, 3, 3},
        {"asymmetry beats the diagonal", [](Dense& d) { d.at(3, 3) = -1.0; d.at(2, 50) = 9.0; }, Kind::Asymmetric, 2, 50},
    };
    for (const Case& c : cases) {
        Dense d = gram(150, 20, 0.1, 5);
        c.spoil(d);
        for (unsigned workers : {1u, 3u, 8u}) {
            const MatrixFault f = check(d, workers);
            EXPECT_EQ(f.kind, c.kind) << c.what << ", " << workers << " workers";
            if (c.kind == Kind::None) continue;
            EXPECT_EQ(f.row, c.row) << c.what;
            EXPECT_EQ(f.col, c.col) << c.what;
        }
    }
}

TEST(QpCheck, ExactSymmetryMeansEqualValues) {
    Dense d{1, {1.0}, {0.0}};
    EXPECT_EQ(check(d, 1).kind, Kind::None);
    Dense z{2, {1.0, 0.0, -0.0, 1.0}, {0.0, 0.0}};  // 0 and -0 are equal
    EXPECT_EQ(check(z, 2).kind, Kind::None);
}

// --- one worker against a plain sequential coordinate descent

// The method written out plainly: scan every coordinate for its step and
// take the working set (those a step moves and those free inside the box),
// then visit the set in order, each step from the current g, and after each
// move g += Q(:, j)*dx, all rows. No blocks, no workers.
struct Reference {
    const Dense& d;
    double lambda;
    const std::vector<double>& lower;
    const std::vector<double>& upper;

    double target(const std::vector<double>& x, const std::vector<double>& g, uint64_t j) const {
        const double q = d.Q[j + j * d.p];
        double t = x[j] - g[j] / q;
        if (lambda > 0) t = t > lambda / q ? t - lambda / q : (t < -lambda / q ? t + lambda / q : 0.0);
        if (t > upper[j]) t = upper[j];
        if (t < lower[j]) t = lower[j];
        return t;
    }

    void run(std::vector<double>& x, uint64_t sweeps, std::vector<double>& objective) const {
        const uint64_t p = d.p;
        std::vector<double> g(p);
        for (uint64_t j = 0; j < p; ++j) g[j] = -d.c[j];
        for (uint64_t j = 0; j < p; ++j)
            if (x[j] != 0.0)
                for (uint64_t i = 0; i < p; ++i) g[i] = g[i] + d.Q[i + j * p] * x[j];
        for (uint64_t sweep = 0;; ++sweep) {
            std::vector<uint64_t> set;
            double xg = 0.0, l1 = 0.0;
            for (uint64_t j = 0; j < p; ++j) {
                const bool free = x[j] < upper[j] && x[j] > lower[j] && (lambda == 0.0 || x[j] != 0.0);
                if (target(x, g, j) != x[j] || free) set.push_back(j);
                xg = xg + x[j] * (g[j] - d.c[j]);
                l1 = l1 + std::fabs(x[j]);
            }
            objective.push_back(0.5 * xg + lambda * l1);
            if (sweep == sweeps) return;
            for (uint64_t j : set) {
                const double t = target(x, g, j);
                const double dx = t - x[j];
                if (dx == 0.0) continue;
                x[j] = t;
                for (uint64_t i = 0; i < p; ++i) g[i] = g[i] + d.Q[i + j * p] * dx;
            }
        }
    }
};

// p = 700 with every coordinate free: the working set stays larger than
// the engine's gathered one, so every sweep goes block by block; the first
// four sweeps come before any Newton phase.
TEST(QpEngine, OneWorkerIsThePlainSequentialMethodBitForBit) {
    const Dense d = gram(700, 900, 0.05, 11);
    struct Case {
        double lambda, lo, up;
        double start;
    };
    for (const Case& c : {Case{0.0, -kInf, kInf, 0.0}, Case{0.0, -kInf, kInf, 0.3}, Case{0.02, -5.0, 5.0, 0.5}}) {
        const std::vector<double> lower(d.p, c.lo), upper(d.p, c.up);
        std::vector<double> want(d.p, c.start), wantObjective;
        Reference{d, c.lambda, lower, upper}.run(want, 4, wantObjective);
        std::vector<double> x(d.p, c.start);
        Settings s;
        s.tol = 0.0;
        s.maxEpochs = 4;
        const Result r = solve(1, problem_of(d, c.lambda, &lower, &upper), s, x);
        EXPECT_EQ(r.reason, Reason::MaxEpochs);
        EXPECT_EQ(r.epochs, 4u);
        EXPECT_TRUE(same_bits(x, want)) << "lambda " << c.lambda;
        EXPECT_TRUE(same_bits(r.objective, wantObjective)) << "lambda " << c.lambda;
    }
}

// Every path (blocks, the gathered set, Newton steps) gives the same bits
// with 1, 2, 5 and 8 workers, to the end of a solve.
TEST(QpEngine, EveryWorkerCountGivesTheSameBits) {
    const Dense d = gram(900, 300, 0.01, 13);
    const std::vector<double> lower(d.p, -1.0), upper(d.p, 1.0), zero(d.p, 0.0);
    double cmax = 0.0;
    for (double v : d.c) cmax = std::max(cmax, std::fabs(v));
    for (double lambda : {0.0, 0.1 * cmax}) {
        for (const std::vector<double>* up : {&upper, static_cast<const std::vector<double>*>(nullptr)}) {
            const Problem pr = problem_of(d, lambda, up ? &lower : &zero, up);
            std::vector<double> one(d.p, 0.0);
            const Result first = solve(1, pr, Settings{}, one);
            EXPECT_EQ(first.reason, Reason::Tol);
            for (unsigned workers : {2u, 5u, 8u}) {
                std::vector<double> x(d.p, 0.0);
                const Result r = solve(workers, pr, Settings{}, x);
                EXPECT_TRUE(same_bits(x, one)) << workers << " workers, lambda " << lambda;
                EXPECT_TRUE(same_bits(r.objective, first.objective)) << workers << " workers";
                EXPECT_EQ(std::memcmp(&r.residual, &first.residual, sizeof(double)), 0);
            }
        }
    }
}

// The residual reported is the one of the x returned: recomputed here from
// g = Qx - c summed afresh, each step weighted by sqrt(Q_jj), relative to
// the one at z, the box point nearest 0.
double residual_of(const Dense& d, const std::vector<double>& x, double lambda, const std::vector<double>& lower,
                   const std::vector<double>& upper) {
    auto largest_step = [&](const std::vector<double>& at) {
        double worst = 0.0;
        for (uint64_t j = 0; j < d.p; ++j) {
            double g = -d.c[j];
            for (uint64_t i = 0; i < d.p; ++i) g += d.Q[i + j * d.p] * at[i];
            const double q = d.Q[j + j * d.p];
            const double z = at[j] - g / q;
            const double t = std::min(upper[j], std::max(lower[j], std::copysign(std::max(std::fabs(z) - lambda / q, 0.0), z)));
            worst = std::max(worst, std::sqrt(q) * std::fabs(at[j] - t));
        }
        return worst;
    };
    std::vector<double> z(d.p);
    for (uint64_t j = 0; j < d.p; ++j) z[j] = std::min(upper[j], std::max(lower[j], 0.0));
    const double atZ = largest_step(z);
    return largest_step(x) / (atZ > 0 ? atZ : 1.0);
}

// Q(i, j) = rho^|i - j| (well-conditioned: (1 + rho)^2 / (1 - rho)^2 at most;
// cheap to build), c Gaussian.
Dense geometric(uint64_t p, double rho, unsigned seed) {
    Dense d{p, std::vector<double>(p * p), std::vector<double>(p)};
    for (uint64_t j = 0; j < p; ++j)
        for (uint64_t i = 0; i < p; ++i) d.at(i, j) = std::pow(rho, std::fabs(double(i) - double(j)));
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> normal;
    for (double& v : d.c) v = normal(rng);
    return d;
}

// The geometric Q, rho = 0.5, on [0, inf): the sweeps settle on about 600 of the
// 2000 coordinates at a steady pace, and the rest of them runs on S's own
// entries of Q, gathered, as one epoch (on Q itself each sweep is an epoch,
// and this takes a dozen). The answer meets the tolerance by the residual
// recomputed here, with the same bits at every worker count.
TEST(QpEngine, ASettledLargeWorkingSetIsSweptOnItsOwnEntries) {
    const Dense d = geometric(2000, 0.5, 5);
    const std::vector<double> zero(d.p, 0.0), inf(d.p, kInf);
    const Problem pr = problem_of(d, 0.0, &zero, nullptr);
    std::vector<double> one(d.p, 0.0);
    const Result first = solve(1, pr, Settings{}, one);
    EXPECT_EQ(first.reason, Reason::Tol);
    EXPECT_LT(first.epochs, 8u);
    EXPECT_LE(residual_of(d, one, 0.0, zero, inf), 1e-8);
    for (unsigned workers : {3u, 8u}) {
        std::vector<double> x(d.p, 0.0);
        const Result r = solve(workers, pr, Settings{}, x);
        EXPECT_TRUE(same_bits(x, one)) << workers << " workers";
        EXPECT_TRUE(same_bits(r.objective, first.objective)) << workers << " workers";
    }
}

// A well-conditioned Q on a box that cuts through the answer, with an L1
// term: past the fourth sweep every sweep is carried on along its move, up
// to the first bound or 0 at most. The objective never rises, x stays in
// the box, and the residual reported, from the g kept through those moves,
// is the one of g summed afresh.
TEST(QpEngine, SweepsCarriedOnAlongTheirMovesStayOnTheirPieces) {
    const Dense d = geometric(1200, 0.7, 19);
    double cmax = 0.0;
    for (double v : d.c) cmax = std::max(cmax, std::fabs(v));
    const std::vector<double> lower(d.p, -2.0), upper(d.p, 2.0);
    for (double lambda : {0.0, 0.05 * cmax}) {
        std::vector<double> x(d.p, 0.0);
        const Result r = solve(1, problem_of(d, lambda, &lower, &upper), Settings{}, x);
        EXPECT_EQ(r.reason, Reason::Tol) << "lambda " << lambda;
        EXPECT_GT(r.epochs, 5u) << "lambda " << lambda;
        for (size_t k = 1; k < r.objective.size(); ++k)
            EXPECT_LE(r.objective[k], r.objective[k - 1]) << "epoch " << k << ", lambda " << lambda;
        for (double v : x) EXPECT_TRUE(v >= -2.0 && v <= 2.0) << v;
        EXPECT_NEAR(residual_of(d, x, lambda, lower, upper), r.residual, 1e-3 * r.residual + 1e-14);
    }
}

// The factor model on every kind of box, at eight workers: with lambda = 0
// on [0, inf) the answer lies far out (x ~ 1/1e-3) and sweeps alone crawl;
// the Newton phase gets there in a few epochs, to the one worker's bits.
TEST(QpEngine, CoupledFactorModelConvergesInFewEpochs) {
    const Dense d = factor_model(600, 8, 17);
    double cmax = 0.0;
    for (double v : d.c) cmax = std::max(cmax, std::fabs(v));
    const std::vector<double> minusOne(d.p, -1.0), one(d.p, 1.0), zero(d.p, 0.0), inf(d.p, kInf);
    struct Case {
        const std::vector<double>* lower;
        const std::vector<double>* upper;
        double lambda;
    };
    for (const Case& c : {Case{&minusOne, &one, 0.0}, Case{&zero, &inf, 0.0}, Case{&minusOne, &one, 0.1 * cmax},
                          Case{&zero, &inf, 0.1 * cmax}}) {
        std::vector<double> x8(d.p, 0.0), x1(d.p, 0.0);
        const Problem pr = problem_of(d, c.lambda, c.lower, c.upper);
        const Result r8 = solve(8, pr, Settings{}, x8);
        const Result r1 = solve(1, pr, Settings{}, x1);
        const std::string where = "lambda " + std::to_string(c.lambda) + ", upper " + std::to_string((*c.upper)[0]);
        EXPECT_EQ(r8.reason, Reason::Tol) << where;
        EXPECT_LE(r8.epochs, 60u) << where;
        EXPECT_TRUE(same_bits(x8, x1)) << where;
        EXPECT_LE(residual_of(d, x8, c.lambda, *c.lower, *c.upper), 1e-8) << where;
        for (size_t k = 1; k < r8.objective.size(); ++k)
            EXPECT_LE(r8.objective[k], r8.objective[k - 1] + 1e-9 * std::fabs(r8.objective[k - 1])) << where;
    }
}

// Along d with Qd = 0 and c'd > lambda*||d||_1 that no bound stops, the
// objective falls without bound: the solve says so, and the same Q with a
// bound across d, or with c'd within lambda*||d||_1, converges. (Q = [1 1; 1
// 1], c = [1; -1], lambda = 0.5 once stopped on the residual at x = [9999.5,
// -10000].) The last case is a rank-300 Q of order 700, whose Newton phase
// meets 400 dependent columns.
TEST(QpEngine, RaysOfUnboundedDescentAreFound) {
    const Dense rank300 = [] {
        Dense d = gram(700, 300, 0.0, 29);
        return d;
    }();
    const Dense ones{2, {1.0, 1.0, 1.0, 1.0}, {1.0, -1.0}};
    const Dense difference{2, {1.0, -1.0, -1.0, 1.0}, {1.0, 1.0}};
    const Dense balanced{2, {1.0, -1.0, -1.0, 1.0}, {1.0, -1.0}};
    const std::vector<double> ten(2, 10.0), minusTen(2, -10.0), zero2(2, 0.0);
    struct Case {
        const char* what;
        const Dense* d;
        double lambda;
        const std::vector<double>* lower;
        const std::vector<double>* upper;
        Reason reason;
    };
    const Case cases[] = {
        {"x1 + x2 flat, c'd = 2 > lambda*2", &ones, 0.5, nullptr, nullptr, Reason::Unbounded},
        {"the same in a box", &ones, 0.5, &minusTen, &ten, Reason::Tol},
        {"the same with lambda = 1: c'd = lambda*||d||_1", &ones, 1.0, nullptr, nullptr, Reason::Tol},
        {"x1 - x2 flat, x >= 0 leaves d = (1, 1) open", &difference, 0.0, &zero2, nullptr, Reason::Unbounded},
        {"x1 - x2 flat, c'd = 0", &balanced, 0.0, &zero2, nullptr, Reason::Tol},
        {"rank 300 of 700, no bounds", &rank300, 0.0, nullptr, nullptr, Reason::Unbounded},
    };
    for (const Case& c : cases) {
        for (unsigned workers : {1u, 4u}) {
            std::vector<double> x(c.d->p, 0.0);
            Settings s;
            s.maxEpochs = 100000;
            const Result r = solve(workers, problem_of(*c.d, c.lambda, c.lower, c.upper), s, x);
            EXPECT_EQ(r.reason, c.reason) << c.what << ", " << workers << " workers";
            EXPECT_TRUE(std::isfinite(r.objective.back())) << c.what;
            EXPECT_LT(r.epochs, 100u) << c.what;
        }
    }
}

// Scaling x by s (Q/s^2, c/s, lambda/s, the bounds by s) with s a power of 2
// scales every step exactly: the solve takes the same epochs to the same
// residual, and x comes out s times the bits. So the size of x has no part in
// the stop; it had, when the residual was divided by max(1, ||x||_inf).
TEST(QpEngine, TheStopIsBlindToTheScaleOfX) {
    const Dense d = factor_model(150, 5, 31);
    std::vector<double> lower(d.p), upper(d.p);
    for (uint64_t j = 0; j < d.p; ++j) {
        lower[j] = j % 3 == 0 ? -kInf : -1.0;
        upper[j] = j % 4 == 1 ? kInf : 2.0;
    }
    const double lambda = 0.05;
    std::vector<double> x1(d.p, 0.0);
    const Result r1 = solve(2, problem_of(d, lambda, &lower, &upper), Settings{}, x1);
    ASSERT_EQ(r1.reason, Reason::Tol);
    for (double s : {std::ldexp(1.0, 20), std::ldexp(1.0, -20)}) {
        Dense scaled = d;
        for (double& v : scaled.Q) v = v / (s * s);
        for (double& v : scaled.c) v = v / s;
        std::vector<double> lo = lower, up = upper, x(d.p, 0.0);
        for (double& v : lo) v = v * s;
        for (double& v : up) v = v * s;
        const Result r = solve(2, problem_of(scaled, lambda / s, &lo, &up), Settings{}, x);
        EXPECT_EQ(r.epochs, r1.epochs) << "s = " << s;
        EXPECT_EQ(r.residual, r1.residual) << "s = " << s;
        EXPECT_TRUE(same_bits(r.objective, r1.objective)) << "s = " << s;
        for (double& v : x) v = v / s;
        EXPECT_TRUE(same_bits(x, x1)) << "s = " << s;
    }
}

// The team a small problem starts is one worker; a large one gets what it
// asks for.
TEST(QpEngine, WorkersAreChosenByTheSize) {
    EXPECT_EQ(engines::qp::useful_workers(100, 8), 1u);
    EXPECT_EQ(engines::qp::useful_workers(512, 8), 1u);
    EXPECT_EQ(engines::qp::useful_workers(1024, 8), 4u);
    EXPECT_EQ(engines::qp::useful_workers(3000, 8), 8u);
    EXPECT_EQ(engines::qp::useful_workers(3000, 1), 1u);
}

// A diagonal Q separates: one sweep lands every coordinate on
// clamp(soft(c_j/Q_jj, lambda/Q_jj)), and the next scan finds residual 0.
TEST(QpEngine, DiagonalQIsSolvedInOneSweep) {
    Dense d{4, std::vector<double>(16, 0.0), {3.0, -1.0, 0.5, 0.25}};
    const double diag[] = {2.0, 4.0, 1.0, 8.0};
    for (uint64_t j = 0; j < 4; ++j) d.at(j, j) = diag[j];
    const std::vector<double> lower = {-kInf, -kInf, 1.0, -kInf}, upper = {1.0, kInf, 2.0, kInf};
    Problem pr = problem_of(d, 0.5, &lower, &upper);
    pr.objConst = 2.0;
    std::vector<double> x = {7.0, 7.0, 7.0, 7.0};
    const Result r = solve(2, pr, Settings{}, x);
    EXPECT_EQ(x, (std::vector<double>{1.0, -0.125, 1.0, 0.0}));
    EXPECT_EQ(r.reason, Reason::Tol);
    EXPECT_EQ(r.epochs, 1u);
    EXPECT_EQ(r.residual, 0.0);
    // 0.5*x'Qx - c'x + 0.5*|x|_1 + 2 at the solution.
    EXPECT_DOUBLE_EQ(r.objective.back(), (1.0 + 0.03125 + 0.5) - (3.0 + 0.125 + 0.5) + 0.5 * 2.125 + 2.0);
}

TEST(QpEngine, StartsInsideTheBoxAndStopsAtOnceWhenThereAlready) {
    Dense d{2, {2.0, 0.0, 0.0, 2.0}, {10.0, -10.0}};
    const std::vector<double> lower = {-1.0, -1.0}, upper = {1.0, 1.0};
    std::vector<double> x = {5.0, -5.0};
    const Result r = solve(1, problem_of(d, 0.0, &lower, &upper), Settings{}, x);
    EXPECT_EQ(x, (std::vector<double>{1.0, -1.0}));
    EXPECT_EQ(r.epochs, 0u);
    EXPECT_EQ(r.reason, Reason::Tol);
    EXPECT_EQ(r.objective.size(), 1u);
}

// --- Q not positive semidefinite

TEST(QpEngine, NegativeCurvatureIsReportedNotRunToNaN) {
    // Two coordinates (the gathered set), and p = 700 with a negative
    // eigenvalue along a direction spread over all blocks.
    Dense two{2, {1.0, 2.0, 2.0, 1.0}, {1.0, 1.0}};
    Dense wide = gram(700, 900, 0.0, 19);
    std::vector<double> v(wide.p);
    for (uint64_t j = 0; j < wide.p; ++j) v[j] = (j % 2 ? 1.0 : -1.0) / std::sqrt(double(wide.p));
    for (uint64_t j = 0; j < wide.p; ++j)
        for (uint64_t i = 0; i < wide.p; ++i) wide.at(i, j) -= 8.0 * v[i] * v[j];
    for (const Dense* d : {&two, &wide}) {
        std::vector<double> x(d->p, 0.0);
        Settings s;
        s.maxEpochs = 100000;
        const Result r = solve(3, problem_of(*d, 0.0, nullptr, nullptr), s, x);
        EXPECT_EQ(r.reason, Reason::Indefinite) << "p = " << d->p;
        EXPECT_LT(r.curvature, 0.0);
        EXPECT_TRUE(std::isfinite(r.objective.back()));
    }
}

// A singular positive semidefinite Q (rank 5 of 40, the diagonal kept above
// 0) is no negative curvature, whatever the rounding.
TEST(QpEngine, SingularSemidefiniteQIsNotIndefinite) {
    const Dense d = gram(40, 5, 0.0, 23);
    const std::vector<double> lower(d.p, -1.0), upper(d.p, 1.0);
    for (double lambda : {0.0, 0.3}) {
        std::vector<double> x(d.p, 0.0);
        Settings s;
        s.maxEpochs = 100000;
        const Result r = solve(2, problem_of(d, lambda, &lower, &upper), s, x);
        EXPECT_EQ(r.reason, Reason::Tol) << "lambda " << lambda;
        EXPECT_LE(residual_of(d, x, lambda, lower, upper), 1e-8);
    }
}

TEST(QpEngine, NaNInTheDataEndsTheSolveAsNotFinite) {
    Dense d{2, {2.0, 0.5, 0.5, 2.0}, {1.0, NAN}};
    std::vector<double> x(2, 0.0);
    const Result r = solve(1, problem_of(d, 0.0, nullptr, nullptr), Settings{}, x);
    EXPECT_EQ(r.reason, Reason::NotFinite);
}

}  // namespace
