#include "engines/lasso.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "certify.h"
#include "engines/cholesky.h"
#include "engines/team.h"
#include "interrupt.h"
#include "mex_ops.h"

namespace engines {

namespace {

using namespace lasso_tuning;

constexpr double kInf = std::numeric_limits<double>::infinity();
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double clamp_to(double v, double lo, double up) { return std::max(lo, std::min(up, v)); }
double soft(double t, double threshold) { return std::copysign(std::max(std::fabs(t) - threshold, 0.0), t); }

// 0 at P = 0: then x is optimal, whatever the dual found.
double relative_gap(double primal, double dual) {
    if (primal == 0.0) return 0.0;
    return std::max(primal - dual, 0.0) / primal;
}

// How hard coordinate j, resting at z_j, is pushed out of it: with
// g = A'(b - Az), z_j is optimal for lambda exactly when v <= lambda times
// the slope of the coordinate's penalty leaving z_j (State::slope).
double push_out(double g, double z, double lo, double up) {
    double v = 0.0;
    if (up > z) v = std::max(v, g);
    if (lo < z) v = std::max(v, -g);
    return v;
}

// The share [first, end) of n items that member m of `active` takes.
struct Range {
    uint64_t first, end;
};
Range share(uint64_t n, unsigned m, unsigned active) { return {n * m / active, n * (m + 1) / active}; }

// Shares of equal stored counts: prefix[i] is the count before item i.
Range stored_share(const uint64_t* prefix, uint64_t items, unsigned m, unsigned active) {
    const uint64_t total = prefix[items] - prefix[0];
    const auto cut = [&](unsigned k) {
        const uint64_t target = prefix[0] + total * k / active;
        return static_cast<uint64_t>(std::lower_bound(prefix, prefix + items, target) - prefix);
    };
    return {m == 0 ? 0 : cut(m), m + 1 == active ? items : cut(m + 1)};
}

// Coordinates to sweep, ascending, with the stored count of A before each.
struct Coordinates {
    std::vector<uint64_t> index;
    std::vector<uint64_t> stored{0};

