#include "qp.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "coordinate_step.h"
#include "cholesky.h"
#include "front_end.h"

namespace engines::qp {

namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
// The coordinates one block of a large sweep takes: their steps run on the
// calling thread, the update of g that follows on the team.
constexpr uint64_t kBlock = 64;
// Multiply-adds a member of a phase should have at least: below this, waking
// one more member costs more than the work it takes over.
constexpr uint64_t kWorkPerMember = 16384;
// Rows of g a member takes are whole cache lines, so that no two members
// write one line.
constexpr uint64_t kRowAlignment = 8;
// The checks' tiles: a tile pair reads 2*kTile*kTile values, whose strided
// half stays in the first-level cache.
constexpr uint64_t kTile = 64;
// A working set this small is swept on its own entries of Q, gathered (at
// most 2 MB), as long as the sweeps cost about kLocalWork updates of g.
constexpr size_t kLocalSet = 512;
constexpr uint64_t kLocalWork = 16;
// Sweeps of a small working set before its first Newton step; the next come
// after twice as many, so that the factors cost a few sweeps' work at most.
constexpr uint64_t kFirstNewton = 4;

// Rows [first, end) of member m among `active`, in whole cache lines.
struct RowRange {
    uint64_t first, end;
};
RowRange rows_of(unsigned member, unsigned active, uint64_t p) {
    const uint64_t lines = (p + kRowAlignment - 1) / kRowAlignment;
    const uint64_t per = (lines + active - 1) / active * kRowAlignment;
    const uint64_t first = std::min(p, member * per);
    return {first, std::min(p, first + per)};
}

unsigned members_for(const WorkerTeam& team, uint64_t work) {
    return static_cast<unsigned>(std::clamp<uint64_t>(work / kWorkPerMember, 1, team.size()));
}

// g[i] += sum over k of Q(i, cols[k])*w[k], for rows first .. end-1, each row
// adding the columns in increasing k: the bits of one axpy after another,
// whichever rows a member takes. Four columns at a time, so that g is read
// and written once for four columns read.
void add_columns(double* __restrict g, uint64_t first, uint64_t end, const double* Q, uint64_t p,
                 const uint64_t* cols, const double* w, size_t n) {
    size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const double* __restrict q0 = Q + cols[k] * p;
        const double* __restrict q1 = Q + cols[k + 1] * p;
        const double* __restrict q2 = Q + cols[k + 2] * p;
        const double* __restrict q3 = Q + cols[k + 3] * p;
        const double w0 = w[k], w1 = w[k + 1], w2 = w[k + 2], w3 = w[k + 3];
        for (uint64_t i = first; i < end; ++i) g[i] = g[i] + q0[i] * w0 + q1[i] * w1 + q2[i] * w2 + q3[i] * w3;
    }
    for (; k < n; ++k) {
        const double* __restrict q = Q + cols[k] * p;
        const double wk = w[k];
        for (uint64_t i = first; i < end; ++i) g[i] = g[i] + q[i] * wk;
    }
}

// The team adds Q(:, cols)*w to g, split by rows.
void add_columns_by_rows(WorkerTeam& team, double* g, const double* Q, uint64_t p, const std::vector<uint64_t>& cols,
                         const std::vector<double>& w) {
    if (cols.empty()) return;
    const unsigned active = members_for(team, p * cols.size());
    team.run(active, [&](unsigned member) {
        const RowRange r = rows_of(member, active, p);
        add_columns(g, r.first, r.end, Q, p, cols.data(), w.data(), cols.size());
    });
}

class Box {
public:
    Box(const double* lower, const double* upper) : lower_(lower), upper_(upper) {}
    // The upper bound first, then the lower one, which wins where they cross;
    // a NaN bound or a NaN t leaves t as it is.
    double clamp(double t, uint64_t j) const {
        if (upper_ != nullptr && t > upper_[j]) t = upper_[j];
        if (lower_ != nullptr && t < lower_[j]) t = lower_[j];
        return t;
    }
    // Strictly inside: a step may move x_j either way.
    bool inside(double t, uint64_t j) const {
        return (upper_ == nullptr || t < upper_[j]) && (lower_ == nullptr || t > lower_[j]);
    }

private:
    const double* lower_;
    const double* upper_;
};

