// Gateway of m_lasso, the engine of trelvic_lasso and trelvic_path:
//   [check, lambdaMax, rows, cols, values, intercept, objective, perLambda] =
//       m_lasso(nThread, A, At, b, lambda, numLambda, lambdaMinRatio, x0,
//               lowerBound, upperBound, tol, maxEpochs, display, alpha, penaltyFactor,
//               intercept, standardize, weights)
// solves min 0.5*sum_i v_i*(a_i'x + c - b_i)^2 + lambda*sum_j w_j*(alpha*|x_j| + (1 - alpha)/2*x_j^2)
// over the box (c = 0 without an intercept; v = 1 without weights) for each lambda
// of `lambda` (decreasing), or, when it is empty, of numLambda values
// log-spaced from lambda_max down to lambdaMinRatio*lambda_max.
//   At       [] or A's transpose, which is then checked (never used to solve)
//   tol      the relative duality gap to stop at; below 0 every solve runs maxEpochs
//   lowerBound, upperBound  [] or N values, lowerBound <= upperBound, neither NaN
//   numLambda  1 to 1e6 (read only when lambda is empty)
//   display  0 quiet, 1 the progress lines of trelvic_lasso, 2 those of trelvic_path
//   alpha    in [0, 1]: 1 the Lasso, 0 ridge regression
//   penaltyFactor  [] (all 1) or the N factors w_j, finite and >= 0 (0 unpenalised)
//   intercept  0, or 1 for an unpenalised intercept c (A stays sparse)
//   standardize  0, or 1 for w_j taken times s_j in the L1 term and s_j^2 in
//            the ridge term, s_j the standard deviation of column j (1/M)
//   weights  [] (all 1) or the M row weights v_i, finite and >= 0, not all 0;
//            the means and deviations are then the weighted ones
//   check    0, or 1 when a stored value of A or At is not finite, 2 when At
//            is not A's transpose, 3 when the squared norm of a column of A
//            overflows: then nothing was solved, lambdaMax is NaN (with 3,
//            the number of the first such column) and the other outputs are
//            empty
//   perLambda  K-by-8: lambda, primal, dual, relgap, epochs, stop (1 tol,
//            2 maxepochs, 3 nan, 4 firstorder, 5 stalled), seconds, workers
//   rows, cols, values  the non-zeros of X (N-by-K), 1-based
//   intercept  K values: c at each lambda (0 without one)
//   objective  P after every epoch, all lambdas in turn
#include <algorithm>
#include <cmath>
#include <vector>

#include "certify.h"
#include "lasso.h"
#include "gateway.h"

