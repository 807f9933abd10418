// Certificates for the functions a user calls first: the duality gap of the
// bounded L1 least-squares problem and the fixed-point residual of the
// bounded L1 quadratic. Both are computed by nThread threads over the same
// blocks as the solvers' split; each block's sums are added in block order,
// so a result depends on the data and the thread count alone, never on which
// thread ran which block or whether threads could be started at all.
#pragma once

#include <cstdint>

#include "views.h"

namespace certify {

// Per-coordinate bounds; a null pointer is no bound on that side.
struct Box {
    const double* lower;
    const double* upper;
};

struct LassoGap {
    double primal;  // 0.5*||Ax - b||^2 + lambda*||x||_1; +Inf for an x outside the box
    double dual;    // the dual objective at theta = scale*(b - Ax)
    double scale;   // in [0, 1]: the largest that keeps the dual finite, at most 1
};

// The gap at x of  min 0.5*||Ax - b||^2 + lambda*||x||_1 over the box.
// A is M x N and At its transpose; r (M entries) receives b - Ax and
// g (N entries) receives A'*(b - Ax), unscaled.
LassoGap lasso_gap(uint64_t nThread, const SparseView& A, const SparseView& At, const double* b,
                   const double* x, double lambda, Box box, double* r, double* g);

struct QpResidual {
    double residual;   // max_j |x_j - clamp(soft(x_j - g_j/Q_jj, lambda/Q_jj), l_j, u_j)|
    double objective;  // 0.5*x'Qx - c'x + lambda*||x||_1
};

// The pieces of the dual that the functions' engine evaluates itself:
// sup over t in [lo, up] of sigma*t - lambda*|t|, and the largest scale
// s <= 1 that keeps s*g within lambda on each infinite side of a coordinate.
double lasso_conjugate(double sigma, double lambda, double lo, double up);
double lasso_scale_limit(double g, double lambda, double lo, double up);
// sup over t in [lo, up] of sigma*t - l1*|t| - l2*t^2/2, for l2 > 0: finite
// for every sigma, the elastic net's term.
double elastic_conjugate(double sigma, double l1, double l2, double lo, double up);

// With g = Qx - c (p entries, written to g), for Q dense p x p, symmetric,
// with a positive diagonal.
QpResidual qp_residual(uint64_t nThread, const SquareView& Q, const double* c, const double* x, double lambda,
                       Box box, double* g);

// What the functions check of a sparse A and the At given with it before a
// solve: every stored value of both finite, and At A's transpose: its sizes,
// its stored count, and a probe, the bilinear form v'*A*u for fixed weights
// u and v of the column and row indices (hashes of them, in (-0.5, 0.5)),
// summed once over the columns of A and once over those of At. Where At is
// not A's transpose the two sums differ but for a vanishing set of matrices;
// each sum reads its matrix once.
struct PairCheck {
    bool finite;
    bool transposed;
};

PairCheck check_pair(uint64_t nThread, const SparseView& A, const SparseView& At);

}  // namespace certify
