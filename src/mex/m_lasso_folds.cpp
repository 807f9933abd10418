// Gateway of m_lasso_folds, the fits of trelvic_cv side by side:
//   [status, lambdaMax, rows, cols, values, intercept, perLambda] =
//       m_lasso_folds(nThread, A, At, b, lambda, numLambda, lambdaMinRatio, x0,
//                     lowerBound, upperBound, tol, maxEpochs, display, alpha,
//                     penaltyFactor, intercept, standardize, weights, foldId)
// takes m_lasso's inputs (display 0 alone: the fits print nothing) and the
// fold of each row, foldId (M whole numbers from 1 to K, K the largest),
// and solves m_lasso's path on all rows, along its own sequence (lambda, or
// numLambda values from lambda_max), and for each fold k on the rows
// outside it (with their weights), along that sequence times (M - w_k)/M,
// w_k the rows of fold k (with weights, the kept rows' share of the
// weight): K + 1 fits, several at once on at most nThread threads in all
// (lasso_folds.h), each fit with the same outputs as m_lasso on its rows
// with the same worker count (the same bits with one).
//   status   0; 1, 2 or 3 as m_lasso's check (nothing solved, lambdaMax
//            NaN or the column's number, the rest empty); 4 when the fits
//            are too large to share the threads, or a fold's rows alone
//            make a column's squared norm overflow or hold no weight:
//            nothing solved, lambdaMax NaN and the rest empty (run them
//            with m_lasso one after another)
//   lambdaMax  that of the fit on all rows
//   rows, cols, values  the non-zeros of the N-by-L*(K+1) solutions, 1-based,
//            L the sequence's length: column k of fit f (0 all rows, k fold
//            k) is column f*L + k
//   intercept  L*(K+1) values, c at each column (0 without one)
//   perLambda  L*(K+1)-by-8, m_lasso's table for each column in that order
#include <vector>

#include "lasso_folds.h"
#include "lasso_gateway.h"

namespace {

using namespace lasso_gateway;

enum { IN_FOLDID = kLassoInputs, kInputs };
// The table of times last, so that the outputs before it are fixed by the inputs.
enum { OUT_STATUS, OUT_LAMBDAMAX, OUT_ROWS, OUT_COLS, OUT_VALUES, OUT_INTERCEPT, OUT_PERLAMBDA, kOutputs };
constexpr int kInTurn = 4;

struct Folds {
    std::vector<uint64_t> of;  // 0-based
    uint64_t count = 0;
};

Folds read_folds(const Inputs& in, uint64_t m) {
    const Input input = in.at(IN_FOLDID, "foldId");
    const double* v = in.vector(input, m);
    Folds folds;
    folds.of.resize(m);
    for (uint64_t i = 0; i < m; ++i) {
        if (!(v[i] >= 1.0 && v[i] <= static_cast<double>(m) && v[i] == std::floor(v[i])))
            in.refuse(input, "must hold M whole numbers from 1 to M, the fold of each row");
        folds.of[i] = static_cast<uint64_t>(v[i]) - 1;
        folds.count = std::max(folds.count, folds.of[i] + 1);
    }
    return folds;
}

void output_nothing(int nlhs, mxArray* plhs[], double status, double lambdaMax) {
    mxArray* outputs[kOutputs];
    outputs[OUT_STATUS] = scalar_array(status);
    outputs[OUT_LAMBDAMAX] = scalar_array(lambdaMax);
    for (int k = OUT_ROWS; k <= OUT_INTERCEPT; ++k) outputs[k] = create_double_column(0);
    outputs[OUT_PERLAMBDA] = mxCreateDoubleMatrix(0, kPerLambdaFields, mxREAL);
    set_outputs(nlhs, plhs, outputs, kOutputs);
}

void output_fits(int nlhs, mxArray* plhs[], const std::vector<engines::LassoFit>& fits, uint64_t L) {
    std::vector<double> rows, cols, values, intercepts;
    const uint64_t columns = L * fits.size();
    mxArray* perLambda = mxCreateDoubleMatrix(columns, kPerLambdaFields, mxREAL);
    for (uint64_t f = 0; f < fits.size(); ++f) {
        const engines::LassoFit& fit = fits[f];
        for (uint64_t k = 0; k < L; ++k) {
            for (uint64_t e = fit.start[k]; e < fit.start[k + 1]; ++e) {
                rows.push_back(static_cast<double>(fit.index[e] + 1));
                cols.push_back(static_cast<double>(f * L + k + 1));
                values.push_back(fit.value[e]);
            }
            intercepts.push_back(fit.path.columns[k].intercept);
        }
        fill_per_lambda(fit.path.columns, mxGetPr(perLambda), columns, f * L);
    }
    mxArray* outputs[kOutputs];
    outputs[OUT_STATUS] = scalar_array(kFinite);
    outputs[OUT_LAMBDAMAX] = scalar_array(fits[0].path.lambdaMax);
    outputs[OUT_ROWS] = column_of(rows);
    outputs[OUT_COLS] = column_of(cols);
    outputs[OUT_VALUES] = column_of(values);
    outputs[OUT_INTERCEPT] = column_of(intercepts);
    outputs[OUT_PERLAMBDA] = perLambda;
    set_outputs(nlhs, plhs, outputs, kOutputs);
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    if (nrhs != kInputs || nlhs > kOutputs) raise("MATLAB:lasso_folds: 19 inputs and at most 7 outputs required.");
    const Inputs in("lasso_folds", prhs);
    const Request q = read_request(in);
    if (q.display != 0) in.refuse(in.at(IN_DISPLAY, "display"), "must be 0: fits side by side print nothing");
    const Folds folds = read_folds(in, q.A.m);

    const engines::FitPlan plan = engines::plan_fits(q.A.stored(), folds.count + 1, q.workers());
    if (plan.concurrent <= 1) return output_nothing(nlhs, plhs, kInTurn, std::nan(""));
    engines::LassoSettings settings;
    settings.workers = plan.workers;
    settings.tol = q.tol;
    settings.maxEpochs = q.maxEpochs;
    std::vector<double> lambda;
    {
        // The checks of m_lasso, and the sequence, as the fit on all rows finds it.
        engines::LassoEngine engine(q.problem(), settings);
        const Check check = check_inputs(q, engine);
        if (check.code != kFinite) return output_nothing(nlhs, plhs, check.code, check.column);
        lambda = engine.lambdas(q.sequence());
    }
    const std::vector<engines::LassoFit> fits =
        engines::fit_folds(q.problem(), {folds.of.data(), folds.count}, lambda, q.x0.data(), settings, plan);
    for (const engines::LassoFit& fit : fits)
        if (fit.unsolved) return output_nothing(nlhs, plhs, kInTurn, std::nan(""));
    output_fits(nlhs, plhs, fits, lambda.size());
}
