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

}  // namespace kaczmarz

// Returns the number of epochs run, 0 on failure (and for maxEpoch 0).
uint64_t dorvel(uint64_t nThread, uint64_t M, uint64_t N, const double* values, const uint64_t* rowIndex,
                const uint64_t* colStart, double stepsize, double minResidual, const double* b, double* x,
                uint64_t maxEpoch, HistoryOut history);

void* dorvel_ThreadFunc(void* arg);
