#include "certify.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>
#include <thread>
#include <vector>

#include "utl.h"

namespace certify {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// No more blocks than indices (one for none), whatever count was asked for.
uint64_t blocks_for(uint64_t nThread, uint64_t count) { return std::min(nThread, std::max<uint64_t>(count, 1)); }

// Runs body(first, end, block) for the nThread blocks of 0 .. count-1: the
// first on the calling thread, which would otherwise only wait, and each
// other on a thread of its own. A block whose thread cannot be started runs
// on the calling thread too: the blocks, and so the sums, stay the same.
template <class Body>
void in_blocks(uint64_t nThread, uint64_t count, const Body& body) {
    const auto run = [&body, nThread, count](uint64_t block) {
        int64_t first, last;
        split(block, count, nThread, &first, &last);
        body(static_cast<uint64_t>(first), static_cast<uint64_t>(last + 1), block);
    };
    std::vector<std::thread> threads;
    threads.reserve(nThread - 1);
    for (uint64_t block = 1; block < nThread; ++block) {
        try {
            threads.emplace_back(run, block);
        } catch (const std::system_error&) {
            run(block);
        }
    }
    run(0);
    for (std::thread& t : threads) t.join();
}

double lower_of(Box box, uint64_t j) { return box.lower ? box.lower[j] : -kInf; }
double upper_of(Box box, uint64_t j) { return box.upper ? box.upper[j] : kInf; }
double clamp_to(double v, double lo, double up) { return std::max(lo, std::min(up, v)); }
// The larger of a and b, or NaN when either is: a NaN step is no convergence.
double max_or_nan(double a, double b) { return (a > b || std::isnan(a)) ? a : b; }

double dot_column(const SparseView& S, uint64_t j, const double* v) {
    double s = 0.0;
    for (uint64_t k = S.colStart[j]; k < S.colStart[j + 1]; ++k) s = s + S.values[k] * v[S.rowIndex[k]];
    return s;
}

struct RowSums {
    double rr = 0.0;  // sum of r_i^2
    double rb = 0.0;  // sum of r_i*b_i
};

struct CoordinateSums {
    double l1 = 0.0;
    double limit = 1.0;
    bool outside = false;
};

}  // namespace

// sup over t in [lo, up] of sigma*t - lambda*|t|. The sup is at up when
// sigma > lambda, at lo when sigma < -lambda, otherwise at the box point
// nearest 0. The scale keeps sigma within lambda on an infinite side; a
// sigma past it there by a rounding is taken as lambda itself.
double lasso_conjugate(double sigma, double lambda, double lo, double up) {
    double t = clamp_to(0.0, lo, up);
    if (sigma > lambda && up < kInf) t = up;
    if (sigma < -lambda && lo > -kInf) t = lo;
    return sigma * t - lambda * std::fabs(t);
}

// The largest scale s <= 1 for which s*g stays within lambda on each
// infinite side of coordinate j.
double lasso_scale_limit(double g, double lambda, double lo, double up) {
    if (up == kInf && g > lambda) return lambda / g;
    if (lo == -kInf && g < -lambda) return lambda / -g;
    return 1.0;
}

// The function is concave in t: its maximum over the interval is at the
// unconstrained maximiser soft(sigma, l1)/l2 moved into the interval.
double elastic_conjugate(double sigma, double l1, double l2, double lo, double up) {
    const double t = clamp_to(std::copysign(std::max(std::fabs(sigma) - l1, 0.0), sigma) / l2, lo, up);
    return sigma * t - l1 * std::fabs(t) - 0.5 * l2 * (t * t);
}

LassoGap lasso_gap(uint64_t nThread, const SparseView& A, const SparseView& At, const double* b,
                   const double* x, double lambda, Box box, double* r, double* g) {
    nThread = blocks_for(nThread, std::min(A.m, A.n));
    std::vector<RowSums> rows(nThread);
    in_blocks(nThread, A.m, [&](uint64_t first, uint64_t end, uint64_t block) {
        RowSums s;
        for (uint64_t i = first; i < end; ++i) {
            r[i] = b[i] - dot_column(At, i, x);
            s.rr = s.rr + r[i] * r[i];
            s.rb = s.rb + r[i] * b[i];
        }
        rows[block] = s;
    });

    std::vector<CoordinateSums> coords(nThread);
    in_blocks(nThread, A.n, [&](uint64_t first, uint64_t end, uint64_t block) {
        CoordinateSums s;
        for (uint64_t j = first; j < end; ++j) {
            g[j] = dot_column(A, j, r);
            const double lo = lower_of(box, j), up = upper_of(box, j);
            s.outside = s.outside || !(x[j] >= lo && x[j] <= up);
            s.l1 = s.l1 + std::fabs(x[j]);
            s.limit = std::min(s.limit, lasso_scale_limit(g[j], lambda, lo, up));
        }
        coords[block] = s;
    });

    double rr = 0.0, rb = 0.0, l1 = 0.0, scale = 1.0;
    bool outside = false;
    for (uint64_t k = 0; k < nThread; ++k) {
        rr = rr + rows[k].rr;
        rb = rb + rows[k].rb;
        l1 = l1 + coords[k].l1;
        scale = std::min(scale, coords[k].limit);
        outside = outside || coords[k].outside;
    }

    // One pass over N values: cheaper on the calling thread than a team of threads.
    double hstar = 0.0;
    for (uint64_t j = 0; j < A.n; ++j) hstar = hstar + lasso_conjugate(scale * g[j], lambda, lower_of(box, j), upper_of(box, j));

    LassoGap gap;
    gap.primal = outside ? kInf : 0.5 * rr + lambda * l1;
    gap.dual = -0.5 * (scale * scale) * rr + scale * rb - hstar;
    gap.scale = scale;
    return gap;
}

