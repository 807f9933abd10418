// What the gateways of m_dorvel and m_dorvel_box share: the seven inputs of
// m_dorvel, which m_dorvel_box takes first, and the call once they are read.
#pragma once

#include <cstdint>

#include "gateway.h"

namespace kaczmarz_gateway {

enum { IN_NTHREAD, IN_AT, IN_B, IN_X0, IN_STEPSIZE, IN_MAXEPOCH, IN_MINRESIDUAL };
enum { OUT_X, OUT_HISTORY };

struct Problem {
    uint64_t nThread;
    SparseView At;
    const double* b;
    const mxArray* x0;
    double stepsize;
    uint64_t maxEpoch;
    double minResidual;
};

// Refuses a bad input before anything is printed or created. A worker count
// of 0 is refused too: the solve would report a residual of 0 for every epoch
// without touching x.
inline Problem read_problem(const Inputs& in) {
    Problem p;
    p.nThread = in.worker_count(in.at(IN_NTHREAD, "nThread"));
    p.At = in.sparse(in.at(IN_AT, "At"));
    p.b = in.vector(in.at(IN_B, "b"), p.At.n);
    p.x0 = in.full(in.at(IN_X0, "x0"));
    p.stepsize = in.scalar(in.at(IN_STEPSIZE, "stepsize"));
    p.maxEpoch = in.length(in.at(IN_MAXEPOCH, "maxEpoch"));
    p.minResidual = in.scalar(in.at(IN_MINRESIDUAL, "minResidual"));
    return p;
}

// Creates x and the history (growing with the epochs run), prints the
// parameter line, runs solve(M, N, x, history), which returns the epochs run,
// and hands back x and the history of those epochs.
template <class Solve>
void solve_and_return(mxArray* plhs[], const Problem& p, Solve solve) {
    const uint64_t M = p.At.n;
    const uint64_t N = p.At.m;

    plhs[OUT_X] = mxCreateDoubleMatrix(N, 1, mxREAL);
    double* x = mxGetPr(plhs[OUT_X]);
    // A starting point of any other shape means the zero vector, not an error.
    if (!fill_initial_value(p.x0, x, N)) fill_zeros(x, N);

    GrowingHistory history(p.maxEpoch);
    mexPrintf("\nnThread=%i, M=%i, N=%i, stepsize=%f, maxEpoch=%i, minResidual=%f\n", static_cast<int>(p.nThread),
              static_cast<int>(M), static_cast<int>(N), p.stepsize, static_cast<int>(p.maxEpoch), p.minResidual);
    const uint64_t nEpoch = solve(M, N, x, &history);
    if (nEpoch == 0) raise(kErrorInComputing);

    plhs[OUT_HISTORY] = history.copy_out(nEpoch);
    history.destroy();
}

}  // namespace kaczmarz_gateway
