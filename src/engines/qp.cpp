#include "qp.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "front_end.h"
#include "idle_cores.h"
#include "lapack.h"
#include "qp_newton.h"
#include "qp_parts.h"

namespace engines::qp {

namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
// The coordinates one block of a large sweep takes: their steps run on the
// calling thread, the update of g that follows on the team.
constexpr uint64_t kBlock = 64;
// Entries of Q per worker worth starting for a solve.
constexpr uint64_t kEntriesPerWorker = 1 << 18;
// A working set this small is swept on its own entries of Q, gathered (at
// most 2 MB), as long as the sweeps cost about kLocalWork updates of g.
constexpr size_t kLocalSet = 512;
constexpr uint64_t kLocalWork = 16;
// Sweeps of a small working set before its first Newton phase; the next
// comes soon after one that lowered the objective without settling, else
// after twice as many sweeps as before.
constexpr uint64_t kFirstNewton = 4;
// Sweeps of a large working set before a Newton phase, which then comes when
// the sweeps since the last phase have cost as much as a round of it, or
// their pace says they would cost far more; a phase that found nothing
// lower doubles the cost the sweeps must reach next.
constexpr uint64_t kSweepsBeforeNewton = 4;
// A working set that a sweep shrank to less than this share of itself is
// still settling.
constexpr double kSettled = 0.97;
// The sweeps' pace overstates what they have left while they shrink the
// working set: a Newton phase comes when it says they would cost this many
// times as much as a round of it.
constexpr double kPatience = 8.0;
// A large working set whose sweeps' pace says they would reach the
// tolerance soon is swept on its own entries of Q, gathered, when that costs
// less: each sweep then reads n*n entries in place of p*n, from a block that
// may stay in cache. At most this many entries (32 MB): fresh memory costs a
// page fault per 4 kB on its first write, which at this size takes longer
// than the copy (the C library keeps blocks up to this size for the next
// solve); and only when the sweeps' work would at least halve: the sweeps
// on S do not see the other coordinates, and one that ought to join S later
// costs another gather.
constexpr double kGatherMost = double(1 << 22);
constexpr double kGatherGain = 2.0;

// What a pass over g says of the current x.
struct Scan {
    double residual;   // relative; NaN when any r_j is
    double objective;
};

// The curvature of one sweep's move d along Q, d'Qd, and what rounding can
// make of it for a positive semidefinite Q, where |Q_jk| <= sqrt(Q_jj*Q_kk):
// a sum of n*n products and sums over n coordinates is off by at most
// n*n*eps*D, D = sum of Q_jj*d_j^2. A d'Qd below -4 times the bound is
// negative curvature, not rounding; one within 4 times it may be none.
struct Curvature {
    double dQd = 0.0;
    double bound = 0.0;
    double squares = 0.0;  // d'd
    bool negative() const { return dQd < -4.0 * bound; }
    bool maybe_flat() const { return dQd <= 4.0 * bound; }
};

// A block sweep assembles d'Qd coordinate by coordinate in the order of the
// sweep: d_j*(Q_jj*d_j + 2*sum of Q_jk*d_k over the k moved before j). The
// moves of earlier blocks reach it through g, so it costs no read of Q; the
// additions to each row of g round relative to g_j itself, which adds
// n*eps*(|g_j at the sweep's start| + |g_j at the block's start|)*|d_j| to
// the bound.
class SweepCurvature {
public:
    void add(double dj, double qjj, double withinBlock, double gBlock, double gSweep) {
        dQd_ = dQd_ + dj * (qjj * dj + 2.0 * (withinBlock + (gBlock - gSweep)));
        diagonal_ = diagonal_ + qjj * dj * dj;
        gradient_ = gradient_ + std::fabs(dj) * (std::fabs(gBlock) + std::fabs(gSweep));
        squares_ = squares_ + dj * dj;
    }
    Curvature over(uint64_t swept) const {
        const double n = static_cast<double>(swept);
        return Curvature{dQd_, kEpsilon * n * (n * diagonal_ + gradient_), squares_};
    }

private:
    double dQd_ = 0.0, diagonal_ = 0.0, gradient_ = 0.0, squares_ = 0.0;
};

// d'Qd and |d|'|Q||d| for d on the coordinates cols (moves w), from Q's
// entries: for a move that may be a ray of unbounded descent.
struct ExactCurvature {
    double dQd = 0.0, magnitude = 0.0;
};
ExactCurvature exact_curvature(const double* Q, uint64_t ld, const std::vector<uint64_t>& cols,
                               const std::vector<double>& w) {
    ExactCurvature e;
    for (size_t b = 0; b < cols.size(); ++b) {
        const double* column = Q + cols[b] * ld;
        double s = 0.0, sAbs = 0.0;
        for (size_t a = 0; a < cols.size(); ++a) {
            s = s + column[cols[a]] * w[a];
            sAbs = sAbs + std::fabs(column[cols[a]] * w[a]);
        }
        e.dQd = e.dQd + w[b] * s;
        e.magnitude = e.magnitude + std::fabs(w[b]) * sAbs;
    }
    return e;
}

// What a block sweep reads and moves: Q itself, where the working set's
// coordinates are Q's indices, or the gathered Q(S, S) of a large working
// set S, with g and x kept on S, where they are positions in S.
struct Area {
    const double* M;
    uint64_t ld;  // M's leading dimension and the rows of g
    double* g;
    double* x;
    bool gathered;
    // Where the sweep's t-th coordinate sits in M, g and x.
    uint64_t at(size_t t, const std::vector<uint64_t>& working) const { return gathered ? t : working[t]; }
    // The coordinate that sits at `at`.
    uint64_t index(uint64_t at, const std::vector<uint64_t>& working) const { return gathered ? working[at] : at; }
};

// How an epoch ended, when it ends the solve.
struct Epoch {
    bool goOn = true;
    Reason reason = Reason::MaxEpochs;
    double curvature = 0.0;
    static Epoch stop(Reason r, double curvature = 0.0) { return Epoch{false, r, curvature}; }
};

class Solver {
public:
    Solver(WorkerTeam& team, const Problem& problem, const Settings& settings, double* x)
        : team_(team), pr_(problem), set_(settings), box_(problem.lower, problem.upper), x_(x), g_(problem.p),
          lambda_(problem.lambda > 0 ? problem.lambda : 0.0) {
        working_.reserve(pr_.p);
        gSweep_.reserve(pr_.p);
    }

