// Sparse L1-regularised, bounded least squares by asynchronous parallel
// randomised coordinate descent:
//   minimise 0.5*||Ax - b||^2 + lambda*||x||_1  subject to lowerBound <= x <= upperBound.
// A (M x N) and its transpose At are borrowed in compressed-column form.
// The macOS flavour solves without the L1 term.
#pragma once

#include <cstdint>

#include "epoch_history.h"

namespace sparse {

struct ThreadArg {
    uint64_t id;
    uint64_t nThread;
    const uint64_t* aRowIndex;
    const uint64_t* aColStart;
    const double* aValues;
    const uint64_t* atRowIndex;
    const uint64_t* atColStart;
    const double* atValues;
    double* x;
    const double* b;
    double lambda;
    double reserved;
    const double* lowerBound;
    const double* upperBound;
    double* normBuf;
    uint64_t N;
    uint64_t M;
    double partial;
    uint64_t* permBuf;
};

// Whether this build carries the L1 weight (the 11-input form).
bool has_l1_term();

}  // namespace sparse

// Returns the number of epochs run, 0 on failure (and for maxEpoch 0).
// lowerBound and upperBound may be null. `reserved` is carried, never read.
int32_t sp_trelvic(uint64_t nThread, uint64_t M, uint64_t N, const double* aValues,
                   const uint64_t* aRowIndex, const uint64_t* aColStart, double reserved,
                   double lambda, double minObj, const double* atValues, const uint64_t* atRowIndex,
                   const uint64_t* atColStart, const double* b, const double* lowerBound,
                   const double* upperBound, uint64_t maxEpoch, double* x, HistoryOut history);

void* sp_trelvic_ThreadFunc(void* arg);
