#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "certify.h"
#include "reference.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct Bounds {
    const char* name;
    double lower, upper;
};

// Every kind of box a coordinate can have: none, around 0, one side open,
// 0 outside it on either side, a single point.
const Bounds kPatterns[] = {
    {"none", -kInf, kInf},         {"around 0", -0.3, 0.4},     {"non-negative", 0.0, kInf},
    {"at most 0.2", -kInf, 0.2},   {"above 0", 0.5, 2.0},       {"below 0", -2.0, -0.5},
    {"a point", 0.7, 0.7},         {"above 0, open", 0.5, kInf}, {"below 0, open", -kInf, -0.5},
};

// A with orthogonal columns: column j holds (p_j, q_j) in rows 2j and 2j+1.
// The problem separates, and coordinate j's optimum is its own 1-D answer:
// the soft-thresholded least-squares value, clamped into the box.
struct Orthogonal {
    Csc A, At;
    std::vector<double> b, p, q;

    explicit Orthogonal(uint64_t n, unsigned seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> coef(0.5, 2.0), rhs(-3.0, 3.0);
        std::vector<double> dense(2 * n * n, 0.0);
        for (uint64_t j = 0; j < n; ++j) {
            p.push_back(coef(rng));
            q.push_back(-coef(rng));
            dense[2 * j + j * 2 * n] = p[j];
            dense[2 * j + 1 + j * 2 * n] = q[j];
        }
        for (uint64_t i = 0; i < 2 * n; ++i) b.push_back(rhs(rng));
        A = Csc::from_dense(2 * n, n, dense);
        At = A.transpose();
    }

    double optimum(uint64_t j, double lambda, Bounds box) const {
        const double norm2 = p[j] * p[j] + q[j] * q[j];
        const double ls = (p[j] * b[2 * j] + q[j] * b[2 * j + 1]) / norm2;
        const double soft = std::copysign(std::max(std::fabs(ls) - lambda / norm2, 0.0), ls);
        return std::clamp(soft, box.lower, box.upper);
    }

    double primal(const std::vector<double>& x, double lambda) const {
        double f = 0.0;
        for (uint64_t j = 0; j < x.size(); ++j) {
            const double r0 = b[2 * j] - p[j] * x[j], r1 = b[2 * j + 1] - q[j] * x[j];
            f += 0.5 * (r0 * r0 + r1 * r1) + lambda * std::fabs(x[j]);
        }
        return f;
    }
};

SparseView view(const Csc& c) { return SparseView{c.m, c.n, c.values.data(), c.rowIndex.data(), c.colStart.data()}; }

struct Gap {
    certify::LassoGap gap;
    std::vector<double> r, g;
};

Gap gap_at(const Orthogonal& o, const std::vector<double>& x, double lambda, Bounds box, uint64_t nThread = 2) {
    const uint64_t n = x.size();
    const std::vector<double> lower(n, box.lower), upper(n, box.upper);
    Gap out{{}, std::vector<double>(2 * n), std::vector<double>(n)};
    out.gap = certify::lasso_gap(nThread, view(o.A), view(o.At), o.b.data(), x.data(), lambda,
                                 certify::Box{lower.data(), upper.data()}, out.r.data(), out.g.data());
    return out;
}

class LassoGapOverBoxes : public ::testing::TestWithParam<Bounds> {};

// At the optimum the dual point built from the residual closes the gap, for
// every box, with lambda > 0 and, where the box is finite, with lambda = 0.
TEST_P(LassoGapOverBoxes, ClosesAtTheOptimum) {
    const Bounds box = GetParam();
    const Orthogonal o(40, 7);
    std::vector<double> lambdas{0.5, 3.0};
    if (std::isfinite(box.lower) && std::isfinite(box.upper)) lambdas.push_back(0.0);
    for (double lambda : lambdas) {
        std::vector<double> x(40);
        for (uint64_t j = 0; j < 40; ++j) x[j] = o.optimum(j, lambda, box);
        const Gap at = gap_at(o, x, lambda, box);
        const double best = o.primal(x, lambda);
        EXPECT_NEAR(at.gap.primal, best, 1e-12 * best) << "lambda " << lambda;
        EXPECT_NEAR(at.gap.dual, best, 1e-12 * best) << "lambda " << lambda;
    }
}