// Where the coordinate step takes x_j from gradient gj, with d = Q(j, j):
// clamp(soft(x_j - gj/d, lambda/d)). The residual of j is its distance from x_j.
double step_target(double xj, double gj, double d, double lambda, const Box& box, uint64_t j) {
    double t = xj - gj / d;
    if (lambda > 0) t = shrink(t, lambda / d);
    return box.clamp(t, j);
}

// What a pass over g says of the current x.
struct Scan {
    double residual;   // max_j |r_j| / max(1, ||x||_inf); NaN when any r_j is
    double objective;
};

// The curvature of one sweep's move d along Q, d'Qd, and what rounding can
// make of it for a positive semidefinite Q, where |Q_jk| <= sqrt(Q_jj*Q_kk):
// a sum of n*n products and sums over n coordinates is off by at most
// n*n*eps*D, D = sum of Q_jj*d_j^2. A d'Qd below -4 times the bound is
// negative curvature, not rounding.
struct Curvature {
    double dQd = 0.0;
    double bound = 0.0;
    double squares = 0.0;  // d'd
    bool negative() const { return dQd < -4.0 * bound; }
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
                const Curvature k = sweep();
                ++result.epochs;
                s = scan();
                result.objective.push_back(s.objective);
                progress_line(result.epochs, s);
                if (!k.negative()) continue;
                result.reason = Reason::Indefinite;
                result.curvature = k.dQd / k.squares;
            }
            break;
        }
        result.residual = s.residual;
        return result;
    }

