// The Lasso engine's working set and its sweeps: coordinate updates on the
// kept residual, alone or shared by the workers.
#include "lasso_state.h"

#include <atomic>

#include "cholesky.h"

namespace engines {

using namespace lasso_tuning;

// --- the working set
void LassoEngine::State::set_from(const std::vector<char>& keep) {
    set.clear();
    held1 = 0.0;
    held2 = 0.0;
    for (uint64_t j = 0; j < N; ++j) {
        inSet[j] = keep[j];
        if (keep[j]) {
            set.add(j, A().colStart[j + 1] - A().colStart[j]);
        } else {
            held1 = held1 + weight1[j] * std::fabs(z[j]);
            held2 = held2 + ridge_sum(j, z[j]);
        }
    }
}

// The sequential strong rule, from z: the coordinates away from it and
// those pushed out of it by at least `threshold` times their slope (an
// unpenalised one always).
void LassoEngine::State::strong_set(double threshold) {
    std::vector<char> keep(N);
    for (uint64_t j = 0; j < N; ++j)
        keep[j] = movable[j] &&
                  (x[j] != z[j] || push_out(g[j], z[j], lower[j], upper[j]) >= threshold * slope[j]);
    set_from(keep);
}

// Adds the coordinates outside the set whose condition fails at lambda.
bool LassoEngine::State::add_violators(double lambda) {
    std::vector<char> keep(inSet);
    bool added = false;
    for (uint64_t j = 0; j < N; ++j) {
        if (keep[j] || !movable[j] || !(push_out(g[j], z[j], lower[j], upper[j]) > lambda * slope[j])) continue;
        keep[j] = 1;
        added = true;
    }
    if (added) set_from(keep);
    return added;
}

void LassoEngine::State::find_away() {
    away.clear();
    for (uint64_t j : set.index)
        if (x[j] != z[j]) away.add(j, A().colStart[j + 1] - A().colStart[j]);
}

template <bool kShared>
void LassoEngine::State::move_offset(OffsetView& view, double move) {
    view.pending = view.pending + move;
    if (kShared && ++view.count == kOffsetBatch) publish_offset<true>(view);
}

template <bool kShared>
void LassoEngine::State::publish_offset(OffsetView& view) {
    if (!kShared) {
        offset = view.value();
        return;
    }
    std::atomic_ref<double> shared(offset);
    if (view.pending != 0.0) shared.fetch_add(view.pending, std::memory_order_relaxed);
    view.seen = shared.load(std::memory_order_relaxed);
    view.pending = 0.0;
    view.count = 0;
}

// One update of coordinate j; returns what it changed P by.
template <bool kShared>
double LassoEngine::State::update(uint64_t j, double lambda, OffsetView& view) {
    const double* values = A().values;
    const uint64_t* rows = A().rowIndex;
    const uint64_t first = A().colStart[j], end = A().colStart[j + 1];
    const double d = norm2[j];
    const Penalty pen = penalty(j, lambda);
    if (!(d + pen.c2 > 0.0)) return 0.0;
    double dot = 0.0;
    if (problem.weights) {
        const double* w = problem.weights;
        for (uint64_t k = first; k < end; ++k) {
            const double ri = kShared ? std::atomic_ref<double>(r[rows[k]]).load(std::memory_order_relaxed) : r[rows[k]];
            dot = dot + values[k] * (w[rows[k]] * ri);
        }
    } else {
        for (uint64_t k = first; k < end; ++k) {
            const double ri = kShared ? std::atomic_ref<double>(r[rows[k]]).load(std::memory_order_relaxed) : r[rows[k]];
            dot = dot + values[k] * ri;
        }
    }
    if (problem.intercept) dot = dot - colSum[j] * view.value();
    const double old = x[j];
    const double next = coordinate_step(old, dot, d, pen, lower[j], upper[j]);
    const double delta = next - old;
    if (delta == 0.0) return 0.0;
    x[j] = next;
    for (uint64_t k = first; k < end; ++k) {
        const double step = delta * values[k];
        if (kShared) {
            std::atomic_ref<double>(r[rows[k]]).fetch_sub(step, std::memory_order_relaxed);
        } else {
            r[rows[k]] = r[rows[k]] - step;
        }
    }
    if (problem.intercept) move_offset<kShared>(view, -delta * colMean[j]);
    return half_curvature(d, delta) - dot * delta + pen.c1 * (std::fabs(next) - std::fabs(old)) +
           ridge_change(pen.c2, next, old);
}

// One sweep over c; returns the change in P its updates add up to.
double LassoEngine::State::sweep(const Coordinates& c, double lambda) {
    if (gramMode) return gram_sweep(c, lambda);
    const unsigned active = sweep_members(c);
    phase(active, [&](unsigned m) {
        const Range part = stored_share(c.stored.data(), c.size(), m, active);
        double change = 0.0;
        // Others may already be adding to the offset.
        OffsetView view{active == 1 ? offset : std::atomic_ref<double>(offset).load(std::memory_order_relaxed)};
        for (uint64_t i = part.first; i < part.end; ++i)
            change = change + (active == 1 ? update<false>(c.index[i], lambda, view)
                                           : update<true>(c.index[i], lambda, view));
        if (problem.intercept) active == 1 ? publish_offset<false>(view) : publish_offset<true>(view);
        sums[m].a = change;
    });
    keptFresh = false;
    return reduce(active).a;
}

// An epoch: a sweep over the set, then sweeps over its coordinates away
// from z (glmnet's active-set cycling: the others mostly stay at z),
// until one lowers P by at most kAwayShare of what the sweep over the
// set did, or kAwaySweeps of them. Returns the change in P.
double LassoEngine::State::epoch(double lambda) {
    const double first = sweep(set, lambda);
    double change = first;
    find_away();
    for (int k = 0; away.size() < set.size() && k < kAwaySweeps; ++k) {
        const double next = sweep(away, lambda);
        change = change + next;
        if (-next <= kAwayShare * -first) break;
    }
    if (gramMode) change = change + face_step(lambda);
    return change;
}

bool LassoEngine::State::start_from(const double* x0) {
    bool moved = false;
    for (uint64_t j = 0; j < N; ++j) {
        const double next = clamp_to(x0[j], lower[j], upper[j]);
        moved = moved || next != x[j];
        x[j] = next;
    }
    if (moved) keptFresh = false;
    return moved;
}

double LassoEngine::State::gram_update(uint64_t j, double lambda) {
    const double d = norm2[j];
    const Penalty pen = penalty(j, lambda);
    if (!(d + pen.c2 > 0.0)) return 0.0;
    const double dot = g[j];
    const double old = x[j];
    const double next = coordinate_step(old, dot, d, pen, lower[j], upper[j]);
    const double delta = next - old;
    if (delta == 0.0) return 0.0;
    x[j] = next;
    const double* column = &gram[j * N];
    for (uint64_t k = 0; k < N; ++k) g[k] = g[k] - delta * column[k];
    const double smooth = half_curvature(d, delta) - dot * delta;
    rrKept = rrKept + 2.0 * smooth;
    return smooth + pen.c1 * (std::fabs(next) - std::fabs(old)) + ridge_change(pen.c2, next, old);
}

double LassoEngine::State::gram_sweep(const Coordinates& c, double lambda) {
    double change = 0.0;
    chooser.begin(0.0, 1);
    phase(1, [&](unsigned) {
        for (uint64_t i = 0; i < c.size(); ++i) change = change + gram_update(c.index[i], lambda);
    });
    keptFresh = false;
    return change;
}

// True when the epoch just ended on the face the one before ended on, and
// its step has not been tried at lambda; the face is noted either way.
bool LassoEngine::State::face_again(double lambda) {
    face.clear();
    for (uint64_t j : set.index) {
        if (!(x[j] > lower[j] && x[j] < upper[j])) continue;
        if (x[j] == 0.0 && weight1[j] > 0.0) continue;
        face.push_back(2 * j + (x[j] > 0.0 ? 1 : 0));
    }
    if (face != lastFace) {
        lastFace.swap(face);
        faceTriedAt = -1.0;
        return false;
    }
    if (faceTriedAt == lambda) return false;
    faceTriedAt = lambda;
    return true;
}

// On the face F with signs s (the others held), P is the quadratic
// -g_F'd + d'(G_FF + diag c2)d/2 + c1's and c2's terms of x + d; its
// minimum solves (G_FF + diag c2) d = g_F - c1 s - c2 x_F.
double LassoEngine::State::face_step(double lambda) {
    if (!face_again(lambda) || lastFace.empty()) return 0.0;
    const uint64_t m = lastFace.size();
    const double md = static_cast<double>(m);
    if (md * md * md / 6.0 > kFaceStepEpochs * static_cast<double>(set.size() * N)) return 0.0;
    faceFactor.assign(m * m, 0.0);
    faceStep.resize(m);
    double largest = 0.0;
    for (uint64_t q = 0; q < m; ++q) {
        const uint64_t jq = lastFace[q] / 2;
        const Penalty pen = penalty(jq, lambda);
        const double sign = x[jq] == 0.0 ? 0.0 : (lastFace[q] % 2 ? 1.0 : -1.0);
        faceFactor[q + q * m] = norm2[jq] + pen.c2;
        largest = std::max(largest, faceFactor[q + q * m]);
        for (uint64_t p = q + 1; p < m; ++p) faceFactor[p + q * m] = gram[jq * N + lastFace[p] / 2];
        faceStep[q] = g[jq] - pen.c1 * sign - pen.c2 * x[jq];
    }
    if (!cholesky(faceFactor.data(), m, kLeastPivotShare * largest)) return 0.0;
    solve_with_factor(faceFactor.data(), m, faceStep.data());
    // The step's change in P, and whether it stays on the face.
    double linear = 0.0, quadratic = 0.0, terms = 0.0;
    for (uint64_t q = 0; q < m; ++q) {
        const uint64_t jq = lastFace[q] / 2;
        const double next = x[jq] + faceStep[q];
        if (!(next > lower[jq] && next < upper[jq])) return 0.0;
        const Penalty pen = penalty(jq, lambda);
        if (pen.c1 > 0.0 && !(lastFace[q] % 2 ? next > 0.0 : next < 0.0)) return 0.0;
        double column = norm2[jq] * faceStep[q];
        for (uint64_t p = 0; p < m; ++p)
            if (p != q) column = column + gram[jq * N + lastFace[p] / 2] * faceStep[p];
        linear = linear + g[jq] * faceStep[q];
        quadratic = quadratic + faceStep[q] * column;
        terms = terms + pen.c1 * (std::fabs(next) - std::fabs(x[jq])) + ridge_change(pen.c2, next, x[jq]);
    }
    const double smooth = 0.5 * quadratic - linear;
    const double change = smooth + terms;
    if (!(change < 0.0)) return 0.0;
    for (uint64_t q = 0; q < m; ++q) {
        const uint64_t jq = lastFace[q] / 2;
        const double delta = faceStep[q];
        x[jq] = x[jq] + delta;
        const double* column = &gram[jq * N];
        for (uint64_t k = 0; k < N; ++k) g[k] = g[k] - delta * column[k];
    }
    rrKept = rrKept + 2.0 * smooth;
    keptFresh = false;
    return change;
}

}  // namespace engines
