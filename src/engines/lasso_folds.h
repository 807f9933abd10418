// Cross-validation's fits side by side: the path on all rows of A, and for
// each fold the path on the rows outside it, each fit an engine of its own.
// Fits whose work is small gain far more from running beside each other,
// one worker each, than from sharing every worker one fit at a time (a
// phase of a small fit costs less than handing it out), so several run at
// once, each on a thread of its own, in groups that together never use
// more threads than asked.
//
// A fit depends only on its own inputs and its worker count: a fit on one
// worker gives the same bits beside others as alone, and so the same as
// m_lasso on the same rows. Each fit runs on a copy of its rows (the
// engine wants A's columns), made on its own thread when it starts and
// dropped when it ends; the results go to that fit's own place.
//
// The fits' threads never call the front end: the calling thread waits for
// them, asks the front end about signals meanwhile, and acts on them there.
// When that throws (an interrupt), every fit is cancelled and every thread
// joined as the exception passes, and it leaves unchanged.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "lasso.h"

namespace engines {

namespace fold_tuning {
// A fit is worth a worker of its own for each this many stored entries of
// A (at least one): below that, a second worker saves less than the fit
// beside it gains from the core.
inline constexpr uint64_t kStoredPerFitWorker = uint64_t{1} << 20;
// The copies of rows made for fits running at once hold at most about this
// many stored entries in all (16 bytes each: 2 GiB); fits larger than half
// of it run one after another.
inline constexpr uint64_t kStoredInFlight = uint64_t{1} << 27;
// How often the calling thread asks the front end about signals while it
// waits for the fits.
inline constexpr std::chrono::milliseconds kSignalPoll{2};
}  // namespace fold_tuning

// How fits share the threads: `concurrent` of them at a time, each with
// `workers` workers.
struct FitPlan {
    unsigned concurrent;
    unsigned workers;
};

// The plan for `fits` fits of at most `stored` stored entries each on at
// most `threads` threads in all: as many at once as the threads and the
// copies in flight allow, the threads spread over them evenly but no more
// workers to a fit than its entries are worth. concurrent 1: one after
// another, each on every thread.
FitPlan plan_fits(uint64_t stored, uint64_t fits, unsigned threads);

// The fold of each row: fold[i] < count.
struct LassoFolds {
    const uint64_t* fold;
    uint64_t count;
};

// One fit's path, and its solutions: column k's non-zeros are at
// index[start[k]] .. index[start[k + 1] - 1], with their values.
struct LassoFit {
    LassoPath path;
    std::vector<uint64_t> start{0}, index;
    std::vector<double> value;
    // Nothing was solved: the squared norm of a column overflows on the
    // fit's rows, or their weights are all 0.
    bool unsolved = false;
};

// Fit 0 on all rows along `lambda`; fit f (1 to folds.count) on the rows
// outside fold f - 1 (with their weights), along lambda times the share of
// the rows it keeps, (M - w)/M with fold f - 1 holding w rows (with
// weights, the kept rows' share of the weight): the same penalty per row.
// Each fit
// starts from x0 as path does and takes settings' tol and maxEpochs; the
// plan gives the fits at once and the workers of each. Throws what the
// front end throws when it acts on a signal, with every thread joined.
std::vector<LassoFit> fit_folds(const LassoProblem& problem, const LassoFolds& folds,
                                const std::vector<double>& lambda, const double* x0, const LassoSettings& settings,
                                FitPlan plan);

}  // namespace engines
