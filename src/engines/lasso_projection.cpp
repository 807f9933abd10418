// The Lasso engine's dual point where the plain scaled residual cannot
// certify: coordinates whose penalty vanishes at lambda (an unpenalised one,
// or any at lambda = 0) and which have a side without a bound. The conjugate
// of such a coordinate is finite only where its entry of A'theta is 0 (both
// sides free, or x_j off its one bound, where it must be 0 at the optimum)
// or of one sign (x_j at its bound). So theta is the residual made
// orthogonal to the columns of those that must be 0 (its least-squares fit
// on them taken off), and the others are left to the scale.
#include "lasso_state.h"

#include "cholesky.h"

namespace engines {

using namespace lasso_tuning;

std::vector<uint64_t> LassoEngine::State::orthogonal_coordinates(double lambda) const {
    std::vector<uint64_t> F;
    for (uint64_t j = 0; j < N; ++j) {
        const Penalty pen = penalty(j, lambda);
        if (!movable[j] || !(norm2[j] > 0.0) || pen.c1 != 0.0 || pen.c2 != 0.0) continue;
        const bool freeBelow = lower[j] == -kInf, freeAbove = upper[j] == kInf;
        if ((freeBelow && freeAbove) || (freeAbove && !freeBelow && x[j] > lower[j]) ||
            (freeBelow && !freeAbove && x[j] < upper[j]))
            F.push_back(j);
    }
    return F;
}

// A dense factor of k columns costs about k^3/3 and holds k*k doubles: taken
// up to kMostProjectedAtAll columns while it costs at most kProjectionWork
// checks or kLeastFactorWork, whichever is more.
void LassoEngine::State::gram_of(const std::vector<uint64_t>& columns, std::vector<double>& gram) const {
    const uint64_t k = columns.size();
    gram.assign(k * k, 0.0);
    std::vector<double> column(M, 0.0);
    for (uint64_t a = 0; a < k; ++a) {
        const uint64_t ja = columns[a];
        for (uint64_t e = A().colStart[ja]; e < A().colStart[ja + 1]; ++e) column[A().rowIndex[e]] = A().values[e];
        for (uint64_t c = a; c < k; ++c) {
            double dot = column_dot(columns[c], column.data());
            if (problem.intercept) dot = dot - weightSum * (colMean[ja] * colMean[columns[c]]);
            gram[c + a * k] = dot;
        }
        for (uint64_t e = A().colStart[ja]; e < A().colStart[ja + 1]; ++e) column[A().rowIndex[e]] = 0.0;
    }
}

bool LassoEngine::State::projection_in_reach(uint64_t k) const {
    if (k <= kMostProjected) return true;
    const double factorWork = static_cast<double>(k) * static_cast<double>(k) * static_cast<double>(k) / 3.0;
    const double checkWork = static_cast<double>(A().stored() + M + N);
    return k <= kMostProjectedAtAll && factorWork <= std::max(kProjectionWork * checkWork, kLeastFactorWork);
}

// The Gram matrix of F's columns, factored row by row as L*L'. A column whose pivot is
// not above kLeastPivotShare of the largest diagonal entry is all but a
// combination of those before it and is left out of the factor (`kept`
// holds those in it).
void LassoEngine::State::factor_projection(const std::vector<uint64_t>& F) {
    const uint64_t k = F.size();
    std::vector<double> gram;
    gram_of(F, gram);
    double largest = 0.0;
    for (uint64_t a = 0; a < k; ++a) largest = std::max(largest, gram[a + a * k]);
    const double leastPivot = kLeastPivotShare * largest;

    // Row p of L (p the place in `kept`) at rows[p*k .. p*k + p].
    std::vector<double> rows(k * k, 0.0);
    std::vector<uint64_t> place;
    for (uint64_t i = 0; i < k; ++i) {
        double* row = &rows[place.size() * k];
        for (uint64_t p = 0; p < place.size(); ++p) {
            double v = gram[i + place[p] * k];
            for (uint64_t q = 0; q < p; ++q) v = v - row[q] * rows[p * k + q];
            row[p] = v / rows[p * k + p];
        }
        double pivot = gram[i + i * k];
        for (uint64_t q = 0; q < place.size(); ++q) pivot = pivot - row[q] * row[q];
        if (!(pivot > leastPivot)) continue;
        row[place.size()] = std::sqrt(pivot);
        place.push_back(i);
    }
    const uint64_t m = place.size();
    kept.resize(m);
    gramFactor.assign(m * m, 0.0);
    for (uint64_t p = 0; p < m; ++p) {
        kept[p] = F[place[p]];
        for (uint64_t q = 0; q <= p; ++q) gramFactor[p + q * m] = rows[p * k + q];
    }
    factoredFor = F;
}

// theta = r + shift - A_kept*c for the coefficients c of the fit, then its
// sums and A'theta.
void LassoEngine::State::form_dual_point(const std::vector<double>& c, unsigned active) {
    double shift = 0.0;
    if (problem.intercept)
        for (uint64_t a = 0; a < kept.size(); ++a) shift = shift + c[a] * colMean[kept[a]];
    for (uint64_t i = 0; i < M; ++i) theta[i] = r[i] + shift;
    for (uint64_t a = 0; a < kept.size(); ++a) {
        const uint64_t j = kept[a];
        for (uint64_t e = A().colStart[j]; e < A().colStart[j + 1]; ++e)
            theta[A().rowIndex[e]] = theta[A().rowIndex[e]] - c[a] * A().values[e];
    }
    phase(active, [&](unsigned m) {
        add_residual_sums(sums[m], theta.data(), share(M, m, active));
        const Range part = stored_share(A().colStart, N, m, active);
        for (uint64_t j = part.first; j < part.end; ++j) gTheta[j] = column_dot(j, theta.data());
    });
    const Sums total = reduce(active);
    thetaNorm2 = total.a;
    thetaB = total.b;
}

// Whether theta is orthogonal to the columns of F but for rounding:
// |a_j'theta| at most kOrthogonalShare*||a_j||*||theta||. The dual point is
// then within as much of one exactly orthogonal to them, and its objective
// within about as much of that one's.
bool LassoEngine::State::orthogonal_enough(const std::vector<uint64_t>& F) const {
    for (uint64_t j : F)
        if (!(std::fabs(gTheta[j]) <= kOrthogonalShare * std::sqrt(norm2[j] * thetaNorm2))) return false;
    return true;
}

bool LassoEngine::State::project_dual_point(double lambda) {
    const std::vector<uint64_t> F = orthogonal_coordinates(lambda);
    projectionInReach = projection_in_reach(F.size());
    if (F.empty() || !projectionInReach) return false;
    const unsigned active = check_members();
    if (F != factoredFor) factor_projection(F);
    theta.resize(M);
    gTheta.resize(N);

    std::vector<double> c(kept.size());
    for (uint64_t a = 0; a < kept.size(); ++a) c[a] = g[kept[a]];
    solve_with_factor(gramFactor.data(), kept.size(), c.data());
    form_dual_point(c, active);
    if (!orthogonal_enough(F)) {
        // One step of refinement: the fit of what the first left, where
        // the Gram matrix is ill-conditioned or its entries subnormal.
        std::vector<double> more(kept.size());
        for (uint64_t a = 0; a < kept.size(); ++a) more[a] = gTheta[kept[a]];
        solve_with_factor(gramFactor.data(), kept.size(), more.data());
        for (uint64_t a = 0; a < kept.size(); ++a) c[a] = c[a] + more[a];
        form_dual_point(c, active);
        if (!orthogonal_enough(F)) return false;
    }
    for (uint64_t j : F) gTheta[j] = 0.0;
    return true;
}

}  // namespace engines
