// trelvic._native: the engines of the toolbox (the Lasso path, the dense QP,
// Kaczmarz) on arrays that the Python layer (trelvic/_data.py) has checked
// and laid out as the engines read them. Nothing is copied here: a wrong
// dtype or layout is refused (noconvert), never converted. Every solve runs
// with the GIL released, inside a CallScope that gives its console text and
// signals to the Python front end (front_end.cpp).
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

#include "call_scope.h"
#include "dorvel.h"
#include "idle_cores.h"
#include "lasso.h"
#include "qp.h"

namespace py = pybind11;

namespace {

using Doubles = py::array_t<double, py::array::c_style>;
using Indices = py::array_t<uint64_t, py::array::c_style>;
using OptionalDoubles = std::optional<Doubles>;

// Reaches Python as a ValueError. It never returns, so code after a failed check can rely on the
// condition checked.
[[noreturn]] void refuse(const std::string& text) { throw py::value_error(text); }

// Accepts one dimension and the exact length, so a 3 x 1 array is refused where 3 values are asked
// for. The pointer borrows the array's memory: the array must outlive its use.
const double* data_of(const Doubles& a, py::ssize_t size, const char* name) {
    if (a.ndim() != 1 || a.size() != size) refuse(std::string(name) + " must hold " + std::to_string(size) + " values");
    return a.data();
}

// None becomes a null pointer, which dorvel_bounded reads as no bound on that side. An array that
// is given must still have the exact size.
const double* optional_data(const OptionalDoubles& a, py::ssize_t size, const char* name) {
    return a ? data_of(*a, size, name) : nullptr;
}

// Checks compressed columns before the engines index through them, and returns a view that borrows
// all three arrays. The order matters: the length of indptr is settled before start[n] is read,
// and stored is checked against both arrays before the indices are scanned.
SparseView sparse_view(const Doubles& values, const Indices& indices, const Indices& indptr, uint64_t m, uint64_t n) {
    if (indptr.ndim() != 1 || static_cast<uint64_t>(indptr.size()) != n + 1) refuse("indptr must hold n + 1 values");
    const uint64_t* start = indptr.data();
    const uint64_t stored = start[n];
    // Longer values or indices are accepted; entries from stored on are not part of the matrix.
    if (start[0] != 0 || static_cast<uint64_t>(values.size()) < stored || static_cast<uint64_t>(indices.size()) < stored)
        refuse("the sparse arrays do not match indptr");
    // With start[0] = 0 and start[n] = stored, a sequence that never decreases keeps each column's
    // range inside the arrays. For n = 2, {0, 5, 3} passes the checks above with 3 stored values,
    // but fails here at j = 1, since 5 > 3.
    for (uint64_t j = 0; j < n; ++j)
        if (start[j] > start[j + 1]) refuse("indptr must not decrease");
    // The Kaczmarz workers use these indices to read and write x with no check of their own, so a
    // single one at m or above would reach outside it.
    const uint64_t* rows = indices.data();
    for (uint64_t k = 0; k < stored; ++k)
        if (rows[k] >= m) refuse("an index is outside the matrix");
    return {m, n, values.data(), rows, start};
}

// Runs solve() with the GIL released inside a CallScope; a signal
// handler's exception, which ended the solve, is raised once the GIL is back.
template <class Solve>
void run_released(bool verbose, Solve&& solve) {
    // Declared outside the try block, so that its constructor, which imports a Python module, runs
    // before the GIL is released, and the scope is still alive in the handler, which needs the
    // exception it stores.
    python_front_end::CallScope scope(verbose);
    try {
        // Leaving the try block, normally or by an exception, destroys this first, so the GIL is
        // held again before the handler runs. solve() itself must not touch Python objects.
        py::gil_scoped_release release;
        solve();
    } catch (const python_front_end::Interrupted&) {
        // Sets the stored exception as Python's current error, which error_already_set then picks
        // up as it is constructed; the two lines must stay in this order. The caller's remaining
        // code is skipped, so a solve that was interrupted returns no partial result.
        scope.restore_error();
        throw py::error_already_set();
    }
}

py::array_t<double> vector_of(const std::vector<double>& v) {
    py::array_t<double> a(static_cast<py::ssize_t>(v.size()));
    std::copy(v.begin(), v.end(), a.mutable_data());
    return a;
}

// The Lasso engine's path (engines/lasso.h) over the CSC arrays of A.
py::dict lasso_path(const Doubles& values, const Indices& indices, const Indices& indptr, uint64_t m, uint64_t n,
                    const Doubles& b, const OptionalDoubles& lambdas, uint64_t generated, double ratio,
                    const Doubles& x0, const OptionalDoubles& lower, const OptionalDoubles& upper, double tol,
                    uint64_t maxEpochs, double alpha, const OptionalDoubles& penalty, bool intercept,
                    bool standardize, const OptionalDoubles& weights, unsigned workers, int display) {
    const auto M = static_cast<py::ssize_t>(m), N = static_cast<py::ssize_t>(n);
    engines::LassoProblem problem{sparse_view(values, indices, indptr, m, n), data_of(b, M, "b"),
                                  optional_data(lower, N, "lower"), optional_data(upper, N, "upper"), alpha,
                                  optional_data(penalty, N, "penalty"), intercept, standardize,
                                  optional_data(weights, M, "weights")};
    // The raw pointers taken up to here stay valid while the GIL is released, because the
    // arguments keep their arrays alive until the function returns.
    const double* x0Data = data_of(x0, N, "x0");
    const uint64_t count = lambdas ? static_cast<uint64_t>(lambdas->size()) : 0;
    const engines::LassoSequence sequence{lambdas ? lambdas->data() : nullptr, count, generated, ratio};
    // Given lambdas take precedence: 3 of them with generated = 100 make K = 3. None or an empty
    // array falls back to generated.
    const uint64_t K = count > 0 ? count : generated;
    if (K == 0) refuse("the path needs at least one lambda");
    // Column-major, so that the solution for each lambda is one contiguous run of n values that
    // the callback below can fill with a single memcpy.
    py::array_t<double, py::array::f_style> coef({N, static_cast<py::ssize_t>(K)});
    double* coefData = coef.mutable_data();
    engines::LassoSettings settings;
    settings.workers = engines::workers_on_idle_cores(workers);
    settings.tol = tol;
    settings.maxEpochs = maxEpochs;
    // Display 0 leaves the name null, 1 names the estimator, and a larger value names the path
    // function; lambdaLines is set for 2 alone.
    settings.name = display == 0 ? nullptr : display == 1 ? "trelvic.Lasso" : "trelvic.lasso_path";
    settings.lambdaLines = display == 2;
    bool finite = true;
    // n stands for no such column, since real columns are 0 to n - 1. These locals carry the
    // findings out of the released section, and the refusals follow once it has ended.
    uint64_t overflowing = n;
    engines::LassoPath path;
    run_released(display > 0, [&] {
        // The engine lives inside the lambda, so it is also destroyed before the GIL is taken
        // back.
        engines::LassoEngine engine(problem, settings);
        finite = engine.values_finite();
        if (!finite) return;
        overflowing = engine.overflowing_column();
        if (overflowing < n) return;
        // Called without the GIL, so it writes through the raw pointer and leaves the array object
        // alone. With n = 4, column k = 2 starts at offset 8.
        path = engine.path(sequence, x0Data, [&](uint64_t k, const double* x) {
            std::memcpy(coefData + k * n, x, n * sizeof(double));
        });
    });
    if (!finite) refuse("X must hold finite values (no NaN or infinity)");
    if (overflowing < n)
        refuse("X's column " + std::to_string(overflowing) + " has a squared norm that overflows (entries near 1e154 or beyond)");
    py::dict out;
    const uint64_t solved = path.columns.size();
    // Turns the per-column records into one array per field; entry k of each describes column k of
    // coef.
    std::vector<double> lambda(solved), primal(solved), dual(solved), relgap(solved), seconds(solved), c(solved);
    std::vector<uint64_t> epochs(solved), stop(solved), ended(solved);
    for (uint64_t k = 0; k < solved; ++k) {
        const engines::LassoColumn& col = path.columns[k];
        lambda[k] = col.lambda;
        primal[k] = col.primal;
        dual[k] = col.dual;
        relgap[k] = col.relgap;
        seconds[k] = col.seconds;
        c[k] = col.intercept;
        epochs[k] = col.epochs;
        stop[k] = static_cast<uint64_t>(col.stop);
        ended[k] = col.workers;
    }
    out["lambda_max"] = path.lambdaMax;
    out["coef"] = coef;
    out["lambda"] = vector_of(lambda);
    out["primal"] = vector_of(primal);
    out["dual"] = vector_of(dual);
    out["relgap"] = vector_of(relgap);
    out["seconds"] = vector_of(seconds);
    out["intercept"] = vector_of(c);
    // Given a pointer and no owner, the array constructor copies the data, so these local vectors
    // may go away on return.
    out["epochs"] = py::array_t<uint64_t>(static_cast<py::ssize_t>(solved), epochs.data());
    out["stop"] = py::array_t<uint64_t>(static_cast<py::ssize_t>(solved), stop.data());
    out["workers"] = py::array_t<uint64_t>(static_cast<py::ssize_t>(solved), ended.data());
    out["objective"] = vector_of(path.objective);
    return out;
}

const char* fault_text(engines::qp::MatrixFault::Kind kind) {
    using Kind = engines::qp::MatrixFault::Kind;
    switch (kind) {
        case Kind::NotFinite: return "Q must be finite (no NaN or infinity)";
        case Kind::Asymmetric: return "Q must be symmetric (for a Q symmetric up to rounding, pass (Q + Q.T)/2)";
        case Kind::NonPositiveDiagonal: return "Q must have a positive diagonal";
        case Kind::None: break;
    }
    return "";
}

// The QP engine (engines/qp.h) on a symmetric Q, which reads the same in
// either order of its entries.
py::dict qp_solve(const py::array_t<double>& Q, const Doubles& c, double lambda, const OptionalDoubles& lower,
                  const OptionalDoubles& upper, double objConst, double tol, uint64_t maxEpochs, const Doubles& x0,
                  unsigned workers, bool verbose) {
    // The number of dimensions is tested first, because shape(1) exists only when there are two.
    if (Q.ndim() != 2 || Q.shape(0) != Q.shape(1) || Q.shape(0) == 0) refuse("Q must be a square matrix, not empty");
    // Either order will do, but a strided slice has neither flag and is refused: the engine gets a
    // bare pointer to p * p adjacent values.
    if (!(Q.flags() & (py::array::c_style | py::array::f_style))) refuse("Q must be contiguous");
    const py::ssize_t p = Q.shape(0);
    const engines::qp::Problem problem{static_cast<uint64_t>(p), Q.data(), data_of(c, p, "c"), lambda,
                                       optional_data(lower, p, "lower"), optional_data(upper, p, "upper"), objConst};
    py::array_t<double> x(p);
    // The solver works in place on x, so it starts from a copy and the caller's x0 stays as it
    // was.
    std::memcpy(x.mutable_data(), data_of(x0, p, "x0"), static_cast<size_t>(p) * sizeof(double));
    double* xData = x.mutable_data();
    engines::qp::Settings settings;
    settings.tol = tol;
    settings.maxEpochs = maxEpochs;
    settings.progress = verbose;
    settings.name = "trelvic.qp";
    engines::qp::MatrixFault fault;
    engines::qp::Result result;
    run_released(verbose, [&] {
        // One team serves both the matrix check and the solve, and it ends with the lambda, before
        // the GIL is taken back.
        engines::WorkerTeam team(engines::qp::team_size(workers, static_cast<uint64_t>(p)));
        fault = engines::qp::check_matrix(team, problem.p, problem.Q);
        if (fault.kind != engines::qp::MatrixFault::Kind::None) return;
        result = engines::qp::solve(team, problem, settings, xData);
    });
    if (fault.kind != engines::qp::MatrixFault::Kind::None) {
        std::string text = fault_text(fault.kind);
        // Formatted by Python rather than std::to_string, which prints six decimals and would show
        // -1e-9 as -0.000000. With p = 3, entry (1, 1) is at 1 + 1 * 3 = 4, the same place in
        // either storage order.
        if (fault.kind == engines::qp::MatrixFault::Kind::NonPositiveDiagonal)
            text += " (Q[" + std::to_string(fault.row) + ", " + std::to_string(fault.col) + "] = " +
                    py::str(py::float_(Q.data()[fault.row + fault.col * p])).cast<std::string>() + ")";
        refuse(text);
    }
    py::dict out;
    out["x"] = x;
    out["objective"] = vector_of(result.objective);
    out["residual"] = result.residual;
    out["reason"] = static_cast<int>(result.reason);
    out["epochs"] = result.epochs;
    out["curvature"] = result.curvature;
    return out;
}

// The epoch driver under Kaczmarz keeps its barrier and stop flag for the
// whole process: one solve at a time.
std::mutex kaczmarzLock;

// Kaczmarz (core/dorvel.h) on the N x M CSC arrays of A's transpose (column
// i equation i): the CSR arrays of A as they are.
py::dict kaczmarz_solve(const Doubles& values, const Indices& indices, const Indices& indptr, uint64_t m, uint64_t n,
                  const Doubles& b, const Doubles& x0, const OptionalDoubles& lower, const OptionalDoubles& upper,
                  double stepsize, uint64_t maxEpochs, double minResidual, unsigned workers, bool verbose) {
    // The dimensions go in swapped, because the columns here are equations. For 3 equations in 2
    // unknowns, indptr must hold 4 values and each index must be below 2.
    const SparseView At = sparse_view(values, indices, indptr, n, m);
    const double* bData = data_of(b, static_cast<py::ssize_t>(m), "b");
    const double* lo = optional_data(lower, static_cast<py::ssize_t>(n), "lower");
    const double* up = optional_data(upper, static_cast<py::ssize_t>(n), "upper");
    // Without this, a call for no epochs would be mistaken below for workers that did not start,
    // which is what a count of 0 means there.
    if (maxEpochs == 0) refuse("max_epochs must be at least 1");
    py::array_t<double> x(static_cast<py::ssize_t>(n)), best(static_cast<py::ssize_t>(n));
    std::memcpy(x.mutable_data(), data_of(x0, static_cast<py::ssize_t>(n), "x0"), n * sizeof(double));
    // Sized for the longest possible run, since the solver writes through a raw pointer; cut to
    // the epochs done afterwards.
    std::vector<double> history(maxEpochs);
    double* xData = x.mutable_data();
    double* bestData = best.mutable_data();
    uint64_t epochs = 0, bestEpoch = 0;
    run_released(verbose, [&] {
        // Taken only after the GIL is released. A thread waiting here with the GIL held would
        // block the running solve as soon as that one needed the GIL to print or check signals,
        // and neither could go on.
        const std::lock_guard<std::mutex> hold(kaczmarzLock);
        // Copies x into best whenever an epoch improves the residual. Residuals 5, 3, 4 give
        // best_epoch 2 with best_x from that epoch, while x is the iterate of epoch 3.
        kaczmarz::BestIterate keep(bestData, n);
        // A request for 0 workers becomes 1.
        epochs = dorvel_bounded(std::max(1u, workers), m, n, At.values, At.rowIndex, At.colStart, stepsize,
                                minResidual, bData, lo, up, xData, maxEpochs, history.data(), &keep);
        bestEpoch = keep.epoch();
    });
    if (epochs == 0) throw std::runtime_error("the Kaczmarz solve could not start its workers");
    history.resize(epochs);
    py::dict out;
    out["x"] = x;
    out["best_x"] = best;
    out["best_epoch"] = bestEpoch;
    out["residuals"] = vector_of(history);
    out["epochs"] = epochs;
    return out;
}

}  // namespace