    Result run() {
        started_ = std::chrono::steady_clock::now();
        const lapack::SingleThreadedCalls singleThreadedBlas;
        start_point();
        Result result;
        Scan s = scan();
        result.objective.push_back(s.objective);
        while (true) {
            if (!std::isfinite(s.objective)) {
                result.reason = Reason::NotFinite;
            } else if (s.residual <= set_.tol) {
                result.reason = Reason::Tol;
            } else if (result.epochs >= set_.maxEpochs) {
                result.reason = Reason::MaxEpochs;
            } else {
                previousResidual_ = s.residual;
                const Epoch e = epoch();
                ++result.epochs;
                s = scan();
                result.objective.push_back(s.objective);
                progress_line(result.epochs, s);
                if (e.goOn) continue;
                result.reason = e.reason;
                result.curvature = e.curvature;
            }
            break;
        }
        result.residual = s.residual;
        return result;
    }

private:
    const double& q(uint64_t i, uint64_t j) const { return pr_.Q[i + j * pr_.p]; }
    // A coordinate's step counts in the residual by sqrt(Q_jj) times its
    // length: so measured, it does not change when x_j is scaled.
    double weight(uint64_t j) const { return std::sqrt(q(j, j)); }

    // x into the box, and g = Qx - c; first at z, the box's point nearest 0,
    // for the residual's denominator, then moved to x.
    void start_point() {
        std::vector<uint64_t> cols;
        std::vector<double> w;
        std::vector<double> z(pr_.p);
        for (uint64_t j = 0; j < pr_.p; ++j) {
            z[j] = box_.clamp(0.0, j);
            g_[j] = -pr_.c[j];
            if (z[j] != 0.0) {
                cols.push_back(j);
                w.push_back(z[j]);
            }
        }
        add_columns_by_rows(team_, g_.data(), pr_.Q, pr_.p, pr_.p, cols, w);
        double atZ = 0.0;
        for (uint64_t j = 0; j < pr_.p; ++j) {
            const double r = weight(j) * std::fabs(z[j] - step_target(z[j], g_[j], q(j, j), lambda_, box_, j));
            if (r > atZ) atZ = r;
        }
        residualScale_ = atZ > 0.0 && std::isfinite(atZ) ? atZ : 1.0;
        cols.clear();
        w.clear();
        for (uint64_t j = 0; j < pr_.p; ++j) {
            x_[j] = box_.clamp(x_[j], j);
            if (x_[j] != z[j]) {
                cols.push_back(j);
                w.push_back(x_[j] - z[j]);
            }
        }
        add_columns_by_rows(team_, g_.data(), pr_.Q, pr_.p, pr_.p, cols, w);
    }