// Anywhere in the box: D <= P(x*) <= P(x), so the gap bounds the distance
// to the optimum's value.
TEST_P(LassoGapOverBoxes, BoundsTheOptimumFromBothSides) {
    const Bounds box = GetParam();
    const Orthogonal o(30, 11);
    std::mt19937 rng(5);
    for (double lambda : {0.0, 0.2, 2.0}) {
        std::vector<double> best(30);
        for (uint64_t j = 0; j < 30; ++j) best[j] = o.optimum(j, lambda, box);
        const double optimum = o.primal(best, lambda);
        const double lo = std::max(box.lower, -4.0), up = std::min(box.upper, 4.0);
        std::uniform_real_distribution<double> inside(lo, up);
        for (int trial = 0; trial < 50; ++trial) {
            std::vector<double> x(30);
            for (uint64_t j = 0; j < 30; ++j) x[j] = trial == 0 ? best[j] + 0.5 * (inside(rng) - best[j]) : inside(rng);
            const Gap at = gap_at(o, x, lambda, box);
            EXPECT_LE(at.gap.dual, optimum + 1e-12 * optimum) << "lambda " << lambda << ", trial " << trial;
            EXPECT_GE(at.gap.primal, optimum - 1e-12 * optimum) << "lambda " << lambda << ", trial " << trial;
            EXPECT_GE(at.gap.scale, 0.0);
            EXPECT_LE(at.gap.scale, 1.0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryBox, LassoGapOverBoxes, ::testing::ValuesIn(kPatterns),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });

// By hand: A the 2x2 identity, b = (3, -1), x = 0, lambda = 1, so r = g = b.
// Without bounds the scale must bring g_1 = 3 down to lambda: s = 1/3.
TEST(LassoGap, ScalesTheResidualOntoTheDualDomain) {
    const Csc A = Csc::from_dense(2, 2, {1, 0, 0, 1});
    const Csc At = A.transpose();
    const std::vector<double> b{3, -1}, x{0, 0};
    std::vector<double> r(2), g(2);
    const certify::LassoGap open =
        certify::lasso_gap(1, view(A), view(At), b.data(), x.data(), 1.0, certify::Box{nullptr, nullptr}, r.data(), g.data());
    EXPECT_EQ(r, b);
    EXPECT_EQ(g, b);
    EXPECT_EQ(open.primal, 5.0);
    EXPECT_DOUBLE_EQ(open.scale, 1.0 / 3.0);
    // theta = s*b: -0.5*s^2*10 + s*10, every |s*g_j| <= 1 so the conjugates are 0.
    EXPECT_DOUBLE_EQ(open.dual, -5.0 / 9.0 + 10.0 / 3.0);

    // Bounded above by 1: the first coordinate no longer limits the scale,
    // and its conjugate is (g_1 - lambda)*u_1 = 2 at s = 1.
    const std::vector<double> upper{1, 1};
    const certify::LassoGap capped =
        certify::lasso_gap(1, view(A), view(At), b.data(), x.data(), 1.0, certify::Box{nullptr, upper.data()}, r.data(), g.data());
    EXPECT_EQ(capped.scale, 1.0);
    EXPECT_EQ(capped.dual, -5.0 + 10.0 - 2.0);
}

TEST(LassoGap, OutsideTheBoxThePrimalIsInfinite) {
    const Orthogonal o(4, 3);
    const Gap at = gap_at(o, {0.1, 0.2, 5.0, 0.0}, 0.5, Bounds{"", -1.0, 1.0});
    EXPECT_EQ(at.gap.primal, kInf);
}

// Residual and gradient are per index, whatever the blocks; the sums may
// round differently with another count, by no more than a rounding.
TEST(LassoGap, ThreadCountChangesOnlyTheRoundingOfSums) {
    const Orthogonal o(101, 9);
    std::vector<double> x(101, 0.25);
    const Bounds box{"", -1.0, 1.0};
    const Gap one = gap_at(o, x, 0.3, box, 1);
    for (uint64_t nThread : {2, 3, 7, 500}) {
        const Gap many = gap_at(o, x, 0.3, box, nThread);
        EXPECT_EQ(many.r, one.r);
        EXPECT_EQ(many.g, one.g);
        EXPECT_NEAR(many.gap.primal, one.gap.primal, 1e-13 * one.gap.primal);
        EXPECT_NEAR(many.gap.dual, one.gap.dual, 1e-13 * std::fabs(one.gap.dual));
    }
}

// A diagonal Q separates too: x*_j = clamp(soft(c_j/Q_jj, lambda/Q_jj), l_j, u_j).
TEST(QpResidual, VanishesAtTheOptimumAndMeasuresTheStepElsewhere) {
    const uint64_t p = 3;
    const std::vector<double> Q{2, 0, 0, 0, 4, 0, 0, 0, 1}, c{3, -1, 0.5};
    const std::vector<double> lower{-kInf, -kInf, 1}, upper{1, kInf, 2};
    const double lambda = 0.5;
    // soft(1.5, 0.25) = 1.25 clamped to 1; soft(-0.25, 0.125) = -0.125; soft(0.5, 0.5) = 0 clamped to 1.
    const std::vector<double> best{1, -0.125, 1};
    std::vector<double> g(p);
    const certify::Box box{lower.data(), upper.data()};
    const certify::QpResidual at = certify::qp_residual(2, SquareView{p, Q.data()}, c.data(), best.data(), lambda, box, g.data());
    EXPECT_EQ(at.residual, 0.0);
    EXPECT_EQ(g, (std::vector<double>{-1, 0.5, 0.5}));
    // 0.5*(2 + 4/64 + 1) - (3 + 0.125 + 0.5) + 0.5*(1 + 0.125 + 1)
    EXPECT_DOUBLE_EQ(at.objective, 0.5 * (2 + 0.0625 + 1) - 3.625 + 0.5 * 2.125);

    // From x = (0, 0, 1.5): steps 0 - 1 (clamped 1.25), 0 - (-0.125), 1.5 - 1.
    const std::vector<double> x{0, 0, 1.5};
    EXPECT_EQ(certify::qp_residual(1, SquareView{p, Q.data()}, c.data(), x.data(), lambda, box, g.data()).residual, 1.0);
    const std::vector<double> nan{0, std::nan(""), 1.5};
    EXPECT_TRUE(std::isnan(certify::qp_residual(3, SquareView{p, Q.data()}, c.data(), nan.data(), lambda, box, g.data()).residual));
}

// --- the check of A and the At given with it ---

Csc random_csc(uint64_t m, uint64_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> dense(m * n, 0.0);
    for (double& v : dense)
        if (u(rng) > 0.4) v = u(rng);
    return Csc::from_dense(m, n, dense);
}

TEST(PairCheck, TellsTheTransposeFromMatricesThatLookLikeIt) {
    const Csc A = random_csc(30, 12, 7);
    const Csc At = A.transpose();
    Csc changed = At;
    changed.values[5] = changed.values[5] * (1 + 1e-6);
    Csc moved = At;  // one entry in another row of its column: same sizes and count
    for (uint64_t k = moved.colStart[0]; k + 1 < moved.colStart[1]; ++k) moved.rowIndex[k] = moved.rowIndex[k + 1] - 1;
    const Csc square = random_csc(12, 12, 8);
    struct Case {
        const char* name;
        const Csc& a;
        const Csc& at;
        bool transposed;
    };
    const Case cases[] = {
        {"the transpose", A, At, true},         {"a value changed by 1e-6", A, changed, false},
        {"an entry moved", A, moved, false},    {"A itself, not transposed", square, square, false},
        {"another shape", A, A, false},
    };
    for (const Case& c : cases) {
        for (uint64_t nThread : {1u, 3u, 16u}) {
            const certify::PairCheck r = certify::check_pair(nThread, view(c.a), view(c.at));
            EXPECT_EQ(r.transposed, c.transposed) << c.name << ", " << nThread << " threads";
            EXPECT_TRUE(r.finite) << c.name;
        }
    }
    EXPECT_TRUE(certify::check_pair(2, view(square), view(square.transpose())).transposed);
}

TEST(PairCheck, AnyNonFiniteStoredValueOfEitherIsFound) {
    const Csc A = random_csc(20, 9, 9);
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), kInf, -kInf}) {
        for (size_t at : {size_t(0), A.values.size() - 1}) {
            Csc a = A;
            a.values[at] = bad;
            EXPECT_FALSE(certify::check_pair(4, view(a), view(A.transpose())).finite) << bad << " in A at " << at;
            EXPECT_FALSE(certify::check_pair(4, view(A), view(a.transpose())).finite) << bad << " in At";
        }
    }
}

}  // namespace
