// Pieces the two coordinate-descent solvers share.
#pragma once

#include <cmath>
#include <cstdint>

#include "utl.h"

// The L1 proximal step: t moved towards 0 by thr; a t within [-thr, thr],
// or NaN, gives +0.
inline double shrink(double t, double thr) {
    if (t > thr) return t - thr;
    if (t < -thr) return t + thr;
    return 0.0;
}

// Sum of |x_j| over first .. first+count-1, in increasing j.
inline double abs_sum(double* x, uint64_t first, uint64_t count) {
    double a = 0.0;
    for (uint64_t j = first; j < first + count; ++j) a += std::fabs(load_relaxed(x, j));
    return a;
}