// Names are matched to the C++ parameters by position, so both lists must change together. With
// noconvert an array of another dtype or layout raises a TypeError instead of being silently
// copied.
PYBIND11_MODULE(_native, module) {
    module.doc() = "The engines of trelvic; called through trelvic's estimators and functions.";
    module.def("lasso_path", &lasso_path, py::arg("values").noconvert(), py::arg("indices").noconvert(),
               py::arg("indptr").noconvert(), py::arg("m"), py::arg("n"), py::arg("b").noconvert(),
               py::arg("lambdas").noconvert(), py::arg("generated"), py::arg("ratio"), py::arg("x0").noconvert(),
               py::arg("lower").noconvert(), py::arg("upper").noconvert(), py::arg("tol"), py::arg("max_epochs"),
               py::arg("alpha"), py::arg("penalty").noconvert(), py::arg("intercept"), py::arg("standardize"),
               py::arg("weights").noconvert(), py::arg("workers"), py::arg("display"));
    // The argument is called lam because lambda is a reserved word in Python and could not be
    // passed by keyword.
    module.def("qp", &qp_solve, py::arg("Q").noconvert(), py::arg("c").noconvert(), py::arg("lam"),
               py::arg("lower").noconvert(), py::arg("upper").noconvert(), py::arg("obj_const"), py::arg("tol"),
               py::arg("max_epochs"), py::arg("x0").noconvert(), py::arg("workers"), py::arg("verbose"));
    module.def("kaczmarz", &kaczmarz_solve, py::arg("values").noconvert(), py::arg("indices").noconvert(),
               py::arg("indptr").noconvert(), py::arg("m"), py::arg("n"), py::arg("b").noconvert(),
               py::arg("x0").noconvert(), py::arg("lower").noconvert(), py::arg("upper").noconvert(),
               py::arg("stepsize"), py::arg("max_epochs"), py::arg("min_residual"), py::arg("workers"),
               py::arg("verbose"));
}