    void clear() {
        index.clear();
        stored.assign(1, 0);
    }
    void add(uint64_t j, uint64_t count) {
        index.push_back(j);
        stored.push_back(stored.back() + count);
    }
    uint64_t size() const { return index.size(); }
    bool empty() const { return index.empty(); }
    uint64_t total() const { return stored.back(); }
};

// A member's sums, on a cache line of its own.
struct alignas(64) Sums {
    double a = 0.0, b = 0.0, c = 0.0, d = 0.0, e = 0.0;
    double limit = 1.0;
    bool flag = false;
};

// A coordinate's two penalty terms at one lambda: c1*|t| + c2*t^2/2.
struct Penalty {
    double c1, c2;
};

// What the ridge term changes by from t to next; 0 without one (and so
// never NaN where t*t overflows).
double ridge_change(double c2, double next, double t) { return c2 == 0.0 ? 0.0 : 0.5 * c2 * (next * next - t * t); }

// The coordinate step from x with g = a_j'r and d = ||a_j||^2; the Lasso's
// own arithmetic when there is no ridge term.
double coordinate_step(double x, double g, double d, Penalty pen, double lo, double up) {
    const double t = pen.c2 == 0.0 ? soft(x + g / d, pen.c1 / d) : soft(d * x + g, pen.c1) / (d + pen.c2);
    return clamp_to(t, lo, up);
}

// The measure of the first-order stop: what the coordinate steps from x
// would lower P by, each taken alone.
double step_gain(double x, double g, double norm2, Penalty pen, double lo, double up) {
    if (!(norm2 + pen.c2 > 0.0)) return 0.0;
    const double next = coordinate_step(x, g, norm2, pen, lo, up);
    const double delta = next - x;
    return g * delta - 0.5 * norm2 * (delta * delta) - pen.c1 * (std::fabs(next) - std::fabs(x)) -
           ridge_change(pen.c2, next, x);
}

// lambda times the sums of |x_j| and x_j^2 each weighted by its factor.
double penalty_of(double lambda, double l1, double l2) {
    return l2 == 0.0 ? lambda * l1 : lambda * l1 + 0.5 * lambda * l2;
}

// No more workers than a sweep of the whole problem would hand a phase to:
// a small problem starts no thread at all.
unsigned useful_workers(const SparseView& A, unsigned asked) {
    return static_cast<unsigned>(
        std::min<uint64_t>(std::max(1u, asked), std::max<uint64_t>(1, A.stored() / kStoredPerSweepWorker)));
}

}  // namespace

struct LassoEngine::State {
    LassoProblem problem;
    LassoSettings settings;
    WorkerTeam team;
    uint64_t M, N;
    std::vector<double> lower, upper, z, norm2, x, r, g;
    // The factors of |x_j| (alpha*w_j) and of x_j^2/2 ((1 - alpha)*w_j), w_j
    // scaled by s_j with standardised columns, and the slope of the penalty
    // leaving z_j, per unit of lambda.
    std::vector<double> weight1, weight2, slope;
    // w_j, times s_j with standardised columns: what lambda_max divides by.
    std::vector<double> factor;
    std::vector<char> movable;
    // With an intercept or standardised columns: each column's sum and mean
    // (of all M entries), its centred squared norm, and whether it is constant.
    std::vector<double> colSum, colMean, centredNorm2;
    std::vector<char> constant;
    bool centring;
    double meanB = 0.0;  // mean(b) with an intercept, else 0
    // With an intercept: the kept residual is r - offset (0 after a check),
    // and mean(b - Ax) at the last check.
    double offset = 0.0, interceptAtCheck = 0.0;
    bool infiniteSide = false;  // a movable coordinate without a bound on a side
    bool halfBoundUnpenalised = false;  // one with w_j = 0 and a bound on one side
    // The unpenalised coordinates without any bound, and, when they are
    // projected out of the dual point, the Cholesky factor of the Gram
    // matrix of their (centred) columns; theta is that dual point before
    // scaling, with its sums and A'theta.
    std::vector<uint64_t> unbounded;
    std::vector<double> gramFactor, theta, gTheta;
    bool projecting = false;
    double thetaNorm2 = 0.0, thetaB = 0.0;

    // A movable coordinate with w_j = 0 and a side without a bound.
    bool free_unpenalised() const { return halfBoundUnpenalised || !unbounded.empty(); }
    unsigned workers;
    std::vector<Sums> sums;
    std::vector<double> objective;

    // The working set and its part away from z, each ascending.
    Coordinates set, away;
    std::vector<char> inSet;
    double held1 = 0.0, held2 = 0.0;  // the weighted sums of |z_j| and z_j^2 outside the set

    // The whole problem's sums at x, valid while `checked`.
    bool checked = false;
    double rr = 0.0, rb = 0.0, l1 = 0.0, l2 = 0.0;
    bool outside = false;

    State(const LassoProblem& p, const LassoSettings& s)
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
        if (p.intercept) {
            double sum = 0.0;
            for (uint64_t i = 0; i < M; ++i) sum = sum + p.b[i];
            meanB = M > 0 ? sum / static_cast<double>(M) : 0.0;
        }
        x = z;
        r.resize(M);
        g.resize(N);
        norm2.resize(N);
        inSet.assign(N, 0);
    }

    // The columns' norms, then what they fix: the penalties, which columns
    // are held, the first-order cases.
    void prepare_columns() {
        column_norms();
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
        projecting = !unbounded.empty() && unbounded.size() <= kMostProjected && factor_gram();
        if (projecting) {
            theta.resize(M);
            gTheta.resize(N);
        }
    }

