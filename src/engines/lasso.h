// The engine of trelvic_lasso and trelvic_path: coordinate descent on
//     min P(x) = 0.5*||Ax - b||^2 + lambda*sum_j w_j*(alpha*|x_j| + (1 - alpha)/2*x_j^2)
//     subject to  lower <= x <= upper
// (the elastic net with penalty factors w_j >= 0; alpha = 1 and w = 1 the
// Lasso), optionally with an unpenalised intercept, with standardised
// columns and with row weights (LassoProblem).
// along a decreasing sequence of lambda, each solve started from the one
// before and stopped on the relative duality gap of the whole problem.
//
// The update of coordinate j keeps the residual r = b - Ax: with
// g = a_j'r (one pass over the column) and d = ||a_j||^2,
//     t = x_j + g/d,   x_j' = clamp(sign(t)*max(|t| - lambda/d, 0), l_j, u_j)
// for the Lasso; with c1 = lambda*alpha*w_j and c2 = lambda*(1 - alpha)*w_j > 0,
//     x_j' = clamp(sign(d*x_j + g)*max(|d*x_j + g| - c1, 0)/(d + c2), l_j, u_j),
//     r_i = r_i - (x_j' - x_j)*a_ij   for the stored a_ij (a second pass).
// With one worker the coordinates of the working set are swept in ascending
// order, so a run is fixed by its inputs, to the bit. With several, each
// sweeps its own share of the set while all share r, read and added to
// without locks (atomic compare-and-swap adds), as asynchronous coordinate
// descent does; where that stops descending the solve goes on with fewer.
//
// The workers are started once per engine and handed every phase: the
// sweeps, the checks, the certificate. Between phases, on the calling thread,
// the engine acts on the front end's pending signals (front_end.h): an
// interrupt throws the front end's exception, which passes with every worker
// joined. Console lines are printed from the calling thread alone.
//
// An intercept c is eliminated: at any x the best c is mean(b - Ax), which
// leaves the problem in the centred columns a_j - mean(a_j) and the centred
// b, solved as above without forming them (A stays sparse). The kept
// residual is then r - offset, the offset the mean of r, moved by
// -delta*mean(a_j) with each update; the gradient is a_j'r - sum(a_j)*offset.
// The dual point is the scaled centred residual, so the certificate is that
// of the centred problem, whose P is the problem's own at the best c.
//
// Row weights v_i >= 0 make the loss 0.5*sum_i v_i*(a_i'x - b_i)^2, the
// problem in V^(1/2)A and V^(1/2)b, solved without forming them: r stays
// b - Ax, and every product over rows (a_j'r, ||a_j||^2, r'r, r'b, the
// means of the intercept) takes v_i as a factor. The dual point is then
// V^(1/2) times the scaled residual, and the certificate that of the
// weighted problem. Without weights no product changes: a run is the same,
// to the bit.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "views.h"

