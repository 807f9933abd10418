// The Lasso engine's set-up: the box, and what the columns fix before a path
// (their norms, centring and scale, the penalties, the first-order cases and
// the Gram factor of the unbounded unpenalised columns).
#include "lasso_state.h"

namespace engines {

using namespace lasso_tuning;

namespace {

// No more workers than a sweep of the whole problem would hand a phase to:
// a small problem starts no thread at all.
unsigned useful_workers(const SparseView& A, unsigned asked) {
    return static_cast<unsigned>(
        std::min<uint64_t>(std::max(1u, asked), std::max<uint64_t>(1, A.stored() / kStoredPerSweepWorker)));
}

}  // namespace

LassoEngine::State::State(const LassoProblem& p, const LassoSettings& s)
    : problem(p), settings(s), team(useful_workers(p.A, s.workers)), M(p.A.m), N(p.A.n),
      centring(p.intercept || p.standardize) {
    workers = team.size();
    sums.resize(team.size());
    lower.resize(N);
    upper.resize(N);
    z.resize(N);
    for (uint64_t j = 0; j < N; ++j) {
        lower[j] = p.lower ? p.lower[j] : -kInf;
        upper[j] = p.upper ? p.upper[j] : kInf;
        z[j] = clamp_to(0.0, lower[j], upper[j]);
    }
    weightSum = static_cast<double>(M);
    if (p.weights) {
        weightSum = 0.0;
        for (uint64_t i = 0; i < M; ++i) {
            weightSum = weightSum + p.weights[i];
            weightedRows += p.weights[i] > 0.0;
        }
    }
    if (p.intercept) {
        double sum = 0.0;
        for (uint64_t i = 0; i < M; ++i) sum = sum + row_weight(i) * p.b[i];
        meanB = weightSum > 0.0 ? sum / weightSum : 0.0;
    }
    x = z;
    r.resize(M);
    g.resize(N);
    norm2.resize(N);
    inSet.assign(N, 0);
}

// The columns' norms, then what they fix: the penalties, which columns
// are held, the first-order cases.
void LassoEngine::State::prepare_columns() {
    if (!normsKnown) column_norms();
    movable.resize(N);
    weight1.resize(N);
    weight2.resize(N);
    slope.resize(N);
    factor.resize(N);
    infiniteSide = false;
    halfBoundUnpenalised = false;
    unbounded.clear();
    for (uint64_t j = 0; j < N; ++j) {
        if (centring && constant[j]) lower[j] = upper[j] = z[j];
        if (problem.intercept) norm2[j] = centredNorm2[j];
        movable[j] = lower[j] < upper[j];
        const double w = problem.penalty ? problem.penalty[j] : 1.0;
        const double scale = problem.standardize ? deviation(j) : 1.0;
        factor[j] = problem.standardize ? w * scale : w;
        weight1[j] = problem.alpha * factor[j];
        weight2[j] = problem.standardize ? (1.0 - problem.alpha) * (factor[j] * scale) : (1.0 - problem.alpha) * w;
        slope[j] = weight1[j] + weight2[j] * std::fabs(z[j]);
        const bool free = movable[j] && (lower[j] == -kInf || upper[j] == kInf);
        infiniteSide = infiniteSide || free;
        if (free && w == 0.0 && lower[j] == -kInf && upper[j] == kInf) unbounded.push_back(j);
        halfBoundUnpenalised = halfBoundUnpenalised || (free && w == 0.0 && (lower[j] > -kInf || upper[j] < kInf));
    }
    gramMode = settings.gramUpdates && N <= kMostGramColumns && A().stored() >= N * N;
    if (gramMode) form_gram();
}

void LassoEngine::State::form_gram() {
    std::vector<uint64_t> all(N);
    for (uint64_t j = 0; j < N; ++j) all[j] = j;
    gram_of(all, gram);
    for (uint64_t a = 0; a < N; ++a)
        for (uint64_t c = a + 1; c < N; ++c) gram[a + c * N] = gram[c + a * N];
}

bool LassoEngine::State::values_finite() {
    const unsigned active = check_members();
    phase(active, [&](unsigned m) {
        const Range part = share(A().stored(), m, active);
        bool finite = true;
        for (uint64_t k = part.first; k < part.end; ++k) finite = finite && std::isfinite(A().values[k]);
        sums[m].flag = !finite;
    });
    return !reduce(active).flag;
}

uint64_t LassoEngine::State::overflowing_column() {
    if (!normsKnown) column_norms();
    for (uint64_t j = 0; j < N; ++j)
        if (std::isinf(norm2[j]) || (centring && std::isinf(centredNorm2[j]))) return j;
    return N;
}

void LassoEngine::State::column_norms() {
    if (centring) {
        colSum.resize(N);
        colMean.resize(N);
        centredNorm2.resize(N);
        constant.resize(N);
    }
    const unsigned active = check_members();
    // Only a team splits r by rows, where the rows' order counts.
    const bool rowsMatter = team.size() > 1;
    phase(active, [&](unsigned m) {
        const Range part = stored_share(A().colStart, N, m, active);
        bool unsorted = false;
        for (uint64_t j = part.first; j < part.end; ++j) {
            norm2[j] = column_norm2(j);
            if (centring) problem.weights ? centre_weighted_column(j) : centre_column(j);
            for (uint64_t k = A().colStart[j] + 1; rowsMatter && k < A().colStart[j + 1]; ++k)
                unsorted = unsorted || !(A().rowIndex[k - 1] < A().rowIndex[k]);
        }
        sums[m].flag = unsorted;
    });
    rowsAscending = !reduce(active).flag;
    normsKnown = true;
}

// The sum, mean and centred squared norm of column j over all M rows,
// the rows not stored counted as zeros; constant when every entry is
// the same (decided on the entries, not on a norm that rounding leaves
// just above 0).
void LassoEngine::State::centre_column(uint64_t j) {
    const uint64_t first = A().colStart[j], end = A().colStart[j + 1];
    double sum = 0.0;
    for (uint64_t k = first; k < end; ++k) sum = sum + A().values[k];
    const double mean = M > 0 ? sum / static_cast<double>(M) : 0.0;
    const uint64_t unstored = M - (end - first);
    double centred = static_cast<double>(unstored) * (mean * mean);
    bool same = true;
    const double common = unstored > 0 || first == end ? 0.0 : A().values[first];
    for (uint64_t k = first; k < end; ++k) {
        const double d = A().values[k] - mean;
        centred = centred + d * d;
        same = same && A().values[k] == common;
    }
    colSum[j] = sum;
    colMean[j] = mean;
    centredNorm2[j] = centred;
    constant[j] = same;
}

// The same over the weighted rows: the rows not stored, zeros, weigh the
// total less the stored rows' weight.
void LassoEngine::State::centre_weighted_column(uint64_t j) {
    const double* w = problem.weights;
    const uint64_t first = A().colStart[j], end = A().colStart[j + 1];
    double sum = 0.0, storedWeight = 0.0;
    uint64_t storedWeighted = 0;
    double common = 0.0;
    for (uint64_t k = first; k < end; ++k) {
        const double v = w[A().rowIndex[k]];
        sum = sum + v * A().values[k];
        storedWeight = storedWeight + v;
        if (v > 0.0 && storedWeighted++ == 0) common = A().values[k];
    }
    if (storedWeighted < weightedRows) common = 0.0;
    const double mean = weightSum > 0.0 ? sum / weightSum : 0.0;
    double centred = std::max(weightSum - storedWeight, 0.0) * (mean * mean);
    bool same = true;
    for (uint64_t k = first; k < end; ++k) {
        const double v = w[A().rowIndex[k]], d = A().values[k] - mean;
        centred = centred + v * (d * d);
        same = same && (v == 0.0 || A().values[k] == common);
    }
    colSum[j] = sum;
    colMean[j] = mean;
    centredNorm2[j] = centred;
    constant[j] = same;
}

}  // namespace engines