    // The Gram matrix of the unbounded unpenalised columns (centred with an
    // intercept: a_i'a_j - M*mean_i*mean_j), factored in place as L*L';
    // false where a pivot shows the columns all but dependent.
    bool factor_gram() {
        const uint64_t k = unbounded.size();
        gramFactor.assign(k * k, 0.0);
        std::vector<double> column(M, 0.0);
        for (uint64_t a = 0; a < k; ++a) {
            const uint64_t ja = unbounded[a];
            for (uint64_t e = A().colStart[ja]; e < A().colStart[ja + 1]; ++e) column[A().rowIndex[e]] = A().values[e];
            for (uint64_t c = a; c < k; ++c) {
                double dot = column_dot(unbounded[c], column.data());
                if (problem.intercept) dot = dot - static_cast<double>(M) * (colMean[ja] * colMean[unbounded[c]]);
                gramFactor[c + a * k] = dot;
            }
            for (uint64_t e = A().colStart[ja]; e < A().colStart[ja + 1]; ++e) column[A().rowIndex[e]] = 0.0;
        }
        double largest = 0.0;
        for (uint64_t a = 0; a < k; ++a) largest = std::max(largest, gramFactor[a + a * k]);
        return cholesky(gramFactor.data(), k, kLeastPivotShare * largest);
    }

    // Over rows: v'v into s.a and v'(b - mean(b)) into s.b (b itself
    // without an intercept), for a residual or a dual point v.
    void add_residual_sums(Sums& s, const double* v, Range rows) const {
        for (uint64_t i = rows.first; i < rows.end; ++i) {
            s.a = s.a + v[i] * v[i];
            s.b = s.b + v[i] * (problem.b[i] - meanB);
        }
    }