    // Free to move either way: inside the box and, with an L1 term, off 0.
    bool free_inside(double xj, uint64_t j) const { return box_.inside(xj, j) && (lambda_ == 0.0 || xj != 0.0); }

    // Coordinate j belongs to a working set when its step would move it or
    // it is free to move either way.
    bool works(double xj, double target, uint64_t j) const { return target != xj || free_inside(xj, j); }

    // The residual and the objective at x, and the next working set.
    Scan scan() {
        working_.clear();
        double worst = 0.0, xg = 0.0, l1 = 0.0;
        for (uint64_t j = 0; j < pr_.p; ++j) {
            const double xj = x_[j];
            const double t = step_target(xj, g_[j], q(j, j), lambda_, box_, j);
            const double r = weight(j) * std::fabs(xj - t);
            if (r > worst || std::isnan(r)) worst = std::isnan(worst) ? worst : r;
            xg = xg + xj * (g_[j] - pr_.c[j]);
            l1 = l1 + std::fabs(xj);
            if (works(xj, t, j)) working_.push_back(j);
        }
        // 0.5*x'Qx - c'x = 0.5*x'(g - c) with g = Qx - c.
        return Scan{worst / residualScale_, 0.5 * xg + lambda_ * l1 + pr_.objConst};
    }

    // A sweep of the working set, or a Newton step on it: a small one on its
    // own entries of Q, gathered; a large one block by block, or by a
    // Newton step when one is due.
    Epoch epoch() {
        if (front_end::signal_pending()) front_end::act_on_signal();
        swept_ = working_.size();
        if (swept_ <= kLocalSet) return local_sweeps();
        if (gather_pays()) return gathered_sweeps();
        if (newton_due()) return global_newton();
        return global_sweep();
    }

    // Steps this small meet a quarter of the tolerance.
    double within() const { return 0.25 * set_.tol * residualScale_; }

    // --- a large working set

    // The multiply-adds of a Newton step on m coordinates, in the sweeps'
    // currency: the gather, the factor, the solves and trials, the update.
    double newton_cost(double m) const {
        return m * m + m * m * m / (3.0 * kFactorSpeed) + 8.0 * m * m + static_cast<double>(pr_.p) * m;
    }

    bool newton_due() const {
        if (sweepsSinceNewton_ < kSweepsBeforeNewton) return false;
        const double m = static_cast<double>(swept_);
        const double cost = newtonCost_ * newton_cost(m);
        if (workSinceNewton_ >= cost) return true;
        // While the sweeps shrink the working set, they are finding the face.
        if (!settled()) return false;
        return sweeps_left() * static_cast<double>(pr_.p) * m > kPatience * cost;
    }

    bool settled() const { return static_cast<double>(swept_) >= kSettled * static_cast<double>(sweptBefore_); }

    // The sweeps left to the tolerance at the residual's fall per sweep
    // since the first one after the last Newton phase (the max-norm residual
    // is a rough gauge sweep by sweep); infinite when it does not fall.
    double sweeps_left() const {
        const double sweeps = static_cast<double>(sweepsSinceNewton_ - 1);
        const double pace = std::pow(previousResidual_ / afterFirst_, 1.0 / sweeps);
        if (!(pace < 1.0)) return std::numeric_limits<double>::infinity();
        return std::log(set_.tol / previousResidual_) / std::log(pace);
    }

    // Sweeps on the gathered Q(S, S) for the sweeps left, with the gather
    // and the one update of g after them, against the sweeps on Q and
    // against a Newton step: for a settled working set at a steady pace.
    bool gather_pays() const {
        if (sweepsSinceNewton_ < kSweepsBeforeNewton || !settled()) return false;
        const double n = static_cast<double>(swept_), p = static_cast<double>(pr_.p);
        if (n * n > kGatherMost) return false;
        const double left = sweeps_left();
        const double gathered = n * n * (left + 1.0) + p * n;
        return kGatherGain * gathered < left * p * n && gathered < newtonCost_ * newton_cost(n);
    }