private:
    const double& q(uint64_t i, uint64_t j) const { return pr_.Q[i + j * pr_.p]; }

    // x into the box, and g = Qx - c: -c, then the columns where x is not 0.
    void start_point() {
        std::vector<uint64_t> cols;
        std::vector<double> w;
        for (uint64_t j = 0; j < pr_.p; ++j) {
            x_[j] = box_.clamp(x_[j], j);
            g_[j] = -pr_.c[j];
            if (x_[j] != 0.0) {
                cols.push_back(j);
                w.push_back(x_[j]);
            }
        }
        add_columns_by_rows(team_, g_.data(), pr_.Q, pr_.p, cols, w);
    }

    // The residual and the objective at x, and the next working set: every
    // coordinate a step would move, and every one free to move either way.
    Scan scan() {
        working_.clear();
        double worst = 0.0, largest = 0.0, xg = 0.0, l1 = 0.0;
        for (uint64_t j = 0; j < pr_.p; ++j) {
            const double xj = x_[j];
            const double t = step_target(xj, g_[j], q(j, j), lambda_, box_, j);
            const double r = std::fabs(xj - t);
            if (r > worst || std::isnan(r)) worst = std::isnan(worst) ? worst : r;
            largest = std::max(largest, std::fabs(xj));
            xg = xg + xj * (g_[j] - pr_.c[j]);
            l1 = l1 + std::fabs(xj);
            if (t != xj || (box_.inside(xj, j) && (lambda_ == 0.0 || xj != 0.0))) working_.push_back(j);
        }
        // 0.5*x'Qx - c'x = 0.5*x'(g - c) with g = Qx - c.
        largest_ = largest;
        return Scan{worst / std::max(1.0, largest), 0.5 * xg + lambda_ * l1 + pr_.objConst};
    }

    // One sweep of the working set: a small one on its own entries of Q,
    // gathered, a large one block by block.
    Curvature sweep() {
        if (front_end::signal_pending()) front_end::act_on_signal();
        swept_ = working_.size();
        return swept_ <= kLocalSet ? local_sweeps() : block_sweep();
    }

    // The working set block by block, each block's moves then added to g by
    // the team. The host's signals are acted on before every sweep and
    // between blocks; a small set's sweeps, a few updates' work, run
    // without a break.
    Curvature block_sweep() {
        SweepCurvature k;
        gSweep_.resize(swept_);
        for (size_t t = 0; t < swept_; ++t) gSweep_[t] = g_[working_[t]];
        for (size_t first = 0; first < swept_; first += kBlock) {
            if (first > 0 && front_end::signal_pending()) front_end::act_on_signal();
            const size_t n = std::min<size_t>(kBlock, swept_ - first);
            block_steps(first, n, k);
            add_columns_by_rows(team_, g_.data(), pr_.Q, pr_.p, movedCols_, movedSteps_);
        }
        return k.over(swept_);
    }

    // The steps of working_[first .. first+n-1], one after another on the
    // calling thread, each from g corrected by the block's moves before it,
    // in the order the rows of g will add them.
    void block_steps(size_t first, size_t n, SweepCurvature& k) {
        movedCols_.clear();
        movedSteps_.clear();
        for (size_t t = first; t < first + n; ++t) {
            const uint64_t j = working_[t];
            double gj = g_[j];
            double within = 0.0;
            for (size_t m = 0; m < movedCols_.size(); ++m) {
                const double term = q(j, movedCols_[m]) * movedSteps_[m];
                gj = gj + term;
                within = within + term;
            }
            const double d = q(j, j);
            const double target = step_target(x_[j], gj, d, lambda_, box_, j);
            const double dj = target - x_[j];
            if (dj == 0.0) continue;
            x_[j] = target;
            movedCols_.push_back(j);
            movedSteps_.push_back(dj);
            k.add(dj, d, within, g_[j], gSweep_[t]);
            prefetch_for_block(j, t + 1, first + n);
        }
    }

    // The block's later steps read column j at their rows: scattered, and
    // each a miss that the chain of steps would wait for. Asked for now,
    // they arrive while the steps go on.
    void prefetch_for_block(uint64_t j, size_t from, size_t end) const {
        const double* column = pr_.Q + j * pr_.p;
        for (size_t t = from; t < end; ++t) __builtin_prefetch(column + working_[t]);
    }

    // A small working set S: its entries Q(S, S) gathered, then sweep after
    // sweep over S alone, its gradient kept on S, until a sweep's steps are
    // all within a quarter of the tolerance, or the sweeps have done about
    // kLocalWork times the work of the one update of g that follows, by the
    // team, with the whole move.
    Curvature local_sweeps() {
        const size_t n = swept_;
        gather_local();
        const double within = 0.25 * set_.tol * std::max(1.0, largest_);
        const uint64_t most = std::max<uint64_t>(1, kLocalWork * pr_.p / std::max<size_t>(n, 1));
        uint64_t nextNewton = kFirstNewton;
        for (uint64_t sweep = 1; sweep <= most; ++sweep) {
            if (local_sweep() <= within) break;
            if (sweep != nextNewton) continue;
            const Newton step = newton_step();
            // Without a factor, Q(F, F) may be indefinite: a move that shows
            // it ends the sweeps before x runs off.
            if (step == Newton::NoFactor && local_curvature().negative()) break;
            // A step cut short by a bound or a sign leaves a smaller face:
            // the next step follows soon.
            nextNewton = step == Newton::Partial ? sweep + kFirstNewton : 2 * sweep;
        }
        const Curvature k = local_curvature();
        movedCols_.clear();
        movedSteps_.clear();
        for (size_t t = 0; t < n; ++t) {
            if (dLocal_[t] == 0.0) continue;
            x_[working_[t]] = xLocal_[t];
            movedCols_.push_back(working_[t]);
            movedSteps_.push_back(dLocal_[t]);
        }
        add_columns_by_rows(team_, g_.data(), pr_.Q, pr_.p, movedCols_, movedSteps_);
        return k;
    }

    void gather_local() {
        const size_t n = swept_;
        local_.resize(n * n);
        xLocal_.resize(n);
        gLocal_.resize(n);
        for (size_t t = 0; t < n; ++t) {
            const double* column = pr_.Q + working_[t] * pr_.p;
            for (size_t s = 0; s < n; ++s) local_[s + t * n] = column[working_[s]];
            xLocal_[t] = x_[working_[t]];
            gLocal_[t] = g_[working_[t]];
        }
    }

    // One sweep over S in order; its largest step (NaN when a step is).
    double local_sweep() {
        const size_t n = swept_;
        double largest = 0.0;
        for (size_t t = 0; t < n; ++t) {
            const double* column = local_.data() + t * n;
            const double target = step_target(xLocal_[t], gLocal_[t], column[t], lambda_, box_, working_[t]);
            const double dj = target - xLocal_[t];
            if (!(std::fabs(dj) <= largest)) largest = std::fabs(dj);
            if (dj == 0.0) continue;
            xLocal_[t] = target;
            for (size_t s = 0; s < n; ++s) gLocal_[s] = gLocal_[s] + column[s] * dj;
        }
        return largest;
    }

    // Coordinate steps crawl where Q is ill-conditioned on the coordinates
    // free inside their boxes (F): there one Newton step, by a Cholesky
    // factor of Q(F, F), reaches the minimum over the face that the others
    // hold, or goes as far towards it as the box and the signs allow (the
    // objective is a convex quadratic along the step, so any part of it
    // descends). A factor that meets a pivot not above 0 gives no step.
    enum class Newton { Whole, Partial, NoFactor };
    Newton newton_step() {
        free_.clear();
        for (size_t t = 0; t < swept_; ++t)
            if (box_.inside(xLocal_[t], working_[t]) && (lambda_ == 0.0 || xLocal_[t] != 0.0)) free_.push_back(t);
        const size_t m = free_.size(), n = swept_;
        if (m == 0) return Newton::Whole;
        factor_.resize(m * m);
        step_.resize(m);
        for (size_t b = 0; b < m; ++b) {
            for (size_t a = 0; a < m; ++a) factor_[a + b * m] = local_[free_[a] + free_[b] * n];
            const double xt = xLocal_[free_[b]];
            step_[b] = -(gLocal_[free_[b]] + (xt > 0 ? lambda_ : (xt < 0 ? -lambda_ : 0.0)));
        }
        if (!cholesky(factor_.data(), m)) return Newton::NoFactor;
        solve_with_factor(factor_.data(), m, step_.data());
        const double fraction = step_fraction();
        for (size_t b = 0; b < m; ++b) {
            const size_t t = free_[b];
            const double target = box_.clamp(xLocal_[t] + fraction * step_[b], working_[t]);
            const double dj = target - xLocal_[t];
            if (dj == 0.0) continue;
            xLocal_[t] = target;
            const double* column = local_.data() + t * n;
            for (size_t s = 0; s < n; ++s) gLocal_[s] = gLocal_[s] + column[s] * dj;
        }
        return fraction == 1.0 ? Newton::Whole : Newton::Partial;
    }

    // The largest part, up to all, of the Newton step that keeps every free
    // coordinate inside its box and, with an L1 term, on its side of 0.
    double step_fraction() const {
        double fraction = 1.0;
        for (size_t b = 0; b < free_.size(); ++b) {
            const size_t t = free_[b];
            const double xt = xLocal_[t], st = step_[b];
            const uint64_t j = working_[t];
            if (st > 0 && pr_.upper != nullptr) fraction = std::min(fraction, (pr_.upper[j] - xt) / st);
            if (st < 0 && pr_.lower != nullptr) fraction = std::min(fraction, (pr_.lower[j] - xt) / st);
            if (lambda_ > 0 && xt * st < 0) fraction = std::min(fraction, -xt / st);
        }
        return std::max(fraction, 0.0);
    }

    // d'Qd of the move over S so far (d = dLocal_, which this sets), from the
    // gathered entries: n*n products.
    Curvature local_curvature() {
        Curvature k;
        double diagonal = 0.0;
        const size_t n = swept_;
        dLocal_.resize(n);
        for (size_t t = 0; t < n; ++t) dLocal_[t] = xLocal_[t] - x_[working_[t]];
        for (size_t t = 0; t < n; ++t) {
            const double dt = dLocal_[t];
            if (dt == 0.0) continue;
            double qd = 0.0;
            for (size_t s = 0; s < n; ++s) qd = qd + local_[s + t * n] * dLocal_[s];
            k.dQd = k.dQd + dt * qd;
            diagonal = diagonal + local_[t + t * n] * dt * dt;
            k.squares = k.squares + dt * dt;
        }
        k.bound = kEpsilon * static_cast<double>(n) * static_cast<double>(n) * diagonal;
        return k;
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
    std::vector<uint64_t> working_;
    std::vector<double> gSweep_;  // g on the working set at the sweep's start
    size_t swept_ = 0;
    std::vector<uint64_t> movedCols_;
    std::vector<double> movedSteps_;
    double largest_ = 0.0;          // max |x_j| at the last scan
    std::vector<double> local_;     // Q(S, S) of a small working set S, column by column
    std::vector<double> xLocal_, gLocal_, dLocal_;
    std::vector<size_t> free_;       // a Newton step's free coordinates, positions in S
    std::vector<double> factor_, step_;
    std::chrono::steady_clock::time_point started_;
};

