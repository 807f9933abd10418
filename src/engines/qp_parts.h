// What the QP engine's sweeps (qp.cpp) and its Newton steps (qp_newton.cpp)
// share: the update of g by columns of Q, the box, the coordinate step, and
// the test of a ray along which the objective falls without bound.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "coordinate_step.h"
#include "lanes.h"
#include "qp.h"
#include "team.h"

namespace engines::qp {

// Multiply-adds a member of a phase should have at least: below this, waking
// one more member costs more than the work it takes over.
constexpr uint64_t kWorkPerMember = 16384;
// Rows of g a member takes are whole cache lines, so that no two members
// write one line.
constexpr uint64_t kRowAlignment = 8;
// A factor's multiply-adds run from cache on the BLAS's blocked kernels,
// about this many times as fast as a sweep's, which stream Q's columns.
constexpr double kFactorSpeed = 8.0;

// Rows [first, end) of member m among `active`, in whole cache lines.
struct RowRange {
    uint64_t first, end;
};
inline RowRange rows_of(unsigned member, unsigned active, uint64_t p) {
    const uint64_t lines = (p + kRowAlignment - 1) / kRowAlignment;
    const uint64_t per = (lines + active - 1) / active * kRowAlignment;
    const uint64_t first = std::min(p, member * per);
    return {first, std::min(p, first + per)};
}

inline unsigned members_for(const WorkerTeam& team, uint64_t work) {
    return static_cast<unsigned>(std::clamp<uint64_t>(work / kWorkPerMember, 1, team.size()));
}

// g[i] += sum over k of Q(i, cols[k])*w[k], for rows first .. end-1, each row
// adding the columns in increasing k: the bits of one axpy after another,
// whichever rows a member takes. Four columns at a time, so that g is read
// and written once for four columns read.
ENGINES_WIDE_CLONES
inline void add_columns(double* __restrict g, uint64_t first, uint64_t end, const double* Q, uint64_t p,
                        const uint64_t* cols, const double* w, size_t n) {
    const uint64_t vectorEnd = first + (end - first) / kLanes * kLanes;
    size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const double* __restrict q0 = Q + cols[k] * p;
        const double* __restrict q1 = Q + cols[k + 1] * p;
        const double* __restrict q2 = Q + cols[k + 2] * p;
        const double* __restrict q3 = Q + cols[k + 3] * p;
        const double w0 = w[k], w1 = w[k + 1], w2 = w[k + 2], w3 = w[k + 3];
        for (uint64_t i = first; i < vectorEnd; i += kLanes)
            store_lanes(g + i, Row8(g + i).v + Row8(q0 + i).v * w0 + Row8(q1 + i).v * w1 + Row8(q2 + i).v * w2 +
                                   Row8(q3 + i).v * w3);
        for (uint64_t i = vectorEnd; i < end; ++i) g[i] = g[i] + q0[i] * w0 + q1[i] * w1 + q2[i] * w2 + q3[i] * w3;
    }
    for (; k < n; ++k) {
        const double* __restrict q = Q + cols[k] * p;
        const double wk = w[k];
        for (uint64_t i = first; i < vectorEnd; i += kLanes) store_lanes(g + i, Row8(g + i).v + Row8(q + i).v * wk);
        for (uint64_t i = vectorEnd; i < end; ++i) g[i] = g[i] + q[i] * wk;
    }
}

// g[i] += q[i]*w for i < n.
ENGINES_WIDE_CLONES
inline void add_scaled(double* __restrict g, const double* __restrict q, double w, size_t n) {
    const size_t vectorEnd = n / kLanes * kLanes;
    for (size_t i = 0; i < vectorEnd; i += kLanes) store_lanes(g + i, Row8(g + i).v + Row8(q + i).v * w);
    for (size_t i = vectorEnd; i < n; ++i) g[i] = g[i] + q[i] * w;
}

// The team adds Q(0:rows-1, cols)*w to g, split by rows; Q's column j at
// Q + j*ld.
inline void add_columns_by_rows(WorkerTeam& team, double* g, const double* Q, uint64_t ld, uint64_t rows,
                                const std::vector<uint64_t>& cols, const std::vector<double>& w) {
    if (cols.empty()) return;
    const unsigned active = members_for(team, rows * cols.size());
    team.run(active, [&](unsigned member) {
        const RowRange r = rows_of(member, active, rows);
        add_columns(g, r.first, r.end, Q, ld, cols.data(), w.data(), cols.size());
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
    // x_j may move without bound in the direction of d's sign.
    bool open_towards(double d, uint64_t j) const {
        constexpr double inf = std::numeric_limits<double>::infinity();
        if (d > 0) return upper_ == nullptr || upper_[j] == inf;
        if (d < 0) return lower_ == nullptr || lower_[j] == -inf;
        return true;
    }
    double lower(uint64_t j) const { return lower_ ? lower_[j] : -std::numeric_limits<double>::infinity(); }
    double upper(uint64_t j) const { return upper_ ? upper_[j] : std::numeric_limits<double>::infinity(); }

private:
    const double* lower_;
    const double* upper_;
};

// Where the coordinate step takes x_j from gradient gj, with d = Q(j, j):
// clamp(soft(x_j - gj/d, lambda/d)). The residual of j is its distance from x_j.
inline double step_target(double xj, double gj, double d, double lambda, const Box& box, uint64_t j) {
    double t = xj - gj / d;
    if (lambda > 0) t = shrink(t, lambda / d);
    return box.clamp(t, j);
}

// A direction d, summed up coordinate by coordinate, and whether the
// objective falls without bound along x + t*d, t -> inf: d leaves the box
// through no bound, d'Qd is 0 to rounding (so Qd is, Q being semidefinite)
// and -c'd + lambda*||d||_1 < 0 beyond rounding. The rounding allowed is
// that of sums of n terms whose errors add up like a random walk, which
// keeps a Q with small but genuine curvature (1e-8 against entries of 1 at
// p = 16000) bounded.
class Ray {
public:
    void add(double dj, double cj, const Box& box, uint64_t j) {
        open_ = open_ && box.open_towards(dj, j);
        cd_ = cd_ + cj * dj;
        cAbs_ = cAbs_ + std::fabs(cj * dj);
        l1_ = l1_ + std::fabs(dj);
        ++n_;
    }
    // With d'Qd and |d|'|Q||d|, computed over the n coordinates.
    bool unbounded(double dQd, double dQdAbs, double lambda) const {
        if (!open_ || n_ == 0) return false;
        const double rounding = 4.0 * std::sqrt(static_cast<double>(n_)) * std::numeric_limits<double>::epsilon();
        const double fall = cd_ - lambda * l1_;
        return dQd <= rounding * dQdAbs && fall > rounding * (cAbs_ + lambda * l1_);
    }
    // Worth checking against an exact d'Qd: open, and falling beyond rounding.
    bool may_be_unbounded(double lambda) const { return unbounded(0.0, 0.0, lambda); }

private:
    bool open_ = true;
    double cd_ = 0.0, cAbs_ = 0.0, l1_ = 0.0;
    uint64_t n_ = 0;
};

}  // namespace engines::qp