    Epoch global_newton() {
        const Face face{pr_.Q, pr_.p, pr_.p, nullptr, pr_.c, &box_, lambda_};
        const StepOutcome o = newton_.run(team_, face, within(), x_, g_.data());
        sweepsSinceNewton_ = 0;
        workSinceNewton_ = 0.0;
        newtonCost_ = o.kind == StepKind::NoDescent ? 2.0 * newtonCost_ : 1.0;
        return step_outcome(o);
    }

    static Epoch step_outcome(const StepOutcome& o) {
        if (o.kind == StepKind::Indefinite) return Epoch::stop(Reason::Indefinite, o.curvature);
        if (o.kind == StepKind::Unbounded) return Epoch::stop(Reason::Unbounded);
        return Epoch{};
    }

    // A block sweep of the working set on Q itself; from the fifth since
    // the start or the last Newton phase on, carried on along its move.
    Epoch global_sweep() {
        const Area a{pr_.Q, pr_.p, g_.data(), x_, false};
        const bool extend = sweepsSinceNewton_ >= kSweepsBeforeNewton;
        if (extend) gBefore_.assign(a.g, a.g + a.ld);
        const Epoch e = block_sweep(a);
        if (extend && e.goOn) extend_sweep(a);
        if (sweepsSinceNewton_ == 1) afterFirst_ = previousResidual_;
        count_sweeps(1, static_cast<double>(pr_.p) * static_cast<double>(swept_));
        return e;
    }

    // The sweep moved x by d (sweepCols_, sweepSteps_) and g by Qd, its
    // change. While no coordinate passes a bound, or 0 with an L1 term, the
    // objective along x + t*d is a quadratic in t, least at
    // t = -(g'd + lambda*sign(x)'d) / d'Qd; x goes on to there, or to the
    // first bound or 0 before it, and g with it by t*Qd, which costs no read
    // of Q. Where the sweeps converge at a steady pace their moves line up,
    // and this saves about a third of them.
    void extend_sweep(const Area& a) {
        double dQd = 0.0, slope = 0.0, room = std::numeric_limits<double>::infinity();
        for (size_t b = 0; b < sweepCols_.size(); ++b) {
            const uint64_t at = sweepCols_[b], j = a.index(at, working_);
            const double dj = sweepSteps_[b], xj = a.x[at];
            dQd = dQd + dj * (a.g[at] - gBefore_[at]);
            slope = slope + a.g[at] * dj;
            if (lambda_ > 0.0) slope = slope + (xj > 0.0 ? lambda_ * dj : -lambda_ * dj);
            room = std::min(room, room_along(xj, dj, j));
        }
        if (!(dQd > 0.0) || !(slope < 0.0)) return;
        const double t = std::min(-slope / dQd, room);
        if (!(t > 0.0) || !std::isfinite(t)) return;
        for (size_t b = 0; b < sweepCols_.size(); ++b) {
            const uint64_t at = sweepCols_[b];
            a.x[at] = onto_piece(a.x[at], a.x[at] + t * sweepSteps_[b], a.index(at, working_));
        }
        for (uint64_t i = 0; i < a.ld; ++i) a.g[i] = a.g[i] + t * (a.g[i] - gBefore_[i]);
    }

    // How far x_j may go along dj (in units of dj) before a bound, or 0 with
    // an L1 term (at 0 already: not at all).
    double room_along(double xj, double dj, uint64_t j) const {
        double room = dj > 0.0 ? (box_.upper(j) - xj) / dj : (box_.lower(j) - xj) / dj;
        if (lambda_ > 0.0 && (xj == 0.0 || (xj > 0.0) != (dj > 0.0))) room = std::min(room, -xj / dj);
        return room;
    }

    // Where x_j carried on to `to` lands: at the end of its piece at most,
    // which rounding may have passed by an ulp.
    double onto_piece(double xj, double to, uint64_t j) const {
        to = box_.clamp(to, j);
        return lambda_ > 0.0 && (to > 0.0) != (xj > 0.0) ? 0.0 : to;
    }