// The faults of the tile pair (I, J), I <= J: Q's rows of block I in the
// columns of block J against their mirror images, and on a diagonal tile the
// diagonal's values.
struct TileFaults {
    MatrixFault notFinite, asymmetric;
    void note(MatrixFault& f, MatrixFault::Kind kind, uint64_t row, uint64_t col, uint64_t p) {
        if (f.kind == MatrixFault::Kind::None || row + col * p < f.row + f.col * p) f = MatrixFault{kind, row, col};
    }
    void merge(const TileFaults& o, uint64_t p) {
        if (o.notFinite.kind != MatrixFault::Kind::None) note(notFinite, o.notFinite.kind, o.notFinite.row, o.notFinite.col, p);
        if (o.asymmetric.kind != MatrixFault::Kind::None) note(asymmetric, o.asymmetric.kind, o.asymmetric.row, o.asymmetric.col, p);
    }
};

bool finite(double v) { return v - v == 0.0; }

// True when the tile pair holds no fault: each value equal to its mirror
// and finite (v - v is 0 for finite v alone). The mirror tile Q(J, I) is
// first copied transposed into `mirror` (kTile x kTile), so that both are
// then read in order; kept branch-free, as it reads two tiles for one answer.
bool tile_clean(const double* Q, uint64_t p, uint64_t i0, uint64_t i1, uint64_t j0, uint64_t j1, double* mirror) {
    for (uint64_t i = i0; i < i1; ++i) {
        const double* row = Q + i * p;
        for (uint64_t j = j0; j < j1; ++j) mirror[(i - i0) + (j - j0) * kTile] = row[j];
    }
    bool clean = true;
    for (uint64_t j = j0; j < j1; ++j) {
        const double* a = Q + j * p;
        const double* b = mirror + (j - j0) * kTile - i0;
        const uint64_t end = std::min(i1, j + 1);
        for (uint64_t i = i0; i < end; ++i) clean &= (a[i] == b[i]) & finite(a[i]);
    }
    return clean;
}