namespace engines {

// When to check and how many workers a phase is worth, in one place.
namespace lasso_tuning {
// A check should cost about this share of the epochs run before it.
inline constexpr double kCheckShare = 0.1;
// Stored entries a worker must have in a phase before it is handed one:
// a phase costs about a microsecond to hand out.
inline constexpr uint64_t kStoredPerSweepWorker = 4096;
inline constexpr uint64_t kStoredPerCheckWorker = 65536;
// Coordinates a worker must have in the certificate's pass over them (a
// conjugate and a step's gain each, about as dear as eight stored entries).
inline constexpr uint64_t kCoordinatesPerCheckWorker = 8192;
// Sweeps over the coordinates of the set away from z after each sweep over
// the set: until one lowers P by at most this share of what the sweep over
// the set did, at most this many.
inline constexpr double kAwayShare = 0.01;
inline constexpr int kAwaySweeps = 20;
// A working set's gap met, the whole problem's not: the set is asked this
// much more, down to kLeastSetTol.
inline constexpr double kSetTolStep = 0.1;
inline constexpr double kLeastSetTol = 1e-17;
// With several workers: an objective higher by more than this share than at
// the check before, or a set gap no lower after kStalledChecks checks,
// halves the workers.
inline constexpr double kRiseShare = 1e-12;
inline constexpr int kStalledChecks = 3;
// With an intercept and several workers, a member adds its own moves of the
// shared offset to it, and reads the others', once per this many updates.
inline constexpr unsigned kOffsetBatch = 16;
// With at most kMostGramColumns columns and at least N*N stored entries
// (an update's two walks over its column then cost more than N), A'A is
// kept and each update moves the gradient from its column in N steps, on the
// calling thread (glmnet's covariance updates): what a few long columns want.
inline constexpr uint64_t kMostGramColumns = 500;
// With updates from A'A: once two epochs in a row end on the same face (the
// set's coordinates inside their box and off 0, with their signs; the
// others at 0 or a bound), the minimum of P on that face is solved for in
// one step, through the Cholesky factor of those coordinates' block of A'A,
// and taken where it stays on the face and lowers P (coordinate descent
// alone crawls along correlated columns). Tried once per face and lambda,
// and only while the factor costs at most kFaceStepEpochs epochs.
inline constexpr double kFaceStepEpochs = 8;
// Coordinates without a penalty at lambda (unpenalised ones; every one at
// lambda = 0) that have a side without a bound are certified by a dual
// point kept orthogonal to the columns of those off their bounds, through
// the Cholesky factor of their Gram matrix: always for up to
// kMostProjected of them, and for up to kMostProjectedAtAll while the
// factor costs at most kProjectionWork checks or kLeastFactorWork
// operations; columns whose pivot is not above kLeastPivotShare of the
// largest diagonal entry (all but dependent on those before them) are left
// out of the factor. The point counts as orthogonal to a column a_j where
// |a_j'theta| <= kOrthogonalShare*||a_j||*||theta||.
inline constexpr uint64_t kMostProjected = 64;
inline constexpr uint64_t kMostProjectedAtAll = 2048;
inline constexpr double kProjectionWork = 64;
inline constexpr double kLeastFactorWork = 1e8;
inline constexpr double kLeastPivotShare = 1e-10;
inline constexpr double kOrthogonalShare = 1e-12;
}  // namespace lasso_tuning

struct LassoProblem {
    SparseView A;          // M x N, column by column
    const double* b;       // M
    const double* lower;   // N, or null for no bound; -Inf allowed
    const double* upper;   // N, or null for no bound; +Inf allowed
    double alpha = 1.0;             // in [0, 1]
    const double* penalty = nullptr;  // N factors w_j >= 0, finite, or null for all 1
    // An unpenalised intercept: min over c too of 0.5*||Ax + c - b||^2 + ...
    bool intercept = false;
    // The penalty of x_j taken on the scale of a_j/s_j, s_j the standard
    // deviation of column j with the 1/M convention (centred with or without
    // an intercept, as glmnet does): w_j becomes w_j*s_j in the L1 term and
    // w_j*s_j^2 in the ridge term; x and the bounds stay on A's scale.
    bool standardize = false;
    // M row weights v_i >= 0, finite, with a sum above 0, or null for all
    // 1. The means and deviations above are then the weighted ones (divided
    // by the sum of the weights).
    const double* weights = nullptr;
};
// With either of those, a constant column (no part in the centred problem,
// and s_j = 0) is held at z_j, the box point nearest 0.

// The lambdas: `given` values when count > 0 (decreasing, >= 0), otherwise
// `generated` values log-spaced from lambda_max down to ratio*lambda_max
// (one value: lambda_max itself). lambda_max is the least lambda at which
// the box point nearest 0, z, meets the condition of every penalised
// coordinate (w_j > 0), with alpha taken as at least 1e-3 there alone, as
// glmnet does, so that a pure ridge path (alpha = 0) still has a top (w_j
// times s_j with standardised columns, and the gradient the centred one
// with an intercept). Coordinates with w_j = 0 take no part in it: the solution at lambda_max
// moves them, and may then move penalised ones too.
struct LassoSequence {
    const double* given;
    uint64_t count;
    uint64_t generated;
    double ratio;
};

struct LassoSettings {
    unsigned workers = 1;
    double tol = 1e-6;
    uint64_t maxEpochs = 1000;
    // The progress lines ('Display' 'iter') are printed under this name when
    // it is not null; lambdaLines adds one line per lambda.
    const char* name = nullptr;
    bool lambdaLines = false;
    // Set for a solve on a thread of its own beside the caller's (the folds
    // of lasso_folds.h): between phases it reads this flag in place of the
    // front end's signals, which are the calling thread's alone, and once
    // the flag is set it ends by throwing LassoCancelled, its workers joined
    // as the exception passes. Such a solve must print nothing (name null).
    const std::atomic<bool>* cancel = nullptr;
    // Updates from A'A where that is cheaper (lasso_tuning::kMostGramColumns);
    // false keeps every update on the residual.
    bool gramUpdates = true;
};

// What a solve whose cancel flag was set ends with.
struct LassoCancelled {};

// Why a solve stopped. FirstOrder: lambda = 0 with a side without a bound,
// or an unpenalised coordinate (w_j = 0) with a side without a bound, where
// the gap closes only at the exact solution: no single coordinate
// step could lower P by more than tol*P in all (no certificate). With
// lambda > 0 the gap of unpenalised coordinates without any bound is
// closed all the same, on a dual point orthogonal to their columns
// (lasso_tuning::kMostProjected), so those solves may stop on Tol. Stalled:
// the working set is empty and no coordinate violates its condition, yet
// rounding keeps the gap above tol.
enum class LassoStop { Tol, MaxEpochs, NaN, FirstOrder, Stalled };

struct LassoColumn {
    double lambda;
    double primal;      // P(x)
    double dual;        // the best dual objective found at this lambda
    double relgap;      // (primal - dual)/primal, 0 at primal = 0
    uint64_t epochs;
    LassoStop stop;
    double seconds;
    unsigned workers;   // the workers the solve ended with
    double intercept;   // mean(b - Ax) with an intercept, else 0
};

struct LassoPath {
    double lambdaMax;
    std::vector<LassoColumn> columns;
    std::vector<double> objective;  // P after every epoch, all lambdas in turn
};

class LassoEngine {
public:
    // Starts the workers (settings.workers, fewer when the system refuses).
    LassoEngine(const LassoProblem& problem, const LassoSettings& settings);
    ~LassoEngine();
    LassoEngine(const LassoEngine&) = delete;
    LassoEngine& operator=(const LassoEngine&) = delete;

    // Whether every stored value of A is finite: read before any solve.
    bool values_finite();
    // The first column of A whose squared norm overflows (its entries near
    // 1e154 or beyond), or N. Read before any solve, after values_finite:
    // such a column could only give infinite steps and objectives.
    uint64_t overflowing_column();

    // The values path(sequence, ...) solves at: lambda_max found at z on
    // this engine's workers as path finds it (with one worker the same bits,
    // so a path given these values runs as the one that generates them).
    std::vector<double> lambdas(const LassoSequence& sequence);

    // Solves along the sequence from x0 (N values, projected into the box):
    // x0 starts the first lambda below lambda_max; a lambda at or above it
    // starts at z, the box point nearest 0, and every later one from the
    // solution before. solution(k, x) receives each column as it is found.
    LassoPath path(const LassoSequence& sequence, const double* x0,
                   const std::function<void(uint64_t k, const double* x)>& solution);

    // The workers, the box, x, r and the working set (lasso.cpp).
    struct State;

private:
    State* state_;
};

}  // namespace engines
