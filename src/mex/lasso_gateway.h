// What the gateways of m_lasso and m_lasso_folds share: the 18 inputs of
// m_lasso, which m_lasso_folds takes first, the checks of A and At before
// any solve, and the table of a path's columns.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "certify.h"
#include "gateway.h"
#include "lasso.h"

namespace lasso_gateway {

// The order is that of the call's arguments, since each name is used as an index into prhs.
// kLassoInputs, being last, equals their number, 18, and is also the first slot after them.
enum {
    IN_NTHREAD, IN_A, IN_AT, IN_B, IN_LAMBDA, IN_NUMLAMBDA, IN_RATIO, IN_X0, IN_LOWER, IN_UPPER, IN_TOL,
    IN_MAXEPOCHS, IN_DISPLAY, IN_ALPHA, IN_PENALTY, IN_INTERCEPT, IN_STANDARDIZE, IN_WEIGHTS, kLassoInputs
};
// kFinite doubles as the result when all the checks pass.
enum { kFinite = 0, kNotFinite = 1, kNotTransposed = 2, kNormOverflows = 3 };
// A row of the table per column: lambda, primal, dual, relgap, epochs,
// stop, seconds, workers.
constexpr int kPerLambdaFields = 8;
// The longest sequence the gateway generates, as trelvic_path's NumLambda.
constexpr uint64_t kMostLambdas = 1000000;

// The inputs of one call after checking. The pointers borrow the host's arrays, so a Request must
// not outlive the call; x0 alone is owned, because a scalar or empty start is expanded to N
// values. At, lower, upper, penalty and weights are null when the input was empty.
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

    engines::LassoProblem problem() const {
        return {A, b, lower, upper, alpha, penalty, intercept, standardize, weights};
    }
    engines::LassoSequence sequence() const { return {lambda, lambdaCount, numLambda, ratio}; }
    // The cap is applied in 64 bits, before narrowing: 2^32 + 1 gives 1024, where a bare cast
    // would give 1.
    unsigned workers() const { return static_cast<unsigned>(std::min<uint64_t>(nThread, 1024)); }
};

// Nothing is rounded: 0.5 is refused, and so is NaN, which differs from both values.
inline bool read_switch(const Inputs& in, const Input& input) {
    const double v = in.scalar(input);
    if (v != 0.0 && v != 1.0) in.refuse(input, "must be 0 or 1");
    return v == 1.0;
}

// Refuses a bad input before anything is printed or created.
inline Request read_request(const Inputs& in) {
    Request q;
    q.nThread = in.worker_count(in.at(IN_NTHREAD, "nThread"));
    q.A = in.sparse(in.at(IN_A, "A"));
    const Input at = in.at(IN_AT, "At");
    q.At = nullptr;
    // A full empty array means that no transpose was given. A sparse one is checked even without
    // elements, because the transpose of an A with no rows or no columns has none either.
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
        // The first test also catches NaN, the second infinity. Equal neighbours pass: 3, 3, 1 is
        // accepted, 3, 1, 2 is refused at its last value.
        if (!(q.lambda[k] >= 0.0) || !std::isfinite(q.lambda[k])) in.refuse(lambda, "must hold finite values >= 0");
        if (k > 0 && q.lambda[k] > q.lambda[k - 1]) in.refuse(lambda, "must be decreasing");
    }
    const Input count = in.at(IN_NUMLAMBDA, "numLambda");
    q.numLambda = in.count(count);
    // The range matters only when the sequence is to be generated; with lambda given, any valid
    // count passes.
    if (q.lambdaCount == 0 && (q.numLambda == 0 || q.numLambda > kMostLambdas))
        in.refuse(count, "must be from 1 to 1e6 when input 5 (lambda) is empty");
    const Input ratio = in.at(IN_RATIO, "lambdaMinRatio");
    q.ratio = in.scalar(ratio);
    if (!(q.ratio > 0.0 && q.ratio <= 1.0)) in.refuse(ratio, "must be in (0, 1]");
    const Input x0 = in.at(IN_X0, "x0");
    q.x0.resize(q.A.n);
    // The vector already has N entries, which the fill requires. A shape that does not fit is an
    // error here, not a zero start.
    if (!fill_initial_value(in.full(x0), q.x0.data(), q.A.n)) in.refuse(x0, "must be empty, a scalar or N values");
    const Input lower = in.at(IN_LOWER, "lowerBound"), upper = in.at(IN_UPPER, "upperBound");
    q.lower = in.optional_bound(lower, q.A.n);
    q.upper = in.optional_bound(upper, q.A.n);
    for (uint64_t j = 0; j < q.A.n; ++j) {
        // A missing bound becomes an infinite one, so the same tests serve one-sided boxes. Equal
        // bounds pass.
        const double lo = q.lower ? q.lower[j] : -INFINITY, up = q.upper ? q.upper[j] : INFINITY;
        if (std::isnan(lo) || lo == INFINITY) in.refuse(lower, "must hold values below Inf, not NaN");
        if (std::isnan(up) || up == -INFINITY) in.refuse(upper, "must hold values above -Inf, not NaN");
        if (lo > up) in.refuse(upper, "must not be below input 9 (lowerBound)");
    }
    const Input tol = in.at(IN_TOL, "tol");
    q.tol = in.scalar(tol);
    // NaN alone is refused; zero, negative and infinite values pass.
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
    // The null test in the loop condition skips the loop when no factors were given.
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
    // Finite weights can still add up to infinity, as two of 1e308 do, and weights that are all 0
    // leave nothing to fit.
    if (q.weights && !(total > 0.0 && total < INFINITY)) in.refuse(weights, "must have a finite sum above 0");
    return q;
}

