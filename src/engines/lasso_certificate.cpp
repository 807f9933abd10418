// The Lasso engine's checks: the kept residual rebuilt from x, the duality
// gap of the whole problem and of the working set.
#include "lasso_state.h"

#include <algorithm>
#include <atomic>

namespace engines {

using namespace lasso_tuning;

// Over rows: v'Vv into s.a and v'V(b - mean(b)) into s.b (b itself
// without an intercept; V the weights, I without), for a residual or a
// dual point v.
void LassoEngine::State::add_residual_sums(Sums& s, const double* v, Range rows) const {
    if (problem.weights) {
        for (uint64_t i = rows.first; i < rows.end; ++i) {
            const double wv = problem.weights[i] * v[i];
            s.a = s.a + wv * v[i];
            s.b = s.b + wv * (problem.b[i] - meanB);
        }
        return;
    }
    for (uint64_t i = rows.first; i < rows.end; ++i) {
        s.a = s.a + v[i] * v[i];
        s.b = s.b + v[i] * (problem.b[i] - meanB);
    }
}

// r = b - Ax from x itself, then g = A'r and the sums of the gap that
// do not depend on lambda. r is made and the columns are added into it in
// ascending order on the calling thread; the rest is shared. With an
// intercept, r is the centred residual b - Ax - c, c = mean(b - Ax).
void LassoEngine::State::check_whole() {
    const unsigned active = check_members();
    const double c = problem.intercept ? intercept_at_x(active) : 0.0;
    interceptAtCheck = c;
    offset = 0.0;
    // r, less the columns of x's non-zeros in ascending order, by blocks of
    // rows: each member takes its block's entries of every such column, which
    // gives each r_i the same sums in the same order for any count of
    // members. Without ascending rows in a column its entries of a block
    // cannot be found, and the calling thread does it all.
    const unsigned blocks = rowsAscending ? active : 1;
    phase(blocks, [&](unsigned m) {
        const Range rows = share(M, m, blocks);
        for (uint64_t i = rows.first; i < rows.end; ++i) r[i] = problem.intercept ? problem.b[i] - c : problem.b[i];
        const uint64_t* rowIndex = A().rowIndex;
        for (uint64_t j = 0; j < N; ++j) {
            if (x[j] == 0.0) continue;
            const uint64_t* end = rowIndex + A().colStart[j + 1];
            const uint64_t* k = rowIndex + A().colStart[j];
            if (blocks > 1) k = std::lower_bound(k, end, rows.first);
            for (; k < end && *k < rows.end; ++k) r[*k] = r[*k] - x[j] * A().values[k - rowIndex];
        }
    });
    phase(active, [&](unsigned m) {
        Sums& s = sums[m];
        add_residual_sums(s, r.data(), share(M, m, active));
        const Range part = stored_share(A().colStart, N, m, active);
        for (uint64_t j = part.first; j < part.end; ++j) {
            g[j] = column_dot(j, r.data());
            s.flag = s.flag || !(x[j] >= lower[j] && x[j] <= upper[j]);
            s.c = s.c + weight1[j] * std::fabs(x[j]);
            s.d = s.d + ridge_sum(j, x[j]);
        }
    });
    const Sums total = reduce(active);
    rr = total.a;
    rb = total.b;
    l1 = total.c;
    l2 = total.d;
    outside = total.flag;
    rrKept = rr;
    keptFresh = true;
}

// mean(b - Ax) = mean(b) - sum_j x_j*mean(a_j).
double LassoEngine::State::intercept_at_x(unsigned active) {
    phase(active, [&](unsigned m) {
        const Range part = share(N, m, active);
        double moved = 0.0;
        for (uint64_t j = part.first; j < part.end; ++j)
            if (x[j] != 0.0) moved = moved + x[j] * colMean[j];
        sums[m].a = moved;
    });
    return meanB - reduce(active).a;
}

// The certificate at lambda from the last whole check: the dual point
// scale*r (scale*theta where columns are projected out of it), the scale the largest up to 1 that keeps it feasible.
LassoEngine::State::Gap LassoEngine::State::evaluate_whole(double lambda) {
    const bool projected = project_dual_point(lambda);
    const unsigned active = members_for(N, kCoordinatesPerCheckWorker, N, PhaseChooser::kCertificate);
    const std::vector<double>& gd = projected ? gTheta : g;
    phase(active, [&](unsigned m) {
        const Range part = share(N, m, active);
        double limit = 1.0;
        for (uint64_t j = part.first; j < part.end; ++j) limit = std::min(limit, scale_limit(j, gd[j], lambda));
        sums[m].limit = limit;
    });
    const double scale = reduce(active).limit;
    phase(active, [&](unsigned m) {
        const Range part = share(N, m, active);
        double hstar = 0.0, gain = 0.0;
        for (uint64_t j = part.first; j < part.end; ++j) {
            hstar = hstar + conjugate(j, scale * gd[j], lambda);
            gain = gain + step_gain(x[j], g[j], norm2[j], penalty(j, lambda), lower[j], upper[j]);
        }
        sums[m].a = hstar;
        sums[m].b = gain;
    });
    const Sums total = reduce(active);
    const double primal = outside ? kInf : 0.5 * rr + penalty_of(lambda, l1, l2);
    const double dual = projected ? -0.5 * (scale * scale) * thetaNorm2 + scale * thetaB - total.a
                                  : -0.5 * (scale * scale) * rr + scale * rb - total.a;
    return {primal, dual, primal > 0.0 ? total.b / primal : 0.0};
}

LassoEngine::State::SetGap LassoEngine::State::check_set(double lambda) {
    // From A'A the sweeps kept g and r'r: nothing to walk.
    const unsigned active =
        gramMode ? chooser.begin(0.0, 1)
                 : members_for(set.total() + M, kStoredPerSweepWorker, set.size(), PhaseChooser::kSetCheck);
    phase(active, [&](unsigned m) {
        Sums& s = sums[m];
        if (gramMode) {
            s.a = rrKept;
        } else {
            const Range rows = share(M, m, active);
            for (uint64_t i = rows.first; i < rows.end; ++i) {
                const double ri = r[i] - offset;
                s.a = s.a + row_weight(i) * (ri * ri);
            }
        }
        const Range part = stored_share(set.stored.data(), set.size(), m, active);
        for (uint64_t i = part.first; i < part.end; ++i) {
            const uint64_t j = set.index[i];
            if (!gramMode)
                g[j] = problem.intercept ? column_dot(j, r.data()) - colSum[j] * offset : column_dot(j, r.data());
            s.b = s.b + x[j] * g[j];
            s.c = s.c + weight1[j] * std::fabs(x[j]);
            s.e = s.e + ridge_sum(j, x[j]);
            s.limit = std::min(s.limit, scale_limit(j, g[j], lambda));
            s.d = s.d + step_gain(x[j], g[j], norm2[j], penalty(j, lambda), lower[j], upper[j]);
        }
    });
    const Sums first = reduce(active);
    const double scale = first.limit;
    phase(active, [&](unsigned m) {
        const Range part = share(set.size(), m, active);
        double hstar = 0.0;
        for (uint64_t i = part.first; i < part.end; ++i) {
            const uint64_t j = set.index[i];
            hstar = hstar + conjugate(j, scale * g[j], lambda);
        }
        sums[m].a = hstar;
    });
    const double hstar = reduce(active).a;
    const double primal = 0.5 * first.a + penalty_of(lambda, first.c, first.e);
    const double dual = -0.5 * (scale * scale) * first.a + scale * (first.a + first.b) - hstar;
    const double whole = primal + penalty_of(lambda, held1, held2);
    return {whole, relative_gap(primal, dual), whole > 0.0 ? first.d / whole : 0.0};
}

}  // namespace engines