    void count_sweeps(uint64_t sweeps, double work) {
        sweptBefore_ = swept_;
        sweepsSinceNewton_ = sweepsSinceNewton_ + sweeps;
        workSinceNewton_ = workSinceNewton_ + work;
    }

    // The working set block by block, each block's moves then added to g by
    // the team. The host's signals are acted on before every sweep and
    // between blocks; a small set's sweeps, a few updates' work, run
    // without a break.
    Epoch block_sweep(const Area& a) {
        SweepCurvature k;
        Ray ray;
        gSweep_.resize(swept_);
        for (size_t t = 0; t < swept_; ++t) gSweep_[t] = a.g[a.at(t, working_)];
        sweepCols_.clear();
        sweepSteps_.clear();
        largestStep_ = 0.0;
        for (size_t first = 0; first < swept_; first += kBlock) {
            if (first > 0 && front_end::signal_pending()) front_end::act_on_signal();
            const size_t n = std::min<size_t>(kBlock, swept_ - first);
            block_steps(a, first, n, k, ray);
            add_columns_by_rows(team_, a.g, a.M, a.ld, a.ld, movedCols_, movedSteps_);
        }
        return swept(k.over(swept_), ray, a.M, a.ld);
    }

    // After a sweep whose move was d: negative curvature ends the solve, and
    // so does a d that is a ray of unbounded descent (checked on Q's
    // entries when the sweep's own sums allow it).
    Epoch swept(const Curvature& k, const Ray& ray, const double* Q, uint64_t ld) const {
        if (k.negative()) return Epoch::stop(Reason::Indefinite, k.dQd / k.squares);
        if (!k.maybe_flat() || !ray.may_be_unbounded(lambda_)) return Epoch{};
        const ExactCurvature e = exact_curvature(Q, ld, sweepCols_, sweepSteps_);
        return ray.unbounded(e.dQd, e.magnitude, lambda_) ? Epoch::stop(Reason::Unbounded) : Epoch{};
    }

    // The steps of working_[first .. first+n-1], one after another on the
    // calling thread, each from g corrected by the block's moves before it,
    // in the order the rows of g will add them; the largest, weighted as in
    // the residual (NaN when a step is), kept in largestStep_.
    void block_steps(const Area& a, size_t first, size_t n, SweepCurvature& k, Ray& ray) {
        movedCols_.clear();
        movedSteps_.clear();
        for (size_t t = first; t < first + n; ++t) {
            const uint64_t j = working_[t], at = a.at(t, working_);
            const double* row = a.M + at;
            double gj = a.g[at];
            double within = 0.0;
            for (size_t m = 0; m < movedCols_.size(); ++m) {
                const double term = row[movedCols_[m] * a.ld] * movedSteps_[m];
                gj = gj + term;
                within = within + term;
            }
            const double d = row[at * a.ld];
            const double target = step_target(a.x[at], gj, d, lambda_, box_, j);
            const double dj = target - a.x[at];
            const double weighed = std::sqrt(d) * std::fabs(dj);
            if (!(weighed <= largestStep_)) largestStep_ = weighed;
            if (dj == 0.0) continue;
            a.x[at] = target;
            movedCols_.push_back(at);
            movedSteps_.push_back(dj);
            sweepCols_.push_back(at);
            sweepSteps_.push_back(dj);
            k.add(dj, d, within, a.g[at], gSweep_[t]);
            ray.add(dj, pr_.c[j], box_, j);
            prefetch_for_block(a, at, t + 1, first + n);
        }
    }

    // The block's later steps read column `at` at their rows: scattered, and
    // each a miss that the chain of steps would wait for. Asked for now,
    // they arrive while the steps go on.
    void prefetch_for_block(const Area& a, uint64_t at, size_t from, size_t end) const {
        const double* column = a.M + at * a.ld;
        for (size_t t = from; t < end; ++t) __builtin_prefetch(column + a.at(t, working_));
    }

    // --- a large working set on its own entries of Q

