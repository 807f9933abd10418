// Gateway of m_certify, the certificates that trelvic_lasso, trelvic_path
// and trelvic_qp stop on, in three call forms told apart by their input count:
//   [primal, dual, g, scale] = m_certify(nThread, A, At, b, x, lambda, lowerBound, upperBound)
//       the duality gap of min 0.5*||Ax - b||^2 + lambda*||x||_1 over the box;
//       g = A'*(b - Ax), the dual point is scale*(b - Ax)
//   [residual, objective, g] = m_certify(nThread, Q, c, x, lambda, lowerBound, upperBound)
//       the fixed-point residual of min 0.5*x'Qx - c'x + lambda*||x||_1 over the box; g = Qx - c
//   [finite, transposed] = m_certify(nThread, A, At)
//       whether every stored value of A and At is finite, and whether At
//       passes for A's transpose: its sizes, its stored count and one probe
// Bounds are empty (no bound) or hold one value per coordinate, +-Inf allowed.
#include "certify.h"
#include "gateway.h"

namespace {

enum { IN_NTHREAD, IN_A, IN_AT, IN_B, IN_X, IN_LAMBDA, IN_LOWER, IN_UPPER, kGapInputs };
enum { IN_Q = IN_A, IN_C, IN_QP_X, IN_QP_LAMBDA, IN_QP_LOWER, IN_QP_UPPER, kResidualInputs };
enum { OUT_PRIMAL, OUT_DUAL, OUT_GAP_G, OUT_SCALE };
enum { OUT_RESIDUAL, OUT_OBJECTIVE, OUT_RESIDUAL_G };
enum { kPairInputs = IN_AT + 1 };
enum { OUT_FINITE, OUT_AGREE };

mxArray* scalar_array(double v) {
    mxArray* a = mxCreateDoubleMatrix(1, 1, mxREAL);
    mxGetPr(a)[0] = v;
    return a;
}

certify::Box read_box(const Inputs& in, int lower, int upper, uint64_t n) {
    return certify::Box{in.optional_bound(in.at(lower, "lowerBound"), n),
                        in.optional_bound(in.at(upper, "upperBound"), n)};
}

void duality_gap(int nlhs, mxArray* plhs[], const mxArray* prhs[]) {
    const Inputs in("certify", prhs);
    const uint64_t nThread = in.worker_count(in.at(IN_NTHREAD, "nThread"));
    const SparseView A = in.sparse(in.at(IN_A, "A"));
    const Input at = in.at(IN_AT, "At");
    const SparseView At = in.sparse(at);
    if (At.m != A.n || At.n != A.m) in.refuse(at, "must be N-by-M, the transpose of input 2 (A)");
    if (At.stored() != A.stored()) in.refuse(at, "must hold as many stored entries as input 2 (A)");
    const double* b = in.vector(in.at(IN_B, "b"), A.m);
    const double* x = in.vector(in.at(IN_X, "x"), A.n);
    const double lambda = in.scalar(in.at(IN_LAMBDA, "lambda"));
    const certify::Box box = read_box(in, IN_LOWER, IN_UPPER, A.n);

    mxArray* residual = mxCreateDoubleMatrix(A.m, 1, mxREAL);
    mxArray* g = mxCreateDoubleMatrix(A.n, 1, mxREAL);
    const certify::LassoGap gap = certify::lasso_gap(nThread, A, At, b, x, lambda, box, mxGetPr(residual), mxGetPr(g));
    mxDestroyArray(residual);
    plhs[OUT_PRIMAL] = scalar_array(gap.primal);
    if (nlhs > OUT_DUAL) plhs[OUT_DUAL] = scalar_array(gap.dual);
    if (nlhs > OUT_GAP_G) plhs[OUT_GAP_G] = g; else mxDestroyArray(g);
    if (nlhs > OUT_SCALE) plhs[OUT_SCALE] = scalar_array(gap.scale);
}

void fixed_point_residual(int nlhs, mxArray* plhs[], const mxArray* prhs[]) {
    const Inputs in("certify", prhs);
    const uint64_t nThread = in.worker_count(in.at(IN_NTHREAD, "nThread"));
    const SquareView Q = in.square_32(in.at(IN_Q, "Q"));
    const double* c = in.vector(in.at(IN_C, "c"), Q.n);
    const double* x = in.vector(in.at(IN_QP_X, "x"), Q.n);
    const double lambda = in.scalar(in.at(IN_QP_LAMBDA, "lambda"));
    const certify::Box box = read_box(in, IN_QP_LOWER, IN_QP_UPPER, Q.n);

    mxArray* g = mxCreateDoubleMatrix(Q.n, 1, mxREAL);
    const certify::QpResidual r = certify::qp_residual(nThread, Q, c, x, lambda, box, mxGetPr(g));
    plhs[OUT_RESIDUAL] = scalar_array(r.residual);
    if (nlhs > OUT_OBJECTIVE) plhs[OUT_OBJECTIVE] = scalar_array(r.objective);
    if (nlhs > OUT_RESIDUAL_G) plhs[OUT_RESIDUAL_G] = g; else mxDestroyArray(g);
}

// 1 or 0, as doubles: the host operations the modules use create no logical arrays.
mxArray* truth_array(bool v) { return scalar_array(v ? 1.0 : 0.0); }

void pair_check(int nlhs, mxArray* plhs[], const mxArray* prhs[]) {
    const Inputs in("certify", prhs);
    const uint64_t nThread = in.worker_count(in.at(IN_NTHREAD, "nThread"));
    const SparseView A = in.sparse(in.at(IN_A, "A"));
    const SparseView At = in.sparse(in.at(IN_AT, "At"));
    const certify::PairCheck c = certify::check_pair(nThread, A, At);
    plhs[OUT_FINITE] = truth_array(c.finite);
    if (nlhs > OUT_AGREE) plhs[OUT_AGREE] = truth_array(c.transposed);
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    if (nrhs == kGapInputs && nlhs <= 4) return duality_gap(nlhs, plhs, prhs);
    if (nrhs == kResidualInputs && nlhs <= 3) return fixed_point_residual(nlhs, plhs, prhs);
    if (nrhs == kPairInputs && nlhs <= 2) return pair_check(nlhs, plhs, prhs);
    raise("MATLAB:certify: 8 inputs and at most 4 outputs (the gap), 7 inputs and at most 3 outputs (the residual) "
          "or 3 inputs and at most 2 outputs (the check of A and At) required.");
}
