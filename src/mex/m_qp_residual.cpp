// Gateway of m_qp_residual, the fixed-point residual that trelvic_qp stops on:
//   [residual, objective, g] = m_qp_residual(nThread, Q, c, x, lambda, lowerBound, upperBound)
// the residual of min 0.5*x'Qx - c'x + lambda*||x||_1 over the box, for a
// dense Q; g = Qx - c. Bounds are empty (no bound) or hold one value per
// coordinate, +-Inf allowed.
#include "certify_gateway.h"

namespace {

enum { IN_NTHREAD, IN_Q, IN_C, IN_X, IN_LAMBDA, IN_LOWER, IN_UPPER, kInputCount };
enum { OUT_RESIDUAL, OUT_OBJECTIVE, OUT_G, kMostOutputs };

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    using certify_gateway::scalar_array;
    if (nrhs != kInputCount || nlhs > kMostOutputs)
        raise("MATLAB:qp_residual: 7 inputs and at most 3 outputs required: [residual, objective, g] = "
              "m_qp_residual(nThread, Q, c, x, lambda, lowerBound, upperBound).");
    const Inputs in("qp_residual", prhs);
    const uint64_t nThread = in.worker_count(in.at(IN_NTHREAD, "nThread"));
    const SquareView Q = in.square_32(in.at(IN_Q, "Q"));
    const double* c = in.vector(in.at(IN_C, "c"), Q.n);
    const double* x = in.vector(in.at(IN_X, "x"), Q.n);
    const double lambda = in.scalar(in.at(IN_LAMBDA, "lambda"));
    const certify::Box box = certify_gateway::read_box(in, IN_LOWER, IN_UPPER, Q.n);

    mxArray* g = mxCreateDoubleMatrix(Q.n, 1, mxREAL);
    const certify::QpResidual r = certify::qp_residual(nThread, Q, c, x, lambda, box, mxGetPr(g));
    plhs[OUT_RESIDUAL] = scalar_array(r.residual);
    if (nlhs > OUT_OBJECTIVE) plhs[OUT_OBJECTIVE] = scalar_array(r.objective);
    if (nlhs > OUT_G) plhs[OUT_G] = g; else mxDestroyArray(g);
}
