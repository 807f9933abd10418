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

// Keeps x as it stood after the best epoch of a solve: the first epoch whose
// squared residual is the least of those run, the epoch MATLAB's min finds in
// the history (NaN is never the least, unless every residual so far is NaN:
// then it is epoch 1). The solve offers every epoch's x on the calling
// thread, between the epoch's last barrier and the next one, while the
// workers only shuffle: a copy of N doubles when the epoch is a new best.
class BestIterate {
public:
    // `x` receives the best epoch's N values; it is the caller's.
    BestIterate(double* x, uint64_t N) : x_(x), n_(N) {}

    void offer(uint64_t epoch, double residual, const double* x);
    uint64_t epoch() const { return epoch_; }  // 0 until an epoch was offered
    double residual() const { return residual_; }

private:
    double* x_;
    uint64_t n_;
    uint64_t epoch_ = 0;
    double residual_ = 0.0;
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
// starting point is taken as it is, inside the box or not. With `best`, the
// x of the best epoch is kept there as well; x and the history are the same
// with it as without.
uint64_t dorvel_bounded(uint64_t nThread, uint64_t M, uint64_t N, const double* values, const uint64_t* rowIndex,
                        const uint64_t* colStart, double stepsize, double minResidual, const double* b,
                        const double* lowerBound, const double* upperBound, double* x, uint64_t maxEpoch,
                        HistoryOut history, kaczmarz::BestIterate* best = nullptr);

// The worker of dorvel_bounded; its argument is a BoundedArg with at least
// one bound.
void* dorvel_bounded_ThreadFunc(void* arg);
