// The Lasso engine's state and the arithmetic its parts share: the
// coordinate step and its gain, the workers' shares of rows, columns and
// stored entries, and their sums. Internal to the engine: lasso.cpp (the
// path and its stops), lasso_columns.cpp (what the columns fix before a
// path), lasso_sweep.cpp (the working set and the sweeps) and
// lasso_certificate.cpp (the checks and the duality gap); lasso.h is what
// callers see.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "certify.h"
#include "front_end.h"
#include "lasso.h"
#include "phase_chooser.h"
#include "team.h"

namespace engines {

inline constexpr double kInf = std::numeric_limits<double>::infinity();
using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

inline double clamp_to(double v, double lo, double up) { return std::max(lo, std::min(up, v)); }
inline double soft(double t, double threshold) { return std::copysign(std::max(std::fabs(t) - threshold, 0.0), t); }

// 0 at P = 0: then x is optimal, whatever the dual found.
inline double relative_gap(double primal, double dual) {
    if (primal == 0.0) return 0.0;
    return std::max(primal - dual, 0.0) / primal;
}

// How hard coordinate j, resting at z_j, is pushed out of it: with
// g = A'(b - Az), z_j is optimal for lambda exactly when v <= lambda times
// the slope of the coordinate's penalty leaving z_j (State::slope).
inline double push_out(double g, double z, double lo, double up) {
    double v = 0.0;
    if (up > z) v = std::max(v, g);
    if (lo < z) v = std::max(v, -g);
    return v;
}

// The share [first, end) of n items that member m of `active` takes.
struct Range {
    uint64_t first, end;
};
inline Range share(uint64_t n, unsigned m, unsigned active) { return {n * m / active, n * (m + 1) / active}; }

// Shares of equal stored counts: prefix[i] is the count before item i.
inline Range stored_share(const uint64_t* prefix, uint64_t items, unsigned m, unsigned active) {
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
inline double ridge_change(double c2, double next, double t) { return c2 == 0.0 ? 0.0 : 0.5 * c2 * (next * next - t * t); }

// The coordinate step from x with g = a_j'r and d = ||a_j||^2; the Lasso's
// own arithmetic when there is no ridge term.
inline double coordinate_step(double x, double g, double d, Penalty pen, double lo, double up) {
    const double t = pen.c2 == 0.0 ? soft(x + g / d, pen.c1 / d) : soft(d * x + g, pen.c1) / (d + pen.c2);
    return clamp_to(t, lo, up);
}

// 0.5*d*delta^2, also where delta^2 alone overflows but the product does
// not (a column of tiny entries takes huge steps): in the plain form, and
// so the same bits, wherever delta^2 is finite.
inline double half_curvature(double d, double delta) {
    const double square = delta * delta;
    return std::isinf(square) ? (0.5 * d * delta) * delta : 0.5 * d * square;
}

// The measure of the first-order stop: what the coordinate steps from x
// would lower P by, each taken alone.
inline double step_gain(double x, double g, double norm2, Penalty pen, double lo, double up) {
    if (!(norm2 + pen.c2 > 0.0)) return 0.0;
    const double next = coordinate_step(x, g, norm2, pen, lo, up);
    const double delta = next - x;
    return g * delta - half_curvature(norm2, delta) - pen.c1 * (std::fabs(next) - std::fabs(x)) -
           ridge_change(pen.c2, next, x);
}

// lambda times the sums of |x_j| and x_j^2 each weighted by its factor.
inline double penalty_of(double lambda, double l1, double l2) {
    return l2 == 0.0 ? lambda * l1 : lambda * l1 + 0.5 * lambda * l2;
}

struct LassoEngine::State {
    LassoProblem problem;
    LassoSettings settings;
    WorkerTeam team;
    PhaseChooser chooser;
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
    // The rows' total weight (M without weights), what a mean divides by,
    // and with weights the rows of weight above 0.
    double weightSum;
    uint64_t weightedRows = 0;
    double meanB = 0.0;  // mean(b) with an intercept, else 0
    // With an intercept: the kept residual is r - offset (0 after a check),
    // and mean(b - Ax) at the last check.
    double offset = 0.0, interceptAtCheck = 0.0;
    bool infiniteSide = false;  // a movable coordinate without a bound on a side
    bool halfBoundUnpenalised = false;  // one with w_j = 0 and a bound on one side
    // The unpenalised coordinates without any bound.
    std::vector<uint64_t> unbounded;
    // The dual point where coordinates without a penalty at lambda have a
    // side without a bound (lasso_projection.cpp): theta before scaling,
    // with its sums and A'theta; the coordinates it was last made
    // orthogonal to, those of them in the Cholesky factor of their Gram
    // matrix, and that factor; whether the last certificate could have it.
    std::vector<double> theta, gTheta;
    double thetaNorm2 = 0.0, thetaB = 0.0;
    std::vector<uint64_t> factoredFor, kept;
    std::vector<double> gramFactor;
    bool projectionInReach = true;

    // A movable coordinate with w_j = 0 and a side without a bound.
    bool free_unpenalised() const { return halfBoundUnpenalised || !unbounded.empty(); }
    unsigned workers;
    std::vector<Sums> sums;
    std::vector<double> objective;

    // The working set and its part away from z, each ascending.
    Coordinates set, away;
    std::vector<char> inSet;
    double held1 = 0.0, held2 = 0.0;  // the weighted sums of |z_j| and z_j^2 outside the set

    // Updates from A'A (lasso_tuning::kMostGramColumns): then the sweeps
    // keep g whole and current, and rrKept, the (weighted) r'r, for the
    // set's checks, while r itself is left as the last check made it. gram
    // holds A'VA in full, centred with an intercept, column j at gram[j*N].
    bool gramMode = false;
    std::vector<double> gram;
    double rrKept = 0.0;
    // The face the last epoch ended on (2j + 1 for x_j > 0, 2j otherwise)
    // and the one being noted after this epoch, the lambda the step was
    // last tried at, and the step's factor and solution (face_step).
    std::vector<uint64_t> lastFace, face;
    double faceTriedAt = -1.0;
    std::vector<double> faceFactor, faceStep;
    // Whether r, g and the whole problem's sums below describe x as it
    // stands: set by check_whole, cleared by whatever moves x (a sweep, a
    // start from a given x). Never inferred from where x is.
    bool keptFresh = false;
    double rr = 0.0, rb = 0.0, l1 = 0.0, l2 = 0.0;
    bool outside = false;

    State(const LassoProblem& p, const LassoSettings& s);

    // The columns' norms, then what they fix: the penalties, which columns
    // are held, the first-order cases.
    void prepare_columns();

    // Over rows: v'v into s.a and v'(b - mean(b)) into s.b (b itself
    // without an intercept), for a residual or a dual point v.
    void add_residual_sums(Sums& s, const double* v, Range rows) const;

    // The coordinates theta must be orthogonal to at lambda and x: no
    // penalty, a column, and a side without a bound with x_j off any bound
    // it has.
    std::vector<uint64_t> orthogonal_coordinates(double lambda) const;
    bool projection_in_reach(uint64_t k) const;
    void factor_projection(const std::vector<uint64_t>& F);
    // The lower triangle of the Gram matrix of these columns (a_i'Va_j,
    // centred with an intercept: less W*mean_i*mean_j, W the rows' total
    // weight), column by column.
    void gram_of(const std::vector<uint64_t>& columns, std::vector<double>& gram) const;
    // theta = r - U*c, c the least-squares fit of r on the columns U of
    // those coordinates (centred with an intercept), its sums and A'theta,
    // whose entries for U are set to the 0 they are but for rounding.
    // False when there are none, too many for a dense factor, or when
    // rounding leaves theta further from orthogonal than kOrthogonalShare.
    bool project_dual_point(double lambda);
    void form_dual_point(const std::vector<double>& c, unsigned active);
    bool orthogonal_enough(const std::vector<uint64_t>& F) const;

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

    // Runs task on `active` members, then acts on the host's signals (or,
    // on a thread of its own, on the caller's cancel flag). With a team of
    // several, the phase's time goes to the chooser.
    template <class Task>
    void phase(unsigned active, const Task& task) {
        for (Sums& s : sums) s = Sums();
        if (team.size() == 1) {
            team.run(1, task);
        } else {
            const Clock::time_point start = Clock::now();
            team.run(active, task);
            chooser.record(seconds_since(start), team.last_hand_off());
        }
        if (settings.cancel) {
            if (settings.cancel->load(std::memory_order_relaxed)) throw LassoCancelled();
        } else if (front_end::signal_pending()) {
            front_end::act_on_signal();
        }
    }

    // The members for the phases that follow: at most `workers`, one per
    // kStoredPer...Worker entries of work and no more than `items`, and
    // of those, what the chooser finds worth handing out.
    unsigned members_for(uint64_t work, uint64_t perMember, uint64_t items, PhaseChooser::Kind kind) {
        const uint64_t most = std::min<uint64_t>({workers, std::max<uint64_t>(1, work / perMember), std::max<uint64_t>(1, items)});
        return chooser.begin(static_cast<double>(work), static_cast<unsigned>(most), kind);
    }
    unsigned check_members() {
        return members_for(A().stored() + M + N, lasso_tuning::kStoredPerCheckWorker, N, PhaseChooser::kWholeCheck);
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

    // Row i's weight in the loss: 1 without weights, where a product by it
    // changes no bit.
    double row_weight(uint64_t i) const { return problem.weights ? problem.weights[i] : 1.0; }

    // a_j'Vv (a_j'v without weights).
    double column_dot(uint64_t j, const double* v) const {
        const double* values = A().values;
        const uint64_t* rows = A().rowIndex;
        double s = 0.0;
        if (problem.weights) {
            const double* w = problem.weights;
            for (uint64_t k = A().colStart[j]; k < A().colStart[j + 1]; ++k)
                s = s + values[k] * (w[rows[k]] * v[rows[k]]);
            return s;
        }
        for (uint64_t k = A().colStart[j]; k < A().colStart[j + 1]; ++k) s = s + values[k] * v[rows[k]];
        return s;
    }

    // a_j'Va_j (||a_j||^2 without weights).
    double column_norm2(uint64_t j) const {
        const double* values = A().values;
        double s = 0.0;
        if (problem.weights) {
            const double* w = problem.weights;
            for (uint64_t k = A().colStart[j]; k < A().colStart[j + 1]; ++k)
                s = s + values[k] * (w[A().rowIndex[k]] * values[k]);
            return s;
        }
        for (uint64_t k = A().colStart[j]; k < A().colStart[j + 1]; ++k) s = s + values[k] * values[k];
        return s;
    }

    bool values_finite();
    // The first column whose squared norm (centred, where the problem
    // centres) overflows, or N: the norms are computed here, once.
    uint64_t overflowing_column();

    void column_norms();
    bool normsKnown = false;
    // Every column's row indices strictly ascending (found with the norms):
    // a column's rows of a block are then found by a search.
    bool rowsAscending = false;

    // s_j; 0 without rows, where every column is constant.
    double deviation(uint64_t j) const { return weightSum > 0.0 ? std::sqrt(centredNorm2[j] / weightSum) : 0.0; }

    // The sum, mean and centred squared norm of column j over all M rows,
    // the rows not stored counted as zeros; constant when every entry is
    // the same (decided on the entries, not on a norm that rounding leaves
    // just above 0). With weights the sums are weighted, and only the rows
    // of weight above 0 decide whether the column is constant.
    void centre_column(uint64_t j);
    void centre_weighted_column(uint64_t j);

    // r = b - Ax from x itself, then g = A'r and the sums of the gap that
    // do not depend on lambda. The columns are added into r in ascending
    // order, on the calling thread; the rest is shared. With an
    // intercept, r is the centred residual b - Ax - c, c = mean(b - Ax).
    void check_whole();

    // mean(b - Ax) = mean(b) - sum_j x_j*mean(a_j).
    double intercept_at_x(unsigned active);

    struct Gap {
        double primal, dual, firstOrder;
    };

    // The certificate at lambda from the last whole check: the dual point
    // scale*r (scale*theta where columns are projected
    // out of it), the scale the largest up to 1 that keeps it feasible.
    Gap evaluate_whole(double lambda);

    // --- the working set

    void set_from(const std::vector<char>& keep);

    // The sequential strong rule, from z: the coordinates away from it and
    // those pushed out of it by at least `threshold` times their slope (an
    // unpenalised one always).
    void strong_set(double threshold);

    // Adds the coordinates outside the set whose condition fails at lambda.
    bool add_violators(double lambda);

    void find_away();

    unsigned sweep_members(const Coordinates& c) {
        return members_for(c.total(), lasso_tuning::kStoredPerSweepWorker, c.size(), PhaseChooser::kSweep);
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
    void move_offset(OffsetView& view, double move);

    template <bool kShared>
    void publish_offset(OffsetView& view);

    // One update of coordinate j; returns what it changed P by.
    template <bool kShared>
    double update(uint64_t j, double lambda, OffsetView& view);

    // One sweep over c; returns the change in P its updates add up to.
    double sweep(const Coordinates& c, double lambda);
    // The same from A'A, on the calling thread; one update of coordinate j.
    double gram_sweep(const Coordinates& c, double lambda);
    double gram_update(uint64_t j, double lambda);
    void form_gram();
    // The step to the minimum on the face of x (lasso_tuning::kFaceStepEpochs);
    // returns the change in P, 0 where none was taken.
    double face_step(double lambda);
    bool face_again(double lambda);

    // An epoch: a sweep over the set, then sweeps over its coordinates away
    // from z (glmnet's active-set cycling: the others mostly stay at z),
    // until one lowers P by at most kAwayShare of what the sweep over the
    // set did, or kAwaySweeps of them. Returns the change in P.
    double epoch(double lambda);

    // The gap of the problem in the set's coordinates, the others held at
    // z, from the kept r: with g_S = A_S'r, b_S = r + A_S x_S, so
    // theta'b_S = scale*(r'r + x_S'g_S). P returned is the whole problem's.
    // With an intercept, r and A_S are the centred ones (r - offset).
    struct SetGap {
        double primal, relgap, firstOrder;
    };
    SetGap check_set(double lambda);

    // Moves x to x0 projected into the box; true, and the kept sums stale,
    // when that moved it.
    bool start_from(const double* x0);

    void print_check(uint64_t epochs, double primal, double relgap, const char* what, Clock::time_point started);
};

}  // namespace engines