void tile_faults(const double* Q, uint64_t p, uint64_t i0, uint64_t i1, uint64_t j0, uint64_t j1, TileFaults& f) {
    for (uint64_t j = j0; j < j1; ++j)
        for (uint64_t i = i0; i < std::min(i1, j + 1); ++i) {
            const double a = Q[i + j * p], b = Q[j + i * p];
            if (!finite(a)) f.note(f.notFinite, MatrixFault::Kind::NotFinite, i, j, p);
            if (!finite(b)) f.note(f.notFinite, MatrixFault::Kind::NotFinite, j, i, p);
            if (finite(a) && finite(b) && a != b) f.note(f.asymmetric, MatrixFault::Kind::Asymmetric, i, j, p);
        }
}

}  // namespace

MatrixFault check_matrix(WorkerTeam& team, uint64_t p, const double* Q) {
    const uint64_t tiles = (p + kTile - 1) / kTile;
    const uint64_t pairs = tiles * (tiles + 1) / 2;
    const unsigned active = members_for(team, p * p / 2);
    std::vector<TileFaults> found(active);
    std::vector<double> mirrors(active * kTile * kTile);
    team.run(active, [&](unsigned member) {
        double* mirror = mirrors.data() + member * kTile * kTile;
        // Pairs (I, J), I <= J, numbered column by column; each member takes
        // a run of them.
        const uint64_t first = pairs * member / active, end = pairs * (member + 1) / active;
        uint64_t J = 0, base = 0;
        while (base + J + 1 <= first) base += ++J;
        for (uint64_t k = first; k < end; ++k) {
            if (k - base > J) base += ++J;
            const uint64_t I = k - base;
            const uint64_t i0 = I * kTile, i1 = std::min(p, i0 + kTile);
            const uint64_t j0 = J * kTile, j1 = std::min(p, j0 + kTile);
            if (!tile_clean(Q, p, i0, i1, j0, j1, mirror)) tile_faults(Q, p, i0, i1, j0, j1, found[member]);
        }
    });
    TileFaults all;
    for (const TileFaults& f : found) all.merge(f, p);
    if (all.notFinite.kind != MatrixFault::Kind::None) return all.notFinite;
    if (all.asymmetric.kind != MatrixFault::Kind::None) return all.asymmetric;
    for (uint64_t j = 0; j < p; ++j)
        if (!(Q[j + j * p] > 0.0)) return MatrixFault{MatrixFault::Kind::NonPositiveDiagonal, j, j};
    return MatrixFault{};
}

Result solve(WorkerTeam& team, const Problem& problem, const Settings& settings, double* x) {
    return Solver(team, problem, settings, x).run();
}

}  // namespace engines::qp