    // Block sweeps of S on Q(S, S), gathered, with g kept on S, for as long
    // as a small set's sweeps would run or twice the sweeps left, until a
    // sweep's steps are all within a quarter of the tolerance; then the team
    // adds the whole move to g. Each sweep is checked, and carried on along
    // its move, as a sweep on Q is.
    Epoch gathered_sweeps() {
        const size_t n = swept_;
        const double left = sweeps_left();
        gather_local();
        const Area a{local_.data(), n, gLocal_.data(), xLocal_.data(), true};
        const uint64_t most = std::max<uint64_t>(kLocalWork * pr_.p / n, static_cast<uint64_t>(2.0 * left));
        Epoch e;
        uint64_t sweeps = 0;
        while (sweeps < most && e.goOn) {
            if (sweeps > 0 && front_end::signal_pending()) front_end::act_on_signal();
            gBefore_.assign(a.g, a.g + a.ld);
            e = block_sweep(a);
            ++sweeps;
            if (largestStep_ <= within()) break;
            if (e.goOn) extend_sweep(a);
        }
        note_local_move();
        commit_local();
        const double nn = static_cast<double>(n) * static_cast<double>(n);
        count_sweeps(sweeps, nn * static_cast<double>(sweeps + 1) + static_cast<double>(pr_.p) * static_cast<double>(n));
        return e;
    }

    // --- a small working set

    // A small working set S: its entries Q(S, S) gathered, then sweep after
    // sweep over S alone, its gradient kept on S, with a Newton step now and
    // then, until a sweep's steps are all within a quarter of the tolerance,
    // or the sweeps have done about kLocalWork times the work of the one
    // update of g that follows, by the team, with the whole move.
    Epoch local_sweeps() {
        const size_t n = swept_;
        gather_local();
        const uint64_t most = std::max<uint64_t>(1, kLocalWork * pr_.p / std::max<size_t>(n, 1));
        uint64_t nextNewton = kFirstNewton;
        Epoch e;
        for (uint64_t sweep = 1; sweep <= most; ++sweep) {
            if (local_sweep() <= within()) break;
            if (sweep != nextNewton) continue;
            const StepOutcome o = local_newton();
            e = step_outcome(o);
            if (!e.goOn) break;
            // A step that found no descent may have met a Q(S, S) that is
            // not semidefinite: a move that shows it ends the sweeps before x
            // runs off.
            if (o.kind == StepKind::NoDescent && (note_local_move(), local_curvature().negative())) break;
            nextNewton = o.kind == StepKind::Moved && !o.answer ? sweep + kFirstNewton : 2 * sweep;
        }
        note_local_move();
        const Curvature k = local_curvature();
        const Ray ray = local_ray();
        const Epoch after = swept(k, ray, local_.data(), n);
        commit_local();
        return e.goOn ? after : e;
    }

    // Q(S, S) column by column, the columns split among the team.
    void gather_local() {
        const size_t n = swept_;
        local_.resize(n * n);
        xLocal_.resize(n);
        gLocal_.resize(n);
        for (size_t t = 0; t < n; ++t) {
            xLocal_[t] = x_[working_[t]];
            gLocal_[t] = g_[working_[t]];
        }
        const unsigned active = members_for(team_, n * n);
        team_.run(active, [&](unsigned member) {
            for (size_t t = n * member / active; t < n * (member + 1) / active; ++t) {
                const double* column = pr_.Q + working_[t] * pr_.p;
                double* into = local_.data() + t * n;
                for (size_t s = 0; s < n; ++s) into[s] = column[working_[s]];
            }
        });
    }

    // One sweep over S in order; its largest step, weighted as in the
    // residual (NaN when a step is).
    double local_sweep() {
        const size_t n = swept_;
        double largest = 0.0;
        for (size_t t = 0; t < n; ++t) {
            const double* column = local_.data() + t * n;
            const double target = step_target(xLocal_[t], gLocal_[t], column[t], lambda_, box_, working_[t]);
            const double dj = target - xLocal_[t];
            const double weighed = std::sqrt(column[t]) * std::fabs(dj);
            if (!(weighed <= largest)) largest = weighed;
            if (dj == 0.0) continue;
            xLocal_[t] = target;
            add_scaled(gLocal_.data(), column, dj, n);
        }
        return largest;
    }

    // A Newton phase on S, with S's entries of Q.
    StepOutcome local_newton() {
        const Face face{local_.data(), swept_, swept_, working_.data(), pr_.c, &box_, lambda_};
        return newton_.run(team_, face, within(), xLocal_.data(), gLocal_.data());
    }