namespace {

enum {
    IN_NTHREAD, IN_A, IN_AT, IN_B, IN_LAMBDA, IN_NUMLAMBDA, IN_RATIO, IN_X0, IN_LOWER, IN_UPPER, IN_TOL,
    IN_MAXEPOCHS, IN_DISPLAY, IN_ALPHA, IN_PENALTY, IN_INTERCEPT, IN_STANDARDIZE, IN_WEIGHTS, kInputs
};
// The table of times last, so that the outputs before it are fixed by the inputs.
enum {
    OUT_CHECK, OUT_LAMBDAMAX, OUT_ROWS, OUT_COLS, OUT_VALUES, OUT_INTERCEPT, OUT_OBJECTIVE, OUT_PERLAMBDA, kOutputs
};
enum { kFinite = 0, kNotFinite = 1, kNotTransposed = 2, kNormOverflows = 3 };
constexpr int kPerLambdaFields = 8;
// The longest sequence the gateway generates, as trelvic_path's NumLambda.
constexpr uint64_t kMostLambdas = 1000000;
constexpr const char* kNames[] = {nullptr, "trelvic_lasso", "trelvic_path"};

struct Request {
    uint64_t nThread;
    SparseView A;
    const mxArray* At;
    const double* b;
    const double* lambda;
    uint64_t lambdaCount;
    uint64_t numLambda;
    double ratio;
    std::vector<double> x0;
    const double* lower;
    const double* upper;
    double tol;
    uint64_t maxEpochs;
    uint64_t display;
    double alpha;
    const double* penalty;
    bool intercept;
    bool standardize;
    const double* weights;
};

bool read_switch(const Inputs& in, const Input& input) {
    const double v = in.scalar(input);
    if (v != 0.0 && v != 1.0) in.refuse(input, "must be 0 or 1");
    return v == 1.0;
}

Request read_request(const mxArray* prhs[]) {
    const Inputs in("lasso", prhs);
    Request q;
    q.nThread = in.worker_count(in.at(IN_NTHREAD, "nThread"));
    q.A = in.sparse(in.at(IN_A, "A"));
    const Input at = in.at(IN_AT, "At");
    q.At = nullptr;
    if (mxGetNumberOfElements(at.array) != 0 || mxIsSparse(at.array)) {
        const SparseView At = in.sparse(at);
        if (At.m != q.A.n || At.n != q.A.m) in.refuse(at, "must be N-by-M, the transpose of input 2 (A)");
        q.At = at.array;
    }
    q.b = in.vector(in.at(IN_B, "b"), q.A.m);
    const Input lambda = in.at(IN_LAMBDA, "lambda");
    q.lambda = mxGetPr(in.full(lambda));
    q.lambdaCount = mxGetNumberOfElements(lambda.array);
    for (uint64_t k = 0; k < q.lambdaCount; ++k) {
        if (!(q.lambda[k] >= 0.0) || !std::isfinite(q.lambda[k])) in.refuse(lambda, "must hold finite values >= 0");
        if (k > 0 && q.lambda[k] > q.lambda[k - 1]) in.refuse(lambda, "must be decreasing");
    }
    const Input count = in.at(IN_NUMLAMBDA, "numLambda");
    q.numLambda = in.count(count);
    if (q.lambdaCount == 0 && (q.numLambda == 0 || q.numLambda > kMostLambdas))
        in.refuse(count, "must be from 1 to 1e6 when input 5 (lambda) is empty");
    const Input ratio = in.at(IN_RATIO, "lambdaMinRatio");
    q.ratio = in.scalar(ratio);
    if (!(q.ratio > 0.0 && q.ratio <= 1.0)) in.refuse(ratio, "must be in (0, 1]");
    const Input x0 = in.at(IN_X0, "x0");
    q.x0.resize(q.A.n);
    if (!fill_initial_value(in.full(x0), q.x0.data(), q.A.n)) in.refuse(x0, "must be empty, a scalar or N values");
    const Input lower = in.at(IN_LOWER, "lowerBound"), upper = in.at(IN_UPPER, "upperBound");
    q.lower = in.optional_bound(lower, q.A.n);
    q.upper = in.optional_bound(upper, q.A.n);
    for (uint64_t j = 0; j < q.A.n; ++j) {
        const double lo = q.lower ? q.lower[j] : -INFINITY, up = q.upper ? q.upper[j] : INFINITY;
        if (std::isnan(lo) || lo == INFINITY) in.refuse(lower, "must hold values below Inf, not NaN");
        if (std::isnan(up) || up == -INFINITY) in.refuse(upper, "must hold values above -Inf, not NaN");
        if (lo > up) in.refuse(upper, "must not be below input 9 (lowerBound)");
    }
    const Input tol = in.at(IN_TOL, "tol");
    q.tol = in.scalar(tol);
    if (std::isnan(q.tol)) in.refuse(tol, "must not be NaN");
    q.maxEpochs = in.length(in.at(IN_MAXEPOCHS, "maxEpochs"));
    const Input display = in.at(IN_DISPLAY, "display");
    q.display = in.count(display);
    if (q.display > 2) in.refuse(display, "must be 0, 1 or 2");
    const Input alpha = in.at(IN_ALPHA, "alpha");
    q.alpha = in.scalar(alpha);
    if (!(q.alpha >= 0.0 && q.alpha <= 1.0)) in.refuse(alpha, "must be in [0, 1]");
    const Input penalty = in.at(IN_PENALTY, "penaltyFactor");
    q.penalty = in.optional_bound(penalty, q.A.n);
    for (uint64_t j = 0; q.penalty && j < q.A.n; ++j)
        if (!(q.penalty[j] >= 0.0 && q.penalty[j] < INFINITY)) in.refuse(penalty, "must hold finite values >= 0");
    q.intercept = read_switch(in, in.at(IN_INTERCEPT, "intercept"));
    q.standardize = read_switch(in, in.at(IN_STANDARDIZE, "standardize"));
    const Input weights = in.at(IN_WEIGHTS, "weights");
    q.weights = in.optional_bound(weights, q.A.m);
    double total = 0.0;
    for (uint64_t i = 0; q.weights && i < q.A.m; ++i) {
        if (!(q.weights[i] >= 0.0 && q.weights[i] < INFINITY)) in.refuse(weights, "must hold finite values >= 0");
        total = total + q.weights[i];
    }
    if (q.weights && !(total > 0.0 && total < INFINITY)) in.refuse(weights, "must have a finite sum above 0");
    return q;
}

mxArray* column_of(const std::vector<double>& v) {
    mxArray* a = create_double_column(v.size());
    for (uint64_t i = 0; i < v.size(); ++i) mxGetPr(a)[i] = v[i];
    return a;
}

mxArray* scalar_array(double v) { return column_of(std::vector<double>(1, v)); }

// What the checks of A (and At) found about their values, before any solve.
int check_values(const Request& q, engines::LassoEngine& engine) {
    if (!q.At) return engine.values_finite() ? kFinite : kNotFinite;
    const SparseView At{mxGetM(q.At), mxGetN(q.At), mxGetPr(q.At), reinterpret_cast<const uint64_t*>(mxGetIr(q.At)),
                        reinterpret_cast<const uint64_t*>(mxGetJc(q.At))};
    const certify::PairCheck pair = certify::check_pair(q.nThread, q.A, At);
    if (!pair.finite) return kNotFinite;
    return pair.transposed ? kFinite : kNotTransposed;
}

struct Check {
    int code;
    double column;  // 1-based, with kNormOverflows
};

Check check_inputs(const Request& q, engines::LassoEngine& engine) {
    const int code = check_values(q, engine);
    if (code != kFinite) return {code, std::nan("")};
    const uint64_t j = engine.overflowing_column();
    if (j < q.A.n) return {kNormOverflows, static_cast<double>(j + 1)};
    return {kFinite, 0.0};
}

void set_outputs(int nlhs, mxArray* plhs[], mxArray* const* outputs) {
    for (int k = 0; k < kOutputs; ++k) {
        if (k < std::max(nlhs, 1)) plhs[k] = outputs[k];
        else mxDestroyArray(outputs[k]);
    }
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    if (nrhs != kInputs || nlhs > kOutputs) raise("MATLAB:lasso: 18 inputs and at most 8 outputs required.");
    const Request q = read_request(prhs);
    engines::LassoSettings settings;
    settings.workers = static_cast<unsigned>(std::min<uint64_t>(q.nThread, 1024));
    settings.tol = q.tol;
    settings.maxEpochs = q.maxEpochs;
    settings.name = kNames[q.display];
    settings.lambdaLines = q.display == 2;
    engines::LassoEngine engine(
        {q.A, q.b, q.lower, q.upper, q.alpha, q.penalty, q.intercept, q.standardize, q.weights}, settings);

    mxArray* outputs[kOutputs];
    const Check check = check_inputs(q, engine);
    if (check.code != kFinite) {
        outputs[OUT_CHECK] = scalar_array(check.code);
        outputs[OUT_LAMBDAMAX] = scalar_array(check.column);
        for (int k = OUT_ROWS; k <= OUT_OBJECTIVE; ++k) outputs[k] = create_double_column(0);
        outputs[OUT_PERLAMBDA] = mxCreateDoubleMatrix(0, kPerLambdaFields, mxREAL);
        return set_outputs(nlhs, plhs, outputs);
    }

    std::vector<double> rows, cols, values;
    const engines::LassoSequence sequence{q.lambda, q.lambdaCount, q.numLambda, q.ratio};
    const engines::LassoPath path = engine.path(sequence, q.x0.data(), [&](uint64_t k, const double* x) {
        for (uint64_t j = 0; j < q.A.n; ++j) {
            if (x[j] == 0.0) continue;
            rows.push_back(static_cast<double>(j + 1));
            cols.push_back(static_cast<double>(k + 1));
            values.push_back(x[j]);
        }
    });

    const uint64_t K = path.columns.size();
    std::vector<double> intercepts(K);
    for (uint64_t k = 0; k < K; ++k) intercepts[k] = path.columns[k].intercept;
    mxArray* perLambda = mxCreateDoubleMatrix(K, kPerLambdaFields, mxREAL);
    double* field = mxGetPr(perLambda);
    for (uint64_t k = 0; k < K; ++k) {
        const engines::LassoColumn& c = path.columns[k];
        const double row[kPerLambdaFields] = {c.lambda, c.primal, c.dual, c.relgap, static_cast<double>(c.epochs),
                                              static_cast<double>(static_cast<int>(c.stop) + 1), c.seconds,
                                              static_cast<double>(c.workers)};
        for (int f = 0; f < kPerLambdaFields; ++f) field[k + f * K] = row[f];
    }
    outputs[OUT_CHECK] = scalar_array(kFinite);
    outputs[OUT_LAMBDAMAX] = scalar_array(path.lambdaMax);
    outputs[OUT_PERLAMBDA] = perLambda;
    outputs[OUT_ROWS] = column_of(rows);
    outputs[OUT_COLS] = column_of(cols);
    outputs[OUT_VALUES] = column_of(values);
    outputs[OUT_INTERCEPT] = column_of(intercepts);
    outputs[OUT_OBJECTIVE] = column_of(path.objective);
    set_outputs(nlhs, plhs, outputs);
}
