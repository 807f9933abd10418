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
#include <vector>

#include "idle_cores.h"
#include "lasso_gateway.h"

namespace {

using namespace lasso_gateway;

// The table of times last, so that the outputs before it are fixed by the inputs.
enum {
    OUT_CHECK, OUT_LAMBDAMAX, OUT_ROWS, OUT_COLS, OUT_VALUES, OUT_INTERCEPT, OUT_OBJECTIVE, OUT_PERLAMBDA, kOutputs
};
constexpr const char* kNames[] = {nullptr, "trelvic_lasso", "trelvic_path"};

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    if (nrhs != kLassoInputs || nlhs > kOutputs) raise("MATLAB:lasso: 18 inputs and at most 8 outputs required.");
    const Request q = read_request(Inputs("lasso", prhs));
    engines::LassoSettings settings;
    // nThread is a bound: workers beyond the idle cores would only wait.
    settings.workers = engines::workers_on_idle_cores(q.workers());
    settings.tol = q.tol;
    settings.maxEpochs = q.maxEpochs;
    settings.name = kNames[q.display];
    settings.lambdaLines = q.display == 2;
    engines::LassoEngine engine(q.problem(), settings);

    mxArray* outputs[kOutputs];
    const Check check = check_inputs(q, engine);
    if (check.code != kFinite) {
        outputs[OUT_CHECK] = scalar_array(check.code);
        outputs[OUT_LAMBDAMAX] = scalar_array(check.column);
        for (int k = OUT_ROWS; k <= OUT_OBJECTIVE; ++k) outputs[k] = create_double_column(0);
        outputs[OUT_PERLAMBDA] = mxCreateDoubleMatrix(0, kPerLambdaFields, mxREAL);
        return set_outputs(nlhs, plhs, outputs, kOutputs);
    }

    std::vector<double> rows, cols, values;
    const engines::LassoPath path = engine.path(q.sequence(), q.x0.data(), [&](uint64_t k, const double* x) {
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
    fill_per_lambda(path.columns, mxGetPr(perLambda), K, 0);
    outputs[OUT_CHECK] = scalar_array(kFinite);
    outputs[OUT_LAMBDAMAX] = scalar_array(path.lambdaMax);
    outputs[OUT_PERLAMBDA] = perLambda;
    outputs[OUT_ROWS] = column_of(rows);
    outputs[OUT_COLS] = column_of(cols);
    outputs[OUT_VALUES] = column_of(values);
    outputs[OUT_INTERCEPT] = column_of(intercepts);
    outputs[OUT_OBJECTIVE] = column_of(path.objective);
    set_outputs(nlhs, plhs, outputs, kOutputs);
}