    // S's move so far, d: the positions in S that moved and by how much.
    void note_local_move() {
        sweepCols_.clear();
        sweepSteps_.clear();
        for (size_t t = 0; t < swept_; ++t) {
            const double dj = xLocal_[t] - x_[working_[t]];
            if (dj == 0.0) continue;
            sweepCols_.push_back(t);
            sweepSteps_.push_back(dj);
        }
    }

    // x takes S's move, and the team adds it to g.
    void commit_local() {
        movedCols_.clear();
        for (size_t b = 0; b < sweepCols_.size(); ++b) {
            const uint64_t j = working_[sweepCols_[b]];
            x_[j] = xLocal_[sweepCols_[b]];
            movedCols_.push_back(j);
        }
        add_columns_by_rows(team_, g_.data(), pr_.Q, pr_.p, pr_.p, movedCols_, sweepSteps_);
    }

    // d'Qd of S's move d from the gathered entries: n*n products.
    Curvature local_curvature() const {
        Curvature k;
        double diagonal = 0.0;
        const size_t n = swept_;
        const ExactCurvature e = exact_curvature(local_.data(), n, sweepCols_, sweepSteps_);
        for (size_t b = 0; b < sweepCols_.size(); ++b) {
            const double dt = sweepSteps_[b];
            diagonal = diagonal + local_[sweepCols_[b] * (n + 1)] * dt * dt;
            k.squares = k.squares + dt * dt;
        }
        k.dQd = e.dQd;
        k.bound = kEpsilon * static_cast<double>(n) * static_cast<double>(n) * diagonal;
        return k;
    }

    Ray local_ray() const {
        Ray ray;
        for (size_t b = 0; b < sweepCols_.size(); ++b) {
            const uint64_t j = working_[sweepCols_[b]];
            ray.add(sweepSteps_[b], pr_.c[j], box_, j);
        }
        return ray;
    }

    void progress_line(uint64_t epoch, const Scan& s) const {
        if (!set_.progress) return;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
        front_end::print("%s: epoch %llu  objective %.12g  residual %.3g  %.3f s\n", set_.name,
                         static_cast<unsigned long long>(epoch), s.objective, s.residual, seconds);
    }

    WorkerTeam& team_;
    const Problem& pr_;
    const Settings& set_;
    const Box box_;
    double* const x_;
    std::vector<double> g_;
    const double lambda_;
    double residualScale_ = 1.0;    // max_j sqrt(Q_jj)*|r_j| at z
    std::vector<uint64_t> working_;
    std::vector<double> gSweep_;    // g on the working set at the sweep's start
    std::vector<double> gBefore_;   // all of g before a sweep that is carried on
    double largestStep_ = 0.0;      // of the last block sweep, weighted
    size_t swept_ = 0;
    std::vector<uint64_t> movedCols_;
    std::vector<double> movedSteps_;
    // An epoch's move d: its coordinates (positions in S for a small set)
    // and its entries.
    std::vector<uint64_t> sweepCols_;
    std::vector<double> sweepSteps_;
    // When a large working set gets its Newton step.
    uint64_t sweepsSinceNewton_ = 0;
    double workSinceNewton_ = 0.0;
    double newtonCost_ = 1.0;       // the share of a step's cost the sweeps must reach
    double previousResidual_ = 0.0; // at the scan before this epoch
    double afterFirst_ = 0.0;       // after the first block sweep since the last phase
    size_t sweptBefore_ = 0;        // the working set of the last block sweep
    NewtonPhase newton_;
    std::vector<double> local_;     // Q(S, S) of a working set S, column by column
    std::vector<double> xLocal_, gLocal_;
    std::chrono::steady_clock::time_point started_;
};

}  // namespace

unsigned useful_workers(uint64_t p, unsigned most) {
    const uint64_t worth = std::max<uint64_t>(1, p * p / kEntriesPerWorker);
    return static_cast<unsigned>(std::min<uint64_t>(worth, std::max(most, 1u)));
}

unsigned team_size(uint64_t asked, uint64_t p) { return useful_workers(p, workers_on_idle_cores(asked, true)); }

Result solve(WorkerTeam& team, const Problem& problem, const Settings& settings, double* x) {
    return Solver(team, problem, settings, x).run();
}

}  // namespace engines::qp
