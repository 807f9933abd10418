// The tiled Cholesky factor of the QP's Newton phase: solves against the
// matrix itself, the same bits with any team, what lies outside the factored
// block left alone, and the columns it leaves out of a semidefinite or an
// indefinite matrix.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "tiled_cholesky.h"

namespace {

using engines::TiledCholesky;
using engines::WorkerTeam;

// G'G + shift*I for a Gaussian rows x m G, in an ld x m array (ld >= m)
// whose rows beyond m hold 7.
std::vector<double> gram(size_t m, size_t ld, size_t rows, double shift, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> normal;
    std::vector<double> G(rows * m), H(ld * m, 7.0);
    for (double& v : G) v = normal(rng);
    for (size_t j = 0; j < m; ++j)
        for (size_t i = 0; i < m; ++i) {
            double s = i == j ? shift : 0.0;
            for (size_t k = 0; k < rows; ++k) s += G[k + i * rows] * G[k + j * rows];
            H[i + j * ld] = s;
        }
    return H;
}

struct Factored {
    std::vector<double> L;
    TiledCholesky f;
};

Factored factor(const std::vector<double>& H, size_t m, size_t ld, unsigned workers) {
    std::vector<double> diagonal(m);
    for (size_t j = 0; j < m; ++j) diagonal[j] = H[j + j * ld];
    Factored out{H, {}};
    WorkerTeam team(workers);
    out.f = engines::factor_tiled(team, out.L.data(), m, ld, diagonal.data());
    return out;
}

// max_i |(H x - b)_i| over the rows kept, H from its upper triangle.
double kept_residual(const std::vector<double>& H, size_t m, size_t ld, const std::vector<double>& x,
                     const std::vector<double>& b, const std::vector<size_t>& left) {
    std::vector<bool> out(m, false);
    for (size_t j : left) out[j] = true;
    double worst = 0.0;
    for (size_t i = 0; i < m; ++i) {
        if (out[i]) continue;
        double s = -b[i];
        for (size_t j = 0; j < m; ++j) s += H[std::min(i, j) + std::max(i, j) * ld] * x[j];
        worst = std::max(worst, std::fabs(s));
    }
    return worst;
}

// 300 columns: two whole tiles and a short one, in a block of a 310-row
// array.
TEST(TiledCholesky, SolvesWithTheSameBitsOnAnyTeamAndLeavesTheRestAlone) {
    const size_t m = 300, ld = 310;
    const std::vector<double> H = gram(m, ld, 400, 0.1, 3);
    std::vector<double> b(m);
    for (size_t i = 0; i < m; ++i) b[i] = std::sin(double(i));
    const Factored one = factor(H, m, ld, 1);
    EXPECT_TRUE(one.f.dependent.empty());
    std::vector<double> x = b;
    engines::solve_tiled(one.L.data(), m, ld, one.f, x.data());
    EXPECT_LE(kept_residual(H, m, ld, x, b, {}), 1e-10);
    for (size_t j = 0; j < m; ++j)
        for (size_t i = 0; i < ld; ++i)
            if (i < j || i >= m) {
                ASSERT_EQ(one.L[i + j * ld], H[i + j * ld]) << i << ", " << j;
            }
    for (unsigned workers : {3u, 8u}) {
        const Factored other = factor(H, m, ld, workers);
        EXPECT_EQ(std::memcmp(other.L.data(), one.L.data(), one.L.size() * sizeof(double)), 0) << workers;
    }
}

// G'G of rank 40 leaves 260 columns out; a solve gives them 0 and meets the
// kept rows. I - (2/m)*ones curves down: its leading k x k block is
// positive definite for k < m/2 alone, so column m/2 - 1 (a pivot of 0) and
// every one after it are left out.
TEST(TiledCholesky, LeavesOutTheColumnsThatDependOrCurveDown) {
    const size_t m = 300;
    const std::vector<double> singular = gram(m, m, 40, 0.0, 5);
    const Factored f = factor(singular, m, m, 4);
    EXPECT_EQ(f.f.dependent.size(), m - 40);
    std::vector<double> b(m), x;
    for (size_t i = 0; i < m; ++i) b[i] = std::cos(double(i));
    x = b;
    engines::solve_tiled(f.L.data(), m, m, f.f, x.data());
    for (size_t j : f.f.dependent) EXPECT_EQ(x[j], 0.0);
    EXPECT_LE(kept_residual(singular, m, m, x, b, f.f.dependent), 1e-6);

    std::vector<double> indefinite(m * m, 0.0);
    for (size_t j = 0; j < m; ++j)
        for (size_t i = 0; i < m; ++i) indefinite[i + j * m] = (i == j ? 1.0 : 0.0) - 2.0 / double(m);
    const Factored g = factor(indefinite, m, m, 2);
    ASSERT_EQ(g.f.dependent.size(), m / 2 + 1);
    EXPECT_EQ(g.f.dependent.front(), m / 2 - 1);
}

}  // namespace
