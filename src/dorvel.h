// A sparse linear system Ax = b by asynchronous parallel randomised Kaczmarz
// iterations with a relaxation factor, driving ||Ax - b||^2 down. The matrix
// is borrowed transposed in compressed-column form: column i of the given
// N x M matrix holds the coefficients of equation i.
#pragma once

#include <cstdint>

#include "epoch_history.h"

namespace kaczmarz {

struct ThreadArg {
    uint64_t id;
    uint64_t nThread;
    uint64_t M;
    uint64_t N;
    const uint64_t* rowIndex;
    const uint64_t* colStart;
    const double* values;
    const double* b;
    double* x;
    double* normBuf;
    double stepsize;
    double partial;
    uint64_t* permBuf;
};

// The record of the bounded worker: either bound may be null (no bound on
// that side), otherwise it holds N values, -Inf and Inf allowed.
struct BoundedArg : ThreadArg {
    const double* lowerBound;
    const double* upperBound;
};

}  // namespace kaczmarz

// Returns the number of epochs run, 0 on failure (and for maxEpoch 0).
uint64_t dorvel(uint64_t nThread, uint64_t M, uint64_t N, const double* values, const uint64_t* rowIndex,
                const uint64_t* colStart, double stepsize, double minResidual, const double* b, double* x,
                uint64_t maxEpoch, HistoryOut history);

void* dorvel_ThreadFunc(void* arg);

// As dorvel, over the box lowerBound <= x <= upperBound: every element an
// update stores is first clamped to its bounds (to the lower one where they
// cross). With both bounds null this is dorvel itself, to the bit. The
// starting point is taken as it is, inside the box or not.
uint64_t dorvel_bounded(uint64_t nThread, uint64_t M, uint64_t N, const double* values, const uint64_t* rowIndex,
                        const uint64_t* colStart, double stepsize, double minResidual, const double* b,
                        const double* lowerBound, const double* upperBound, double* x, uint64_t maxEpoch,
                        HistoryOut history);

// The worker of dorvel_bounded; its argument is a BoundedArg with at least
// one bound.
void* dorvel_bounded_ThreadFunc(void* arg);
