#include "qp_newton.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "lapack.h"
#include "team_tasks.h"
#include "tiled_cholesky.h"

namespace engines::qp {

namespace {

// Left-out columns examined for a direction of negative curvature or of
// unbounded descent, per round: each costs two solves with the factor.
constexpr size_t kExamined = 4;
// Rounds of a phase at most: a sorting that has not settled by then is
// left to the sweeps.
constexpr int kRounds = 16;
// Narrowing reuses H's factor until E passes this share of F.
constexpr double kOutShare = 0.3;
// Columns of Q(S, S) a task gathers, or sums a quadratic form over.
constexpr size_t kChunk = 64;

// y = G*v for the leading m x m block of G (leading dimension ld), from its
// strict upper triangle and the diagonal, row j adding its terms in
// increasing column order.
void symmetric_product(const double* G, size_t m, size_t ld, const double* diagonal, const double* v, double* y) {
    std::fill(y, y + m, 0.0);
    for (size_t j = 0; j < m; ++j) {
        const double* column = G + j * ld;
        const double vj = v[j];
        double s = diagonal[j] * vj;
        for (size_t a = 0; a < j; ++a) {
            y[a] = y[a] + column[a] * vj;
            s = s + column[a] * v[a];
        }
        y[j] = y[j] + s;
    }
}

// v'Gv and |v|'|G||v| over the leading s x s block of G, from its strict
// upper triangle and the diagonal: summed by chunks of columns on the team,
// the chunks' sums added in order, so the bits do not depend on the team.
struct Quadratic {
    double value = 0.0, magnitude = 0.0;
};
Quadratic quadratic(WorkerTeam& team, const double* G, size_t s, size_t ld, const double* diagonal, const double* v) {
    const size_t chunks = (s + kChunk - 1) / kChunk;
    std::vector<Quadratic> parts(chunks);
    run_tasks(team, chunks, members_for(team, s * s / 2), [&](size_t k) {
        Quadratic q;
        for (size_t j = k * kChunk; j < std::min(s, (k + 1) * kChunk); ++j) {
            const double vj = v[j];
            if (vj == 0.0) continue;
            const double* column = G + j * ld;
            double sum = 0.0, sumAbs = 0.0;
            for (size_t a = 0; a < j; ++a) {
                sum = sum + column[a] * v[a];
                sumAbs = sumAbs + std::fabs(column[a] * v[a]);
            }
            q.value = q.value + vj * (diagonal[j] * vj + 2.0 * sum);
            q.magnitude = q.magnitude + std::fabs(vj) * (std::fabs(diagonal[j] * vj) + 2.0 * sumAbs);
        }
        parts[k] = q;
    });
    Quadratic q;
    for (const Quadratic& part : parts) {
        q.value = q.value + part.value;
        q.magnitude = q.magnitude + part.magnitude;
    }
    return q;
}

double sign_of(double v) { return v > 0 ? 1.0 : (v < 0 ? -1.0 : 0.0); }

}  // namespace

StepOutcome NewtonPhase::run(WorkerTeam& team, const Face& face, double within, double* x, double* g) {
    freeBefore_.clear();
    signBefore_.clear();
    bool moved = false, sorting = true;
    Round last = Round::None;
    for (int round = 0; round < kRounds; ++round) {
        bool fresh = sorting;
        if (sorting) {
            const bool same = sort(face, x, g);
            if (s_ == 0 || largest_ <= within || (same && last == Round::Whole))
                return StepOutcome{StepKind::Moved, true, 0.0};
        } else if (!narrow_in_place(team, x)) {
            if (!narrow(x)) {
                sorting = true;
                continue;
            }
            fresh = true;
        }
        if (fresh) {
            gather(team, face);
            factor_ = factor_tiled(team, G_.data(), m_, s_, diagonal_.data());
            clear_left_out();
            const StepOutcome examined = examine_left_out(team, face);
            if (examined.kind != StepKind::NoDescent) return examined;
        }
        r_.resize(m_);
        for (size_t a = 0; a < m_; ++a) r_[a] = g[set_[a]] + face.lambda * sign_[a];
        free_step(sorting);
        last = search(face, x, g);
        if (last == Round::None && sorting && m_ > 0 && s_ > m_) {
            free_step(false);
            last = search(face, x, g);
        }
        if (last == Round::None && sorting) break;
        if (last != Round::None) {
            moved = true;
            update_gradient(team, face, g);
        }
        note_free_set();
        sorting = last != Round::Moved;
    }
    return moved ? StepOutcome{StepKind::Moved, false, 0.0} : StepOutcome{};
}

// The free set and signs this round ended with, for the next sorting to
// compare: F but the coordinates narrowed out.
void NewtonPhase::note_free_set() {
    freeBefore_.clear();
    signBefore_.clear();
    for (size_t a = 0; a < m_; ++a) {
        if (!isOut_.empty() && isOut_[a]) continue;
        freeBefore_.push_back(set_[a]);
        signBefore_.push_back(sign_[a]);
    }
}

// After a step that stopped short, without a new factor: the free
// coordinates the step stopped at their bounds join E, the narrowed-out set,
// for which W = H^-1 on E's columns and the factor of W(E, E) are extended;
// the others take no step. Solves on F but E then follow from H's factor
// (solve_kept). False when that is not worth it (E would pass a share of F,
// where a new factor of the rest costs less) or not possible.
bool NewtonPhase::narrow_in_place(WorkerTeam& team, const double* x) {
    if (isOut_.empty()) isOut_.assign(m_, 0);
    const size_t first = out_.size();
    for (size_t a = 0; a < m_; ++a) {
        const double xa = x[set_[a]];
        if (isOut_[a] || (xa > lo_[a] && xa < hi_[a])) continue;
        out_.push_back(a);
        isOut_[a] = 1;
    }
    std::fill(step_.begin(), step_.end(), 0.0);
    if (out_.size() > kOutShare * static_cast<double>(m_) || out_.size() == first) return false;
    return extend_left_out(team, first) && out_.size() + factor_.dependent.size() < m_;
}

// W's columns for out_[first..] (solves with H's factor, on the team), and
// the rows they add to the Cholesky factor of W(E, E), bordered onto it.
bool NewtonPhase::extend_left_out(WorkerTeam& team, size_t first) {
    const size_t m = m_, e = out_.size(), added = e - first;
    W_.resize(m * e);
    std::fill(W_.begin() + static_cast<std::ptrdiff_t>(first * m), W_.end(), 0.0);
    for (size_t k = first; k < e; ++k) W_[out_[k] + k * m] = 1.0;
    solve_tiled_columns(team, G_.data(), m, s_, factor_, W_.data() + first * m, added, m);
    if (schurLd_ == 0) {
        // Room for every column E may take before a new factor.
        schurLd_ = static_cast<size_t>(kOutShare * static_cast<double>(m)) + 1;
        schur_.assign(schurLd_ * schurLd_, 0.0);
    }
    const size_t ld = schurLd_;
    for (size_t j = 0; j < e; ++j)
        for (size_t i = std::max(first, j); i < e; ++i) schur_[i + j * ld] = W_[out_[i] + j * m];
    double* below = schur_.data() + first;  // rows first.., columns 0..first-1
    if (first > 0) lapack::trsm_right_lower_transposed(added, first, schur_.data(), ld, below, ld);
    double* corner = schur_.data() + first + first * ld;
    if (first > 0) lapack::syrk_lower_subtract(added, first, below, ld, corner, ld);
    return lapack::potrf_lower(added, corner, ld);
}

void NewtonPhase::clear_left_out() {
    out_.clear();
    isOut_.clear();
    W_.clear();
    schurLd_ = 0;
}

// b = H_KK^-1 b on K, F but E and the factor's left-out columns, and 0 on
// those: u = H^-1 b with b 0 on E, then u - W*a with W(E, E)*a = u_E.
void NewtonPhase::solve_kept(double* b) {
    for (size_t j : out_) b[j] = 0.0;
    solve_tiled(G_.data(), m_, s_, factor_, b);
    const size_t e = out_.size();
    if (e == 0) return;
    alpha_.resize(e);
    for (size_t k = 0; k < e; ++k) alpha_[k] = b[out_[k]];
    lapack::potrs_lower(e, schur_.data(), schurLd_, alpha_.data());
    lapack::gemm_subtract_transposed(m_, 1, e, W_.data(), m_, alpha_.data(), 1, b, m_);
    for (size_t j : out_) b[j] = 0.0;
}

// After a step that stopped short, where E has grown too large: the face's
// free coordinates that are still strictly inside their boxes stay free,
// the others are held where they are, for a new factor. False when none is
// left.
bool NewtonPhase::narrow(const double* x) {
    size_t kept = 0;
    for (size_t a = 0; a < m_; ++a) {
        const double xa = x[set_[a]];
        if (!(xa > lo_[a] && xa < hi_[a])) continue;
        set_[kept] = set_[a];
        sign_[kept] = sign_[a];
        lo_[kept] = lo_[a];
        hi_[kept] = hi_[a];
        ++kept;
    }
    m_ = s_ = kept;
    set_.resize(kept);
    sign_.resize(kept);
    lo_.resize(kept);
    hi_.resize(kept);
    step_.assign(kept, 0.0);
    return kept > 0;
}

// Each coordinate by its step's target: free inside the box (and off 0,
// with its sign), or held at the target; S lists the free ones first; the
// largest step, weighted as in the residual. True when no held one moves and the free ones
// and their signs are the round before's.
bool NewtonPhase::sort(const Face& face, const double* x, const double* g) {
    set_.clear();
    sign_.clear();
    held_.clear();
    heldMoves_.clear();
    lo_.clear();
    hi_.clear();
    largest_ = 0.0;
    for (uint64_t a = 0; a < face.n; ++a) {
        const uint64_t j = face.coordinate(a);
        const double t = step_target(x[a], g[a], face.diagonal(a), face.lambda, *face.box, j);
        const double weighed = std::sqrt(face.diagonal(a)) * std::fabs(t - x[a]);
        if (!(weighed <= largest_)) largest_ = weighed;
        if (face.box->inside(t, j) && (face.lambda == 0.0 || t != 0.0)) {
            const double sign = face.lambda > 0 ? sign_of(t) : 0.0;
            set_.push_back(a);
            sign_.push_back(sign);
            lo_.push_back(sign > 0 ? std::max(face.box->lower(j), 0.0) : face.box->lower(j));
            hi_.push_back(sign < 0 ? std::min(face.box->upper(j), 0.0) : face.box->upper(j));
        } else if (t != x[a]) {
            held_.push_back(a);
            heldMoves_.push_back(t - x[a]);
        }
    }
    m_ = set_.size();
    const bool same = held_.empty() && set_ == freeBefore_ && sign_ == signBefore_;
    set_.insert(set_.end(), held_.begin(), held_.end());
    s_ = set_.size();
    step_.assign(m_, 0.0);
    step_.insert(step_.end(), heldMoves_.begin(), heldMoves_.end());
    for (uint64_t a : held_) {
        lo_.push_back(face.box->lower(face.coordinate(a)));
        hi_.push_back(face.box->upper(face.coordinate(a)));
    }
    return same;
}

// G = Q(S, S), column by column on the team, and its diagonal.
void NewtonPhase::gather(WorkerTeam& team, const Face& face) {
    const size_t s = s_;
    G_.resize(s * s);
    diagonal_.resize(s);
    const size_t chunks = (s + kChunk - 1) / kChunk;
    run_tasks(team, chunks, members_for(team, s * s), [&](size_t k) {
        for (size_t b = k * kChunk; b < std::min(s, (k + 1) * kChunk); ++b) {
            const double* column = face.Q + set_[b] * face.ld;
            double* out = G_.data() + b * s;
            for (size_t a = 0; a < s; ++a) out[a] = column[set_[a]];
            diagonal_[b] = out[b];
        }
    });
}

// Along the null vector v of a left-out column j (v_j = 1, the kept
// columns' part -H_kk^-1 H(k, j)), H curves down, or the objective may fall
// without bound one way or the other.
StepOutcome NewtonPhase::examine_left_out(WorkerTeam& team, const Face& face) {
    const std::vector<size_t>& left = factor_.dependent;
    const TiledCholesky& kept = factor_;
    work_.resize(m_);
    for (size_t e = 0; e < std::min(kExamined, left.size()); ++e) {
        const size_t j = left[e];
        std::copy(G_.begin() + static_cast<std::ptrdiff_t>(j * s_), G_.begin() + static_cast<std::ptrdiff_t>(j * s_ + m_),
                  work_.begin());
        // Column j of H below the diagonal is the factor's: its entries are
        // row j's above it.
        for (size_t a = j + 1; a < m_; ++a) work_[a] = G_[j + a * s_];
        solve_tiled(G_.data(), m_, s_, kept, work_.data());
        double squares = 1.0;
        for (size_t a = 0; a < m_; ++a) {
            work_[a] = -work_[a];
            squares = squares + work_[a] * work_[a];
        }
        work_[j] = 1.0;
        const Quadratic q = quadratic(team, G_.data(), m_, s_, diagonal_.data(), work_.data());
        Ray forward, backward;
        size_t terms = 0;
        for (size_t a = 0; a < m_; ++a) {
            if (work_[a] == 0.0) continue;
            const uint64_t coordinate = face.coordinate(set_[a]);
            forward.add(work_[a], face.c[coordinate], *face.box, coordinate);
            backward.add(-work_[a], face.c[coordinate], *face.box, coordinate);
            ++terms;
        }
        const double rounding = 4.0 * std::sqrt(static_cast<double>(terms)) * std::numeric_limits<double>::epsilon();
        if (q.value < -rounding * q.magnitude) return StepOutcome{StepKind::Indefinite, false, q.value / squares};
        if (forward.unbounded(q.value, q.magnitude, face.lambda) || backward.unbounded(q.value, q.magnitude, face.lambda))
            return StepOutcome{StepKind::Unbounded, false, 0.0};
    }
    return StepOutcome{};
}

// The free coordinates' step d = -H^-1 (r + C*h), or -H^-1 r without the
// held moves h, on the kept columns (0 on the left-out ones and E), then
// once more from the residual of that solve, which recovers the digits an
// ill-conditioned H loses.
void NewtonPhase::free_step(bool withHeld) {
    const size_t m = m_;
    rhs_.resize(m);
    work_.resize(m);
    for (size_t a = 0; a < m; ++a) rhs_[a] = -r_[a];
    if (withHeld)
        for (size_t b = m; b < s_; ++b) {
            const double* column = G_.data() + b * s_;
            const double h = step_[b];
            for (size_t a = 0; a < m; ++a) rhs_[a] = rhs_[a] - column[a] * h;
        }
    else
        std::fill(step_.begin() + static_cast<std::ptrdiff_t>(m), step_.end(), 0.0);
    double* d = step_.data();
    std::copy(rhs_.begin(), rhs_.end(), d);
    solve_kept(d);
    symmetric_product(G_.data(), m, s_, diagonal_.data(), d, work_.data());
    for (size_t a = 0; a < m; ++a) work_[a] = work_[a] - rhs_[a];
    solve_kept(work_.data());
    for (size_t a = 0; a < m; ++a) d[a] = d[a] - work_[a];
}

// The projected search: x(t) = clamp(x + t*step) for t in [0, 1] is a
// path of straight pieces, a coordinate stopping where it meets its bound
// (or, held, passing 0, where its L1 term turns), along which the objective
// is a convex quadratic on each piece. The search walks the pieces in order,
// keeping q = G*p for the direction p of the coordinates still moving and
// the gradient on S, and stops at the first minimum (Moré and Toraldo's
// projected search, on the Newton path). Whole: no coordinate stopped
// before the minimum.
NewtonPhase::Round NewtonPhase::search(const Face& face, double* x, const double* g) {
    const size_t s = s_;
    list_events(face, x);
    direction_.assign(step_.begin(), step_.end());
    q_.resize(s);
    symmetric_product(G_.data(), s, s, diagonal_.data(), direction_.data(), q_.data());
    gPath_.resize(s);
    for (size_t a = 0; a < s; ++a) gPath_[a] = g[set_[a]];
    double t = 0.0;
    size_t e = 0;
    stopped_ = 0;
    while (true) {
        double slope = 0.0, curvature = 0.0;
        for (size_t a = 0; a < s; ++a) {
            if (direction_[a] == 0.0) continue;
            slope = slope + (gPath_[a] + face.lambda * pathSign_[a]) * direction_[a];
            curvature = curvature + direction_[a] * q_[a];
        }
        if (!(slope < 0.0)) break;
        const double next = e < events_.size() ? events_[e].t : 1.0;
        const double length = next - t;
        if (curvature > 0.0 && -slope / curvature < length) {
            t = t - slope / curvature;
            break;
        }
        t = next;
        if (e == events_.size()) break;
        for (size_t a = 0; a < s; ++a) gPath_[a] = gPath_[a] + length * q_[a];
        for (; e < events_.size() && events_[e].t == next; ++e) stopped_ += pass_event(events_[e]) ? 1 : 0;
    }
    if (!(t > 0.0)) return Round::None;
    take_trial(x, t);
    return stopped_ > 0 ? Round::Moved : Round::Whole;
}

// Where along the path each coordinate stops at a bound, or a held one
// passes 0; each coordinate's sign for the L1 term on the path's first
// piece.
void NewtonPhase::list_events(const Face& face, const double* x) {
    events_.clear();
    pathSign_.resize(s_);
    for (size_t a = 0; a < s_; ++a) {
        const double xa = x[set_[a]], da = step_[a];
        pathSign_[a] = 0.0;
        if (da == 0.0) continue;
        const double bound = da > 0 ? hi_[a] : lo_[a];
        const double t = (bound - xa) / da;
        if (t < 1.0) events_.push_back(Event{std::max(t, 0.0), a, true});
        if (face.lambda == 0.0) continue;
        pathSign_[a] = xa != 0.0 ? sign_of(xa) : sign_of(da);
        if (xa * da < 0.0 && -xa / da < std::min(t, 1.0)) events_.push_back(Event{-xa / da, a, false});
    }
    std::sort(events_.begin(), events_.end(), [](const Event& u, const Event& v) {
        return u.t < v.t || (u.t == v.t && (u.at < v.at || (u.at == v.at && u.stops < v.stops)));
    });
}

// A coordinate stops (its column leaves q: true), or its L1 sign turns.
bool NewtonPhase::pass_event(const Event& ev) {
    const size_t j = ev.at;
    if (!ev.stops) {
        pathSign_[j] = -pathSign_[j];
        return false;
    }
    const double dj = direction_[j];
    if (dj == 0.0) return false;
    direction_[j] = 0.0;
    // Column j of G: above the diagonal in column j, below it (where H's
    // part holds the factor) as row j above the diagonal of later columns.
    for (size_t a = 0; a < j; ++a) q_[a] = q_[a] - G_[a + j * s_] * dj;
    q_[j] = q_[j] - diagonal_[j] * dj;
    for (size_t a = j + 1; a < s_; ++a) q_[a] = q_[a] - G_[j + a * s_] * dj;
    return true;
}

// x = clamp(x + t*step) on S, the move kept for the update of g.
void NewtonPhase::take_trial(double* x, double t) {
    move_.resize(s_);
    for (size_t a = 0; a < s_; ++a) {
        const double xa = x[set_[a]];
        const double to = std::min(hi_[a], std::max(lo_[a], xa + t * step_[a]));
        move_[a] = to - xa;
        x[set_[a]] = to;
    }
}

// g += Q*D for the move the search took.
void NewtonPhase::update_gradient(WorkerTeam& team, const Face& face, double* g) {
    cols_.clear();
    work_.clear();
    for (size_t a = 0; a < s_; ++a) {
        if (move_[a] == 0.0) continue;
        cols_.push_back(set_[a]);
        work_.push_back(move_[a]);
    }
    add_columns_by_rows(team, g, face.Q, face.ld, face.n, cols_, work_);
}

}  // namespace engines::qp
