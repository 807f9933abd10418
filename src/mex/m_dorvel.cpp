// Gateway of m_dorvel:
//   [x, residualHistory] = m_dorvel(nThread, At, b, x0, stepsize, maxEpoch, minResidual)
// At is the N-by-M transpose of the system matrix: column i holds equation i.
#include "dorvel.h"
#include "gateway.h"
#include "kaczmarz_gateway.h"

namespace {
constexpr int kInputCount = 7;
constexpr int kOutputCount = 2;
}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    if (nrhs != kInputCount) raise("MATLAB:dorvel: 7 inputs required.");
    if (nlhs != kOutputCount) raise("MATLAB:dorvel: 2 outputs required.");
    const kaczmarz_gateway::Problem p = kaczmarz_gateway::read_problem(Inputs("dorvel", prhs));
    kaczmarz_gateway::solve_and_return(plhs, p, [&p](uint64_t M, uint64_t N, double* x, HistoryOut history) {
        return dorvel(p.nThread, M, N, p.At.values, p.At.rowIndex, p.At.colStart, p.stepsize, p.minResidual, p.b, x,
                      p.maxEpoch, history);
    });
}
