// Dense L1-regularised, bounded quadratic minimisation by asynchronous parallel
// randomised coordinate descent:
//   minimise 0.5*x'Qx - c'x + lambda*||x||_1 + objConst
//   subject to lowerBound <= x <= upperBound,
// for a dense p x p matrix Q borrowed column by column (Q(i, j) at i + j*p).
#pragma once

#include <cstdint>

#include "epoch_history.h"

namespace dense {

struct ThreadArg {
    uint64_t id;
    uint64_t nThread;
    const double* Q;
    double* x;
    const double* c;
    double lambda;
    const double* lowerBound;
    const double* upperBound;
    double* normBuf;
    uint64_t p;
    double partial;
    uint64_t* permBuf;
};

}  // namespace dense

// Returns the number of epochs run, 0 on failure (and for maxEpoch 0).
// lowerBound and upperBound may be null; a lambda that is not above 0 (NaN
// included) drops both the shrinkage and the L1 term.
int32_t trelvic(uint64_t nThread, uint64_t p, const double* Q, const double* c, const double* lowerBound,
                const double* upperBound, double objConst, double lambda, double minObj, uint64_t maxEpoch,
                double* x, HistoryOut history);

void* trelvic_ThreadFunc(void* arg);
