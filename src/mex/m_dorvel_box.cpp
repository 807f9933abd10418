// Gateway of m_dorvel_box, m_dorvel over a box:
//   [x, residualHistory] = m_dorvel_box(nThread, At, b, x0, stepsize, maxEpoch, minResidual,
//                                       lowerBound, upperBound)
//   [x, residualHistory, bestX] = m_dorvel_box(...)
// At is the N-by-M transpose of the system matrix: column i holds equation i.
// A bound is [] (none) or holds at least N values. bestX is x after the
// epoch of least residual, the first such epoch; x and the history are the
// same whether it is asked for or not.
#include <optional>

#include "dorvel.h"
#include "gateway.h"
#include "kaczmarz_gateway.h"

namespace {
constexpr int kInputCount = 9;
enum { IN_LOWERBOUND = kaczmarz_gateway::IN_MINRESIDUAL + 1, IN_UPPERBOUND };
enum { OUT_BEST = kaczmarz_gateway::OUT_HISTORY + 1, kMostOutputs };
}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    if (nrhs != kInputCount) raise("MATLAB:dorvel_box: 9 inputs required.");
    // x and the history must both be asked for, as from m_dorvel; bestX may be.
    if (nlhs < kMostOutputs - 1) raise("MATLAB:dorvel_box: 2 outputs required.");
    if (nlhs > kMostOutputs) raise("MATLAB:dorvel_box: at most 3 outputs (x, residualHistory, bestX).");
    const Inputs in("dorvel_box", prhs);
    const kaczmarz_gateway::Problem p = kaczmarz_gateway::read_problem(in);
    const uint64_t variables = p.At.m;
    const double* lowerBound = in.optional_bound(in.at(IN_LOWERBOUND, "lowerBound"), variables);
    const double* upperBound = in.optional_bound(in.at(IN_UPPERBOUND, "upperBound"), variables);
    std::optional<kaczmarz::BestIterate> best;
    kaczmarz_gateway::solve_and_return(plhs, p, [&](uint64_t M, uint64_t N, double* x, HistoryOut history) {
        if (nlhs == kMostOutputs) {
            plhs[OUT_BEST] = create_double_column(N);
            best.emplace(mxGetPr(plhs[OUT_BEST]), N);
        }
        return dorvel_bounded(p.nThread, M, N, p.At.values, p.At.rowIndex, p.At.colStart, p.stepsize, p.minResidual,
                              p.b, lowerBound, upperBound, x, p.maxEpoch, history, best ? &*best : nullptr);
    });
}