QpResidual qp_residual(uint64_t nThread, const SquareView& Q, const double* c, const double* x, double lambda,
                       Box box, double* g) {
    nThread = blocks_for(nThread, Q.n);
    struct Sums {
        double residual = 0.0;
        double xQx = 0.0;
        double cx = 0.0;
        double l1 = 0.0;
    };
    std::vector<Sums> sums(nThread);
    const uint64_t p = Q.n;
    in_blocks(nThread, p, [&](uint64_t first, uint64_t end, uint64_t block) {
        Sums s;
        for (uint64_t j = first; j < end; ++j) {
            const double* column = Q.values + j * p;
            double qx = 0.0;
            for (uint64_t i = 0; i < p; ++i) qx = qx + column[i] * x[i];
            g[j] = qx - c[j];
            const double d = column[j];
            const double z = x[j] - g[j] / d;
            const double shrunk = std::copysign(std::max(std::fabs(z) - lambda / d, 0.0), z);
            const double step = x[j] - clamp_to(shrunk, lower_of(box, j), upper_of(box, j));
            s.residual = max_or_nan(s.residual, std::fabs(step));
            s.xQx = s.xQx + x[j] * qx;
            s.cx = s.cx + c[j] * x[j];
            s.l1 = s.l1 + std::fabs(x[j]);
        }
        sums[block] = s;
    });
    Sums total;
    for (const Sums& s : sums) {
        total.residual = max_or_nan(total.residual, s.residual);
        total.xQx = total.xQx + s.xQx;
        total.cx = total.cx + s.cx;
        total.l1 = total.l1 + s.l1;
    }
    return QpResidual{total.residual, 0.5 * total.xQx - total.cx + lambda * total.l1};
}

namespace {

// The probe's weights, computed from the index where they are used: a
// vector of them would be gathered at random (the rows of A span all the
// equations), one cache miss for each stored value. Multiplicative hashes
// of the index, two of them so that the weights of the rows and of the
// columns differ even where M = N (with equal ones a square At = A would
// pass as the transpose of any A); half-integers over 2^32, never 0.
struct Weight {
    uint32_t multiplier;
    double operator()(uint64_t i) const {
        const uint32_t h = static_cast<uint32_t>(i) * multiplier + 0x9E3779B9u;
        return (static_cast<double>(h) + 0.5) * 0x1p-32 - 0.5;
    }
};
constexpr Weight kRowWeight{2654435761u};
constexpr Weight kColumnWeight{2246822519u};

struct ColumnSums {
    bool finite = true;
    double form = 0.0;
    double magnitude = 0.0;
};

// sum_j right(j) * sum_k X_kj * left(k) over X's columns, with every stored
// value's finiteness and the same sum in absolute values.
ColumnSums column_sums(uint64_t nThread, const SparseView& X, Weight left, Weight right) {
    const uint64_t blocks = blocks_for(nThread, X.n);
    std::vector<ColumnSums> parts(blocks);
    in_blocks(blocks, X.n, [&](uint64_t first, uint64_t end, uint64_t block) {
        ColumnSums s;
        for (uint64_t j = first; j < end; ++j) {
            double dot = 0.0, absDot = 0.0;
            for (uint64_t k = X.colStart[j]; k < X.colStart[j + 1]; ++k) {
                const double a = X.values[k];
                const double w = left(X.rowIndex[k]);
                s.finite = s.finite && std::isfinite(a);
                dot = dot + a * w;
                absDot = absDot + std::fabs(a * w);
            }
            const double w = right(j);
            s.form = s.form + w * dot;
            s.magnitude = s.magnitude + std::fabs(w) * absDot;
        }
        parts[block] = s;
    });
    ColumnSums total;
    for (const ColumnSums& s : parts) {
        total.finite = total.finite && s.finite;
        total.form = total.form + s.form;
        total.magnitude = total.magnitude + s.magnitude;
    }
    return total;
}

// The sums add the same products in other orders when At is A's transpose:
// they then differ by rounding alone, far below this share of the sum of
// their magnitudes.
constexpr double kProbeTolerance = 1e-10;

}  // namespace

PairCheck check_pair(uint64_t nThread, const SparseView& A, const SparseView& At) {
    const ColumnSums overA = column_sums(nThread, A, kRowWeight, kColumnWeight);
    const ColumnSums overAt = column_sums(nThread, At, kColumnWeight, kRowWeight);
    const bool shaped = At.m == A.n && At.n == A.m && At.stored() == A.stored();
    return PairCheck{overA.finite && overAt.finite,
                     shaped && std::fabs(overA.form - overAt.form) <= kProbeTolerance * overA.magnitude};
}

}  // namespace certify