inline mxArray* column_of(const std::vector<double>& v) {
    mxArray* a = create_double_column(v.size());
    for (uint64_t i = 0; i < v.size(); ++i) mxGetPr(a)[i] = v[i];
    return a;
}

inline mxArray* scalar_array(double v) { return column_of(std::vector<double>(1, v)); }

// What the checks of A (and At) found about their values, before any solve.
inline int check_values(const Request& q, engines::LassoEngine& engine) {
    // Without At the engine examines A's values itself; with it, one pass over the pair covers
    // both matrices. A value that is not finite is reported ahead of a mismatch.
    if (!q.At) return engine.values_finite() ? kFinite : kNotFinite;
    const SparseView At{mxGetM(q.At), mxGetN(q.At), mxGetPr(q.At), reinterpret_cast<const uint64_t*>(mxGetIr(q.At)),
                        reinterpret_cast<const uint64_t*>(mxGetJc(q.At))};
    const certify::PairCheck pair = certify::check_pair(q.nThread, q.A, At);
    if (!pair.finite) return kNotFinite;
    return pair.transposed ? kFinite : kNotTransposed;
}

// The outcome of the checks before a solve. column is NaN when the values or the transpose failed,
// and 0 when everything passed.
struct Check {
    int code;
    double column;  // 1-based, with kNormOverflows
};

inline Check check_inputs(const Request& q, engines::LassoEngine& engine) {
    const int code = check_values(q, engine);
    if (code != kFinite) return {code, std::nan("")};
    // The index counts from 0, and one not below N means that no column overflows. This runs only
    // once the values are known to be finite.
    const uint64_t j = engine.overflowing_column();
    if (j < q.A.n) return {kNormOverflows, static_cast<double>(j + 1)};
    return {kFinite, 0.0};
}

// The columns' rows of a table of `rows` rows (column by column), from row `first` on.
inline void fill_per_lambda(const std::vector<engines::LassoColumn>& columns, double* table, uint64_t rows,
                            uint64_t first) {
    // The caller's table must have at least first + columns.size() rows. With 10 rows, first = 3,
    // k = 1 and f = 2, the entry written is 3 + 1 + 20 = 24.
    for (uint64_t k = 0; k < columns.size(); ++k) {
        const engines::LassoColumn& c = columns[k];
        // The order must match the fields listed at kPerLambdaFields. The stop reason is stored as
        // its enumerator plus 1.
        const double row[kPerLambdaFields] = {c.lambda, c.primal, c.dual, c.relgap, static_cast<double>(c.epochs),
                                              static_cast<double>(static_cast<int>(c.stop) + 1), c.seconds,
                                              static_cast<double>(c.workers)};
        for (int f = 0; f < kPerLambdaFields; ++f) table[first + k + f * rows] = row[f];
    }
}

// Takes over every array in outputs: each is either handed to the host or destroyed. The first is
// returned even when nlhs is 0, since the host may still show it as ans; with nlhs = 2 and count =
// 4 the last two are destroyed.
inline void set_outputs(int nlhs, mxArray* plhs[], mxArray* const* outputs, int count) {
    for (int k = 0; k < count; ++k) {
        if (k < std::max(nlhs, 1)) plhs[k] = outputs[k];
        else mxDestroyArray(outputs[k]);
    }
}

}  // namespace lasso_gateway
