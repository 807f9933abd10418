// Gateway of m_lasso_gap, the duality gap that trelvic_lasso and
// trelvic_path stop on:
//   [primal, dual, g, scale] = m_lasso_gap(nThread, A, At, b, x, lambda, lowerBound, upperBound)
// the gap of min 0.5*||Ax - b||^2 + lambda*||x||_1 over the box, for a sparse
// A given with its transpose; g = A'*(b - Ax), the dual point is
// scale*(b - Ax). Bounds are empty (no bound) or hold one value per
// coordinate, +-Inf allowed.
#include "certify_gateway.h"

namespace {

enum { IN_NTHREAD, IN_A, IN_AT, IN_B, IN_X, IN_LAMBDA, IN_LOWER, IN_UPPER, kInputCount };
enum { OUT_PRIMAL, OUT_DUAL, OUT_G, OUT_SCALE, kMostOutputs };

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    using certify_gateway::scalar_array;
    if (nrhs != kInputCount || nlhs > kMostOutputs)
        raise("MATLAB:lasso_gap: 8 inputs and at most 4 outputs required: [primal, dual, g, scale] = "
              "m_lasso_gap(nThread, A, At, b, x, lambda, lowerBound, upperBound).");
    const Inputs in("lasso_gap", prhs);
    const uint64_t nThread = in.worker_count(in.at(IN_NTHREAD, "nThread"));
    const SparseView A = in.sparse(in.at(IN_A, "A"));
    const Input at = in.at(IN_AT, "At");
    const SparseView At = in.sparse(at);
    if (At.m != A.n || At.n != A.m) in.refuse(at, "must be N-by-M, the transpose of input 2 (A)");
    if (At.stored() != A.stored()) in.refuse(at, "must hold as many stored entries as input 2 (A)");
    // The gap reads A for the residual and At for the gradient: an At
    // that is not A's transpose would give a primal and a dual of two
    // different problems. (Values that are not finite give a NaN gap.)
    const certify::PairCheck pair = certify::check_pair(nThread, A, At);
    if (pair.finite && !pair.transposed)
        in.refuse(at, "must be the transpose of input 2 (A): v'*A*u differs from u'*At*v");
    const double* b = in.vector(in.at(IN_B, "b"), A.m);
    const double* x = in.vector(in.at(IN_X, "x"), A.n);
    const double lambda = in.scalar(in.at(IN_LAMBDA, "lambda"));
    const certify::Box box = certify_gateway::read_box(in, IN_LOWER, IN_UPPER, A.n);

    mxArray* residual = mxCreateDoubleMatrix(A.m, 1, mxREAL);
    mxArray* g = mxCreateDoubleMatrix(A.n, 1, mxREAL);
    const certify::LassoGap gap = certify::lasso_gap(nThread, A, At, b, x, lambda, box, mxGetPr(residual), mxGetPr(g));
    mxDestroyArray(residual);
    plhs[OUT_PRIMAL] = scalar_array(gap.primal);
    if (nlhs > OUT_DUAL) plhs[OUT_DUAL] = scalar_array(gap.dual);
    if (nlhs > OUT_G) plhs[OUT_G] = g; else mxDestroyArray(g);
    if (nlhs > OUT_SCALE) plhs[OUT_SCALE] = scalar_array(gap.scale);
}