    // theta = r - U*c, c the least-squares fit of r on the unbounded
    // unpenalised columns U (centred with an intercept): orthogonal to
    // them, so their terms of the dual vanish. Its sums and A'theta, whose
    // entries for U are set to the 0 they are by construction.
    void project_dual_point(unsigned active) {
        std::vector<double> c(unbounded.size());
        for (uint64_t a = 0; a < unbounded.size(); ++a) c[a] = g[unbounded[a]];
        solve_with_factor(gramFactor.data(), unbounded.size(), c.data());
        double shift = 0.0;
        if (problem.intercept)
            for (uint64_t a = 0; a < unbounded.size(); ++a) shift = shift + c[a] * colMean[unbounded[a]];
        for (uint64_t i = 0; i < M; ++i) theta[i] = r[i] + shift;
        for (uint64_t a = 0; a < unbounded.size(); ++a) {
            const uint64_t j = unbounded[a];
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
        for (uint64_t j : unbounded) gTheta[j] = 0.0;
    }

    const SparseView& A() const { return problem.A; }

    Penalty penalty(uint64_t j, double lambda) const { return {lambda * weight1[j], lambda * weight2[j]}; }
    double ridge_sum(uint64_t j, double t) const { return weight2[j] == 0.0 ? 0.0 : weight2[j] * (t * t); }

    // The dual point's scale limit of coordinate j: none with a ridge term,
    // whose conjugate is finite everywhere.
    double scale_limit(uint64_t j, double gj, double lambda) const {
        const Penalty pen = penalty(j, lambda);
        return pen.c2 > 0.0 ? 1.0 : certify::lasso_scale_limit(gj, pen.c1, lower[j], upper[j]);
    }
    double conjugate(uint64_t j, double sigma, double lambda) const {
        const Penalty pen = penalty(j, lambda);
        return pen.c2 > 0.0 ? certify::elastic_conjugate(sigma, pen.c1, pen.c2, lower[j], upper[j])
                            : certify::lasso_conjugate(sigma, pen.c1, lower[j], upper[j]);
    }

    // Runs task on `active` members, then acts on the host's signals.
    template <class Task>
    void phase(unsigned active, const Task& task) {
        for (Sums& s : sums) s = Sums();
        team.run(active, task);
        if (host_signal_pending()) host_act_on_signal();
    }

    unsigned check_members() const {
        return static_cast<unsigned>(
            std::min<uint64_t>(workers, std::max<uint64_t>(1, A().stored() / kStoredPerCheckWorker)));
    }

    Sums reduce(unsigned active) const {
        Sums total;
        for (unsigned m = 0; m < active; ++m) {
            total.a = total.a + sums[m].a;
            total.b = total.b + sums[m].b;
            total.c = total.c + sums[m].c;
            total.d = total.d + sums[m].d;
            total.e = total.e + sums[m].e;
            total.limit = std::min(total.limit, sums[m].limit);
            total.flag = total.flag || sums[m].flag;
        }
        return total;
    }

    double column_dot(uint64_t j, const double* v) const {
        double s = 0.0;
        for (uint64_t k = A().colStart[j]; k < A().colStart[j + 1]; ++k) s = s + A().values[k] * v[A().rowIndex[k]];
        return s;
    }

    bool values_finite() {
        const unsigned active = check_members();
        phase(active, [&](unsigned m) {
            const Range part = share(A().stored(), m, active);
            bool finite = true;
            for (uint64_t k = part.first; k < part.end; ++k) finite = finite && std::isfinite(A().values[k]);
            sums[m].flag = !finite;
        });
        return !reduce(active).flag;
    }

    void column_norms() {
        if (centring) {
            colSum.resize(N);
            colMean.resize(N);
            centredNorm2.resize(N);
            constant.resize(N);
        }
        const unsigned active = check_members();
        phase(active, [&](unsigned m) {
            const Range part = stored_share(A().colStart, N, m, active);
            for (uint64_t j = part.first; j < part.end; ++j) {
                double s = 0.0;
                for (uint64_t k = A().colStart[j]; k < A().colStart[j + 1]; ++k) s = s + A().values[k] * A().values[k];
                norm2[j] = s;
                if (centring) centre_column(j);
            }
        });
    }

    // s_j; 0 without rows, where every column is constant.
    double deviation(uint64_t j) const {
        return M > 0 ? std::sqrt(centredNorm2[j] / static_cast<double>(M)) : 0.0;
    }

    // The sum, mean and centred squared norm of column j over all M rows,
    // the rows not stored counted as zeros; constant when every entry is
    // the same (decided on the entries, not on a norm that rounding leaves
    // just above 0).
    void centre_column(uint64_t j) {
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

    // r = b - Ax from x itself, then g = A'r and the sums of the gap that
    // do not depend on lambda. With several members the columns are added
    // into r by atomic adds; with one, in ascending order. With an
    // intercept, r is the centred residual b - Ax - c, c = mean(b - Ax).
    void check_whole() {
        const unsigned active = check_members();
        const double c = problem.intercept ? intercept_at_x(active) : 0.0;
        interceptAtCheck = c;
        offset = 0.0;
        phase(active, [&](unsigned m) {
            const Range rows = share(M, m, active);
            for (uint64_t i = rows.first; i < rows.end; ++i) r[i] = problem.intercept ? problem.b[i] - c : problem.b[i];
        });
        phase(active, [&](unsigned m) {
            const Range part = stored_share(A().colStart, N, m, active);
            for (uint64_t j = part.first; j < part.end; ++j) {
                if (x[j] == 0.0) continue;
                for (uint64_t k = A().colStart[j]; k < A().colStart[j + 1]; ++k) {
                    const double step = x[j] * A().values[k];
                    if (active == 1) {
                        r[A().rowIndex[k]] = r[A().rowIndex[k]] - step;
                    } else {
                        std::atomic_ref<double>(r[A().rowIndex[k]]).fetch_sub(step, std::memory_order_relaxed);
                    }
                }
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
        if (projecting) project_dual_point(active);
        checked = true;
    }

    // mean(b - Ax) = mean(b) - sum_j x_j*mean(a_j).
    double intercept_at_x(unsigned active) {
        phase(active, [&](unsigned m) {
            const Range part = share(N, m, active);
            double moved = 0.0;
            for (uint64_t j = part.first; j < part.end; ++j)
                if (x[j] != 0.0) moved = moved + x[j] * colMean[j];
            sums[m].a = moved;
        });
        return meanB - reduce(active).a;
    }

    struct Gap {
        double primal, dual, firstOrder;
    };

    // The certificate at lambda from the last whole check: the dual point
    // scale*r (scale*theta where unbounded unpenalised columns are projected
    // out of it), the scale the largest up to 1 that keeps it feasible.
    Gap evaluate_whole(double lambda) {
        const unsigned active = check_members();
        // At lambda = 0 every coordinate with a side without a bound is
        // unpenalised: projecting some of them out would not help.
        const bool projected = projecting && lambda > 0.0;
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

    // --- the working set

    void set_from(const std::vector<char>& keep) {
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
    void strong_set(double threshold) {
        std::vector<char> keep(N);
        for (uint64_t j = 0; j < N; ++j)
            keep[j] = movable[j] &&
                      (x[j] != z[j] || push_out(g[j], z[j], lower[j], upper[j]) >= threshold * slope[j]);
        set_from(keep);
    }

    // Adds the coordinates outside the set whose condition fails at lambda.
    bool add_violators(double lambda) {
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

    void find_away() {
        away.clear();
        for (uint64_t j : set.index)
            if (x[j] != z[j]) away.add(j, A().colStart[j + 1] - A().colStart[j]);
    }

    unsigned sweep_members(const Coordinates& c) const {
        return static_cast<unsigned>(std::min<uint64_t>(
            {workers, std::max<uint64_t>(1, c.total() / kStoredPerSweepWorker), std::max<uint64_t>(1, c.size())}));
    }

    // A member's view of the offset during a sweep: the shared value it
    // last read and its own moves since. Alone, it adds them in at the end;
    // with others, every kOffsetBatch updates, reading theirs then.
    struct OffsetView {
        double seen, pending = 0.0;
        unsigned count = 0;
        double value() const { return seen + pending; }
    };

    template <bool kShared>
    void move_offset(OffsetView& view, double move) {
        view.pending = view.pending + move;
        if (kShared && ++view.count == kOffsetBatch) publish_offset<true>(view);
    }

    template <bool kShared>
    void publish_offset(OffsetView& view) {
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
    double update(uint64_t j, double lambda, OffsetView& view) {
        const double* values = A().values;
        const uint64_t* rows = A().rowIndex;
        const uint64_t first = A().colStart[j], end = A().colStart[j + 1];
        const double d = norm2[j];
        const Penalty pen = penalty(j, lambda);
        if (!(d + pen.c2 > 0.0)) return 0.0;
        double dot = 0.0;
        for (uint64_t k = first; k < end; ++k) {
            const double ri = kShared ? std::atomic_ref<double>(r[rows[k]]).load(std::memory_order_relaxed) : r[rows[k]];
            dot = dot + values[k] * ri;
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
        return 0.5 * d * (delta * delta) - dot * delta + pen.c1 * (std::fabs(next) - std::fabs(old)) +
               ridge_change(pen.c2, next, old);
    }

    // One sweep over c; returns the change in P its updates add up to.
    double sweep(const Coordinates& c, double lambda) {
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
        checked = false;
        return reduce(active).a;
    }

    // An epoch: a sweep over the set, then sweeps over its coordinates away
    // from z (glmnet's active-set cycling: the others mostly stay at z),
    // until one lowers P by at most kAwayShare of what the sweep over the
    // set did, or kAwaySweeps of them. Returns the change in P.
    double epoch(double lambda) {
        const double first = sweep(set, lambda);
        double change = first;
        find_away();
        if (away.size() == set.size()) return change;
        for (int k = 0; k < kAwaySweeps; ++k) {
            const double next = sweep(away, lambda);
            change = change + next;
            if (-next <= kAwayShare * -first) break;
        }
        return change;
    }

    // The gap of the problem in the set's coordinates, the others held at
    // z, from the kept r: with g_S = A_S'r, b_S = r + A_S x_S, so
    // theta'b_S = scale*(r'r + x_S'g_S). P returned is the whole problem's.
    // With an intercept, r and A_S are the centred ones (r - offset).
    struct SetGap {
        double primal, relgap, firstOrder;
    };
    SetGap check_set(double lambda) {
        const unsigned active = sweep_members(set);
        phase(active, [&](unsigned m) {
            Sums& s = sums[m];
            const Range rows = share(M, m, active);
            for (uint64_t i = rows.first; i < rows.end; ++i) {
                const double ri = r[i] - offset;
                s.a = s.a + ri * ri;
            }
            const Range part = stored_share(set.stored.data(), set.size(), m, active);
            for (uint64_t i = part.first; i < part.end; ++i) {
                const uint64_t j = set.index[i];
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

    void print_check(uint64_t epochs, double primal, double relgap, const char* what, Clock::time_point started) {
        if (!settings.name) return;
        mexPrintf("%s: epoch %llu  objective %.12g  relgap %.3g  (%s)  %.3f s\n", settings.name,
                  static_cast<unsigned long long>(epochs), primal, relgap, what, seconds_since(started));
    }
};

namespace {

// Epochs before the next check: enough that the check costs about
// kCheckShare of them (by the work each does, never the clock, so that a
// run with one worker stays fixed by its inputs), no more than the recent
// rate of decrease of the gap says are needed to reach the target, and at
// most twice the run before.
class CheckPlanner {
public:
    void reset() {
        checked_.assign(1, 0);
        measured_.assign(1, kInf);
    }
    void record(uint64_t epochs, double measure) {
        checked_.push_back(epochs);
        measured_.push_back(measure);
    }
    uint64_t next(double target, double checkWork, double epochWork) const {
        const size_t n = checked_.size();
        const double last = static_cast<double>(n >= 2 ? checked_[n - 1] - checked_[n - 2] : checked_[n - 1]);
        const double byCost =
            std::max(1.0, std::min(2.0 * std::max(last, 1.0), std::ceil(checkWork / (kCheckShare * std::max(epochWork, 1.0)))));
        double k = byCost;
        if (n >= 2 && measured_[n - 1] < measured_[n - 2] && measured_[n - 1] > 0.0 && target > 0.0) {
            const double rate = std::log(measured_[n - 2] / measured_[n - 1]) / (checked_[n - 1] - checked_[n - 2]);
            k = std::max(1.0, std::min(byCost, std::ceil(std::log(measured_[n - 1] / target) / rate)));
        }
        return static_cast<uint64_t>(k);
    }

private:
    std::vector<uint64_t> checked_;
    std::vector<double> measured_;
};

}  // namespace

LassoEngine::LassoEngine(const LassoProblem& problem, const LassoSettings& settings)
    : state_(new State(problem, settings)) {}

LassoEngine::~LassoEngine() { delete state_; }

bool LassoEngine::values_finite() { return state_->values_finite(); }

namespace {

// One lambda's solve on the engine's state.
class LambdaSolve {
public:
    LambdaSolve(LassoEngine::State& s, double lambda) : s_(s), lambda_(lambda), started_(Clock::now()) {}

    LassoColumn run(double previous) {
        if (!s_.checked) s_.check_whole();
        take(s_.evaluate_whole(lambda_));
        s_.strong_set(2.0 * lambda_ - previous);
        setTol_ = s_.settings.tol;
        LassoStop stop;
        while (!stopped(&stop)) {
            solve_set(setTol_);
            s_.check_whole();
            take(s_.evaluate_whole(lambda_));
            s_.print_check(epochs_, primal_, relative_gap(primal_, dual_), "whole problem", started_);
            if (!s_.add_violators(lambda_)) setTol_ = std::max(setTol_ * kSetTolStep, kLeastSetTol);
        }
        return {lambda_, primal_, dual_, relative_gap(primal_, dual_), epochs_, stop, seconds_since(started_),
                s_.workers, s_.interceptAtCheck};
    }

private:
    void take(const LassoEngine::State::Gap& gap) {
        primal_ = gap.primal;
        firstOrder_ = gap.firstOrder;
        nan_ = nan_ || std::isnan(gap.primal) || std::isnan(gap.dual);
        dual_ = std::max(dual_, gap.dual);
    }

    // Where the gap closes only at the exact solution: a side without a
    // bound and without a penalty.
    bool first_order_applies() const { return (lambda_ == 0.0 && s_.infiniteSide) || s_.free_unpenalised(); }
    // The whole problem's gap closes where the unbounded unpenalised
    // coordinates are projected out of its dual point (the set's gap does
    // not: it ends on the first-order measure, asked more each round, and
    // once asked all it can be, that measure stops the whole solve too).
    bool whole_first_order_applies() const {
        return (lambda_ == 0.0 && s_.infiniteSide) || s_.halfBoundUnpenalised ||
               (!s_.unbounded.empty() && (!s_.projecting || setTol_ <= kLeastSetTol));
    }

    bool stopped(LassoStop* stop) const {
        if (nan_) *stop = LassoStop::NaN;
        else if (relative_gap(primal_, dual_) <= s_.settings.tol) *stop = LassoStop::Tol;
        else if (whole_first_order_applies() && firstOrder_ <= s_.settings.tol) *stop = LassoStop::FirstOrder;
        else if (epochs_ >= s_.settings.maxEpochs) *stop = LassoStop::MaxEpochs;
        else if (s_.set.empty()) *stop = LassoStop::Stalled;
        else return false;
        return true;
    }

    // Epochs on the set, checked on it, until its gap is at most tol, the
    // epochs run out or P is NaN.
    void solve_set(double tol) {
        CheckPlanner planner;
        planner.reset();
        uint64_t chunk = 1;
        double estimate = primal_;
        double lastPrimal = kInf, leastGap = kInf;
        int sinceLeast = 0;
        while (true) {
            const uint64_t k = std::min(chunk, s_.settings.maxEpochs - epochs_);
            for (uint64_t e = 0; e < k; ++e) {
                estimate = estimate + s_.epoch(lambda_);
                s_.objective.push_back(estimate);
                ++epochs_;
            }
            const LassoEngine::State::SetGap set = s_.check_set(lambda_);
            s_.print_check(epochs_, set.primal, set.relgap, coordinates().c_str(), started_);
            planner.record(epochs_, set.relgap);
            estimate = set.primal;
            if (std::isnan(set.primal)) return;
            sinceLeast = set.relgap < leastGap ? 0 : sinceLeast + 1;
            leastGap = std::min(leastGap, set.relgap);
            if (s_.workers > 1 && (set.primal > lastPrimal + kRiseShare * std::fabs(lastPrimal) ||
                                   sinceLeast >= kStalledChecks)) {
                s_.workers = std::max(1u, s_.workers / 2);
                sinceLeast = 0;
            }
            lastPrimal = set.primal;
            if (set.relgap <= tol || (first_order_applies() && set.firstOrder <= tol) ||
                epochs_ >= s_.settings.maxEpochs)
                return;
            const double stored = static_cast<double>(s_.set.total());
            chunk = planner.next(tol, stored + static_cast<double>(s_.M + s_.set.size()), 2.0 * stored);
        }
    }

    std::string coordinates() const {
        char text[64];
        std::snprintf(text, sizeof text, "%llu of %llu coordinates", static_cast<unsigned long long>(s_.set.size()),
                      static_cast<unsigned long long>(s_.N));
        return text;
    }

    LassoEngine::State& s_;
    double lambda_;
    Clock::time_point started_;
    uint64_t epochs_ = 0;
    double setTol_ = 0.0;
    double primal_ = kInf, dual_ = -kInf, firstOrder_ = kInf;
    bool nan_ = false;
};

const char* stop_name(LassoStop stop) {
    switch (stop) {
        case LassoStop::Tol: return "tol";
        case LassoStop::MaxEpochs: return "maxepochs";
        case LassoStop::NaN: return "nan";
        case LassoStop::FirstOrder: return "firstorder";
        case LassoStop::Stalled: return "stalled";
    }
    return "";
}

// Over the penalised coordinates, alpha taken as at least kLeastTopAlpha
// (lasso.h): with alpha = 1 each term is push_out itself.
constexpr double kLeastTopAlpha = 1e-3;
double lambda_max(const LassoEngine::State& s) {
    const double alpha = std::max(s.problem.alpha, kLeastTopAlpha);
    double top = 0.0;
    for (uint64_t j = 0; j < s.N; ++j) {
        if (s.factor[j] == 0.0) continue;
        const double push = push_out(s.g[j], s.z[j], s.lower[j], s.upper[j]);
        top = std::max(top, push / (alpha * s.factor[j] + s.weight2[j] * std::fabs(s.z[j])));
    }
    return top;
}

std::vector<double> lambdas_of(const LassoSequence& sequence, double lambdaMax) {
    if (sequence.count > 0) return std::vector<double>(sequence.given, sequence.given + sequence.count);
    const uint64_t count = sequence.generated;
    std::vector<double> lambda(count, lambdaMax);
    const double last = std::log10(sequence.ratio);
    for (uint64_t k = 1; k < count; ++k)
        lambda[k] = lambdaMax * std::pow(10.0, k + 1 == count ? last : last * static_cast<double>(k) / (count - 1));
    return lambda;
}

}  // namespace

LassoPath LassoEngine::path(const LassoSequence& sequence, const double* x0,
                            const std::function<void(uint64_t k, const double* x)>& solution) {
    State& s = *state_;
    s.prepare_columns();
    s.x = s.z;
    s.check_whole();
    const double lambdaMax = lambda_max(s);

    LassoPath result;
    result.lambdaMax = lambdaMax;
    const std::vector<double> lambda = lambdas_of(sequence, lambdaMax);
    double previous = lambdaMax;
    bool belowMax = false;
    for (uint64_t k = 0; k < lambda.size(); ++k) {
        if (lambda[k] < lambdaMax && !belowMax) {
            belowMax = true;
            bool atZ = true;
            for (uint64_t j = 0; j < s.N; ++j) {
                s.x[j] = clamp_to(x0[j], s.lower[j], s.upper[j]);
                atZ = atZ && s.x[j] == s.z[j];
            }
            // From z the gradient at lambda_max holds: the strong rule may
            // use it. From elsewhere only the violators join.
            if (!atZ) {
                s.checked = false;
                previous = lambda[k];
            }
        }
        LambdaSolve solve(s, lambda[k]);
        const LassoColumn column = solve.run(previous);
        result.columns.push_back(column);
        solution(k, s.x.data());
        if (s.settings.name && s.settings.lambdaLines) {
            uint64_t nonZeros = 0;
            for (double v : s.x) nonZeros += v != 0.0;
            mexPrintf("%s: lambda %llu of %llu = %.6g: %s after %llu epochs, relative gap %.3g, %llu non-zeros\n",
                      s.settings.name, static_cast<unsigned long long>(k + 1),
                      static_cast<unsigned long long>(lambda.size()), lambda[k], stop_name(column.stop),
                      static_cast<unsigned long long>(column.epochs), column.relgap,
                      static_cast<unsigned long long>(nonZeros));
        }
        previous = lambda[k];
    }
    result.objective = std::move(s.objective);
    s.objective.clear();
    return result;
}

}  // namespace engines
