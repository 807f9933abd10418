// Gateway of m_qp, the engine of trelvic_qp:
//   [x, objective, residual, reason, curvature] = m_qp(nThread, Q, c, x0, lambda, lowerBound, upperBound,
//                                                     objConst, tol, maxEpoch, progress)
// solves min 0.5*x'Qx - c'x + lambda*||x||_1 + objConst over the box from x0
// (projected into it) until the relative fixed-point residual is at most tol
// or maxEpoch epochs (sweeps and Newton steps) have run. Q is checked first
// (finite, symmetric, a positive diagonal), on the solve's workers.
// objective: at the start and after every epoch; residual at x; reason 0
// tol, 1 maxEpoch, 2 an objective not finite, 3 negative curvature seen (Q
// is not positive semidefinite), with curvature = d'Qd/d'd along that
// direction, 4 a ray from x along which the objective falls without bound.
// A nonzero progress prints a line per epoch. nThread is the most workers;
// the result is the same for every nThread.
#include <algorithm>
#include <cstdio>

#include "qp.h"
#include "gateway.h"

namespace {

enum { IN_NTHREAD, IN_Q, IN_C, IN_X0, IN_LAMBDA, IN_LOWER, IN_UPPER, IN_OBJCONST, IN_TOL, IN_MAXEPOCH, IN_PROGRESS,
       IN_COUNT };
enum { OUT_X, OUT_OBJECTIVE, OUT_RESIDUAL, OUT_REASON, OUT_CURVATURE, OUT_COUNT };

struct Call {
    uint64_t nThread;
    SquareView Q;
    engines::qp::Problem problem;
    const mxArray* x0;
    engines::qp::Settings settings;
};

bool start_shape_fits(const mxArray* x0, uint64_t p) {
    const uint64_t m = mxGetM(x0), n = mxGetN(x0);
    return (m == 0 && n == 0) || (m == 1 && n == 1) || (m == 1 && n == p) || (m == p && n == 1);
}

Call read_call(const Inputs& in) {
    Call call;
    call.nThread = in.worker_count(in.at(IN_NTHREAD, "nThread"));
    const Input q = in.at(IN_Q, "Q");
    call.Q = in.square_32(q);
    if (call.Q.n == 0) in.refuse(q, "must not be empty");
    const uint64_t p = call.Q.n;
    const double* c = in.vector(in.at(IN_C, "c"), p);
    const Input x0 = in.at(IN_X0, "x0");
    call.x0 = in.full(x0);
    if (!start_shape_fits(call.x0, p)) in.refuse(x0, "must be empty, a scalar, or p values as a row or a column");
    const double lambda = in.scalar(in.at(IN_LAMBDA, "lambda"));
    const double* lower = in.optional_bound(in.at(IN_LOWER, "lowerBound"), p);
    const double* upper = in.optional_bound(in.at(IN_UPPER, "upperBound"), p);
    const double objConst = in.scalar(in.at(IN_OBJCONST, "objConst"));
    call.problem = engines::qp::Problem{p, call.Q.values, c, lambda, lower, upper, objConst};
    call.settings.tol = in.scalar(in.at(IN_TOL, "tol"));
    call.settings.maxEpochs = in.count(in.at(IN_MAXEPOCH, "maxEpoch"));
    call.settings.progress = in.scalar(in.at(IN_PROGRESS, "progress")) != 0.0;
    call.settings.name = "trelvic_qp";
    return call;
}

void refuse_fault(const Inputs& in, const engines::qp::MatrixFault& f, const SquareView& Q) {
    using Kind = engines::qp::MatrixFault::Kind;
    const Input q = in.at(IN_Q, "Q");
    if (f.kind == Kind::NotFinite) in.refuse(q, "must be finite (no NaN or Inf)");
    if (f.kind == Kind::Asymmetric) in.refuse(q, "must be symmetric (for a Q symmetric up to rounding, pass (Q + Q')/2)");
    char what[128];
    std::snprintf(what, sizeof what, "must have a positive diagonal (Q(%llu,%llu) = %g)",
                  static_cast<unsigned long long>(f.row + 1), static_cast<unsigned long long>(f.col + 1),
                  Q.values[f.row + f.col * Q.n]);
    in.refuse(q, what);
}

mxArray* scalar_array(double v) {
    mxArray* a = mxCreateDoubleMatrix(1, 1, mxREAL);
    mxGetPr(a)[0] = v;
    return a;
}

mxArray* column_of(const std::vector<double>& v) {
    mxArray* a = create_double_column(v.size());
    std::copy(v.begin(), v.end(), mxGetPr(a));
    return a;
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    if (nrhs != IN_COUNT || nlhs > OUT_COUNT) raise("MATLAB:qp: 11 inputs and at most 5 outputs required.");
    const Inputs in("qp", prhs);
    Call call = read_call(in);

    engines::WorkerTeam team(engines::qp::team_size(call.nThread, call.Q.n));
    const engines::qp::MatrixFault fault = engines::qp::check_matrix(team, call.Q.n, call.Q.values);
    if (fault.kind != engines::qp::MatrixFault::Kind::None) refuse_fault(in, fault, call.Q);

    plhs[OUT_X] = create_double_column(call.Q.n);
    double* x = mxGetPr(plhs[OUT_X]);
    fill_initial_value(call.x0, x, call.Q.n);
    const engines::qp::Result r = engines::qp::solve(team, call.problem, call.settings, x);
    if (nlhs > OUT_OBJECTIVE) plhs[OUT_OBJECTIVE] = column_of(r.objective);
    if (nlhs > OUT_RESIDUAL) plhs[OUT_RESIDUAL] = scalar_array(r.residual);
    if (nlhs > OUT_REASON) plhs[OUT_REASON] = scalar_array(static_cast<double>(r.reason));
    if (nlhs > OUT_CURVATURE) plhs[OUT_CURVATURE] = scalar_array(r.curvature);
}
