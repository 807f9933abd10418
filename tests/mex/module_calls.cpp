/*
 * Draws random problems for four modules and solves each problem in two ways: as the argument list
 * of a module call, and straight through the solver core. The table at the end ties a generator,
 * an argument builder and a direct solve to each module, so a test can treat them all alike. One
 * Problem feeds both ways, and both end in a Solution: the direct solves fill one themselves, and
 * returned() reads one from a call's outputs. The two are then compared bit by bit. An empty start
 * or bound vector means "not given" throughout.
 */
#include "module_calls.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "dorvel.h"
#include "flavour.h"
#include "reference.h"
#include "sp_trelvic.h"
#include "trelvic.h"

namespace {

using subhost::Array;
using Arrays = std::map<std::string, Array>;

double uniform(std::mt19937_64& rng, double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
// Both ends are included, and lo must not exceed hi; so the size limits given to the generators
// must be at least 1.
uint64_t between(std::mt19937_64& rng, uint64_t lo, uint64_t hi) {
    return std::uniform_int_distribution<uint64_t>(lo, hi)(rng);
}
bool chance(std::mt19937_64& rng, double p) { return std::bernoulli_distribution(p)(rng); }

std::vector<double> random_vector(std::mt19937_64& rng, uint64_t n, double lo, double hi) {
    std::vector<double> v(n);
    for (double& e : v) e = uniform(rng, lo, hi);
    return v;
}

// rows x cols, column-major, about `density` of it stored; some whole rows
// and columns are left without entries.
std::vector<double> random_sparse(std::mt19937_64& rng, uint64_t rows, uint64_t cols, double density) {
    std::vector<double> a(rows * cols, 0.0);
    std::vector<bool> emptyRow(rows), emptyCol(cols);
    // Rows and columns are emptied before any entry is drawn, which lowers the share stored: at
    // density 0.4 about 0.4 * 0.85 * 0.85 = 0.29 of the matrix is filled.
    for (uint64_t i = 0; i < rows; ++i) emptyRow[i] = chance(rng, 0.15);
    for (uint64_t j = 0; j < cols; ++j) emptyCol[j] = chance(rng, 0.15);
    // A chosen entry has a magnitude of at least 0.25, so it can't be mistaken for an empty place,
    // which holds 0.
    for (uint64_t j = 0; j < cols; ++j)
        for (uint64_t i = 0; i < rows; ++i)
            if (!emptyRow[i] && !emptyCol[j] && chance(rng, density)) a[i + j * rows] = uniform(rng, 0.25, 2.0) * (chance(rng, 0.5) ? 1 : -1);
    return a;
}

// All from 1 to dim, with the edges (one worker, one index per worker) often.
uint64_t random_workers(std::mt19937_64& rng, uint64_t dim) {
    // One call in four gives 1, one in four gives dim, and the other half spread evenly over the
    // whole range.
    const uint64_t pick = between(rng, 0, 3);
    if (pick == 0) return 1;
    if (pick == 1) return dim;
    return between(rng, 1, dim);
}

// The common part: epochs, threshold (mostly never reached, sometimes at
// once), start and bounds over `unknowns`.
void random_run(std::mt19937_64& rng, const ProblemSizes& sizes, uint64_t unknowns, Problem* p) {
    // Every draw advances rng, so adding, removing or reordering one changes all the problems that
    // a fixed seed gives from there on.
    p->maxEpoch = between(rng, 1, sizes.maxEpoch);
    p->threshold = chance(rng, 0.2) ? 1e300 : -1e300;
    if (chance(rng, 0.5)) p->x0 = random_vector(rng, unknowns, -1, 1);
    // Lower bounds are at most 0 and upper bounds at least 0, so the two never cross. The start is
    // drawn without regard to them and may lie outside: x0 of -0.9 with a lower bound of -0.2 is
    // possible.
    if (chance(rng, 0.3)) p->lower = random_vector(rng, unknowns, -2, 0);
    if (chance(rng, 0.3)) p->upper = random_vector(rng, unknowns, 0, 2);
    p->lambda = chance(rng, 0.5) ? 0.0 : uniform(rng, 0.0, 0.5);
}

// The 0 x 0 array is the counterpart of the null pointer from data_or_null: both ways of solving
// must leave out the same inputs.
Array optional(const std::vector<double>& v) { return v.empty() ? subhost::full(0, 0) : subhost::column(v); }

// Moves the arrays out of the map, so a name may be listed only once and the map is spent
// afterwards. A listed name without an array throws; an array that isn't listed is dropped.
std::vector<Array> in_order(const std::vector<std::string>& names, Arrays& arrays) {
    std::vector<Array> out;
    for (const std::string& name : names) out.push_back(std::move(arrays.at(name)));
    return out;
}

const double* data_or_null(const std::vector<double>& v) { return v.empty() ? nullptr : v.data(); }

// The core gets a pointer to s.x and works on it in place, so the start is copied here and the
// Problem stays as it was for the module call.
Solution start(const Problem& p, uint64_t unknowns) {
    Solution s;
    s.x = p.x0.empty() ? std::vector<double>(unknowns, 0.0) : p.x0;
    return s;
}

// The history as the caller sees it: the entries of the epochs run.
Solution& finish(Solution& s, const VectorHistory& history, uint64_t nEpoch) {
    // The reference returned is to the caller's own local; the direct solves return a Solution by
    // value, so it is copied before that local ends.
    s.nEpoch = nEpoch;
    s.history = history.first(nEpoch);
    return s;
}

// --- m_sp_trelvic: A is rows x cols (M x N), x has N entries.

const std::vector<std::string> kSparseInputs =
    kFlavourMacos ? std::vector<std::string>{"nThread", "A", "At", "b", "x0", "lowerBound", "upperBound", "maxEpoch", "minObj"}
                  : std::vector<std::string>{"nThread", "A",  "At",         "b",          "reserved", "lambda",
                                             "x0",      "lowerBound", "upperBound", "maxEpoch", "minObj"};

Problem sparse_random(std::mt19937_64& rng, const ProblemSizes& sizes) {
    Problem p;
    // Rows are equations and columns are unknowns: b gets one value per row, while x0, the bounds
    // and the worker count go by the columns.
    p.rows = between(rng, 1, sizes.maxDim);
    p.cols = between(rng, 1, sizes.maxDim);
    p.matrix = random_sparse(rng, p.rows, p.cols, 0.4);
    p.rhs = random_vector(rng, p.rows, -3, 3);
    p.nThread = random_workers(rng, p.cols);
    random_run(rng, sizes, p.cols, &p);
    return p;
}

std::vector<Array> sparse_arrays(const Problem& p) {
    Arrays a;
    a["nThread"] = subhost::scalar(double(p.nThread));
    a["A"] = subhost::sparse(p.rows, p.cols, p.matrix);
    // A and At come from the same dense matrix, so they can't disagree.
    a["At"] = subhost::sparse(p.cols, p.rows, transposed(p.matrix, p.rows, p.cols));
    a["b"] = subhost::column(p.rhs);
    // Set for both flavours; the 9-name list doesn't ask for this or for lambda, and in_order then
    // drops them.
    a["reserved"] = subhost::scalar(0);
    a["lambda"] = subhost::scalar(p.lambda);
    a["x0"] = optional(p.x0);
    a["lowerBound"] = optional(p.lower);
    a["upperBound"] = optional(p.upper);
    a["maxEpoch"] = subhost::scalar(double(p.maxEpoch));
    a["minObj"] = subhost::scalar(p.threshold);
    return in_order(kSparseInputs, a);
}

Solution sparse_direct(const Problem& p) {
    const Csc A = Csc::from_dense(p.rows, p.cols, p.matrix);
    const Csc At = A.transpose();
    Solution s = start(p, p.cols);
    VectorHistory history;
    // The 9-input form has no weight and passes 0.
    const double lambda = kFlavourMacos ? 0.0 : p.lambda;
    // The first argument is a fixed 1 and p.nThread isn't read, here and in the other direct
    // solves, so a bitwise comparison calls for a module call with nThread 1.
    const int32_t nEpoch = sp_trelvic(1, p.rows, p.cols, A.values.data(), A.rowIndex.data(), A.colStart.data(), 0.0,
                                      lambda, p.threshold, At.values.data(), At.rowIndex.data(), At.colStart.data(),
                                      p.rhs.data(), data_or_null(p.lower), data_or_null(p.upper), p.maxEpoch,
                                      s.x.data(), &history);
    return finish(s, history, uint64_t(nEpoch));
}

// --- m_trelvic: Q is p x p, x has p entries.

const std::vector<std::string> kDenseInputs = {"nThread", "Q",          "c",          "objConst", "x0",
                                               "lambda",  "lowerBound", "upperBound", "maxEpoch", "minObj"};

// Q = B'B / p + 0.1 I, positive definite but for the coordinates whose row
// and column are cleared (with c 0 there): coordinates no term depends on.
Problem dense_random(std::mt19937_64& rng, const ProblemSizes& sizes) {
    Problem p;
    const uint64_t n = between(rng, 1, sizes.maxDim);
    p.rows = p.cols = n;
    const std::vector<double> B = random_vector(rng, n * n, -1, 1);
    p.matrix.assign(n * n, 0.0);
    for (uint64_t j = 0; j < n; ++j)
        for (uint64_t i = 0; i < n; ++i) {
            // Entry (i, j) is the product of columns i and j of B. Entry (j, i) sums the same
            // products in the same order, so Q is exactly symmetric. With n = 1 and B = 0.5, Q is
            // 0.25 / 1 + 0.1 = 0.35.
            double s = 0.0;
            for (uint64_t k = 0; k < n; ++k) s += B[k + i * n] * B[k + j * n];
            p.matrix[i + j * n] = s / double(n) + (i == j ? 0.1 : 0.0);
        }
    p.rhs = random_vector(rng, n, -2, 2);
    for (uint64_t j = 0; j < n; ++j) {
        if (!chance(rng, 0.15)) continue;
        // Clears row and column together to keep Q symmetric, the diagonal with its 0.1 included.
        // For n = 3 and j = 1 these are the elements 3, 4, 5 and 1, 4, 7.
        for (uint64_t k = 0; k < n; ++k) p.matrix[k + j * n] = p.matrix[j + k * n] = 0.0;
        p.rhs[j] = 0.0;
    }
    p.objConst = uniform(rng, -1, 1);
    p.nThread = random_workers(rng, n);
    random_run(rng, sizes, n, &p);
    return p;
}

std::vector<Array> dense_arrays(const Problem& p) {
    Arrays a;
    a["nThread"] = subhost::scalar(double(p.nThread));
    a["Q"] = subhost::full(p.rows, p.cols, p.matrix);
    a["c"] = subhost::column(p.rhs);
    a["objConst"] = subhost::scalar(p.objConst);
    a["x0"] = optional(p.x0);
    a["lambda"] = subhost::scalar(p.lambda);
    a["lowerBound"] = optional(p.lower);
    a["upperBound"] = optional(p.upper);
    a["maxEpoch"] = subhost::scalar(double(p.maxEpoch));
    a["minObj"] = subhost::scalar(p.threshold);
    return in_order(kDenseInputs, a);
}

Solution dense_direct(const Problem& p) {
    Solution s = start(p, p.cols);
    VectorHistory history;
    const int32_t nEpoch = trelvic(1, p.cols, p.matrix.data(), p.rhs.data(), data_or_null(p.lower),
                                   data_or_null(p.upper), p.objConst, p.lambda, p.threshold, p.maxEpoch, s.x.data(),
                                   &history);
    return finish(s, history, uint64_t(nEpoch));
}

// --- m_dorvel: At is rows x cols (N x M), one column per equation.

const std::vector<std::string> kKaczmarzInputs = {"nThread", "At", "b", "x0", "stepsize", "maxEpoch", "minResidual"};

Problem kaczmarz_random(std::mt19937_64& rng, const ProblemSizes& sizes) {
    Problem p;
    p.rows = between(rng, 1, sizes.maxDim);
    p.cols = between(rng, 1, sizes.maxDim);
    p.matrix = random_sparse(rng, p.rows, p.cols, 0.4);
    // The matrix is stored transposed, so the roles swap: with 5 rows and 3 columns, b has 3
    // entries and x has 5.
    p.rhs = random_vector(rng, p.cols, -3, 3);
    p.nThread = random_workers(rng, p.cols);
    p.stepsize = uniform(rng, 0.2, 1.5);
    random_run(rng, sizes, p.rows, &p);
    // random_run may have drawn bounds, but this module has no inputs for them. The lambda it
    // draws isn't used either.
    p.lower.clear();
    p.upper.clear();
    return p;
}

std::vector<Array> kaczmarz_arrays(const Problem& p) {
    Arrays a;
    a["nThread"] = subhost::scalar(double(p.nThread));
    a["At"] = subhost::sparse(p.rows, p.cols, p.matrix);
    a["b"] = subhost::column(p.rhs);
    a["x0"] = optional(p.x0);
    a["stepsize"] = subhost::scalar(p.stepsize);
    a["maxEpoch"] = subhost::scalar(double(p.maxEpoch));
    a["minResidual"] = subhost::scalar(p.threshold);
    return in_order(kKaczmarzInputs, a);
}

Solution kaczmarz_direct(const Problem& p) {
    const Csc At = Csc::from_dense(p.rows, p.cols, p.matrix);
    Solution s = start(p, p.rows);
    VectorHistory history;
    // The column count, the number of equations, goes before the row count.
    const uint64_t nEpoch = dorvel(1, p.cols, p.rows, At.values.data(), At.rowIndex.data(), At.colStart.data(),
                                   p.stepsize, p.threshold, p.rhs.data(), s.x.data(), p.maxEpoch, &history);
    return finish(s, history, nEpoch);
}

// --- m_dorvel_box: m_dorvel's problem with bounds on the N variables.

const std::vector<std::string> kBoxInputs = {"nThread",  "At",          "b",          "x0",        "stepsize",
                                             "maxEpoch", "minResidual", "lowerBound", "upperBound"};

Problem box_random(std::mt19937_64& rng, const ProblemSizes& sizes) {
    Problem p = kaczmarz_random(rng, sizes);
    if (chance(rng, 0.6)) p.lower = random_vector(rng, p.rows, -2, 0);
    if (chance(rng, 0.6)) p.upper = random_vector(rng, p.rows, 0, 2);
    return p;
}

std::vector<Array> box_arrays(const Problem& p) {
    // Relies on kBoxInputs starting with the names of kKaczmarzInputs in the same order; a change
    // to one list must be made in the other.
    std::vector<Array> a = kaczmarz_arrays(p);
    a.push_back(optional(p.lower));
    a.push_back(optional(p.upper));
    return a;
}

Solution box_direct(const Problem& p) {
    const Csc At = Csc::from_dense(p.rows, p.cols, p.matrix);
    Solution s = start(p, p.rows);
    VectorHistory history;
    const uint64_t nEpoch =
        dorvel_bounded(1, p.cols, p.rows, At.values.data(), At.rowIndex.data(), At.colStart.data(), p.stepsize,
                       p.threshold, p.rhs.data(), data_or_null(p.lower), data_or_null(p.upper), s.x.data(),
                       p.maxEpoch, &history);
    return finish(s, history, nEpoch);
}

constexpr uint64_t kTwoTo59 = uint64_t{1} << 59;
constexpr uint64_t kBelow2To31 = (uint64_t{1} << 31) - 1;

uint64_t rows_of(const Problem& p) { return p.rows; }
uint64_t cols_of(const Problem& p) { return p.cols; }

}  // namespace

const std::vector<ModuleKind>& module_kinds() {
    // Built on the first call and kept until the program ends, so references to it stay valid. It
    // copies the name lists above, so that call must come after this file's globals are
    // constructed.
    static const std::vector<ModuleKind> kinds = {
        {"m_sp_trelvic", "sp_trelvic", 2, kSparseInputs, cols_of, cols_of, sparse_random, sparse_arrays, sparse_direct,
         kTwoTo59},
        {"m_trelvic", "trelvic", 2, kDenseInputs, cols_of, cols_of, dense_random, dense_arrays, dense_direct,
         kBelow2To31},
        {"m_dorvel", "dorvel", 2, kKaczmarzInputs, rows_of, cols_of, kaczmarz_random, kaczmarz_arrays, kaczmarz_direct,
         kTwoTo59},
        {"m_dorvel_box", "dorvel", 2, kBoxInputs, rows_of, cols_of, box_random, box_arrays, box_direct, kTwoTo59},
    };
    return kinds;
}

std::vector<double> transposed(const std::vector<double>& a, uint64_t rows, uint64_t cols) {
    std::vector<double> t(rows * cols);
    // In a 2 x 3 matrix, the entry in row 0, column 1 moves from element 2 to element 1.
    for (uint64_t i = 0; i < rows; ++i)
        for (uint64_t j = 0; j < cols; ++j) t[j + i * cols] = a[i + j * rows];
    return t;
}

std::vector<const mxArray*> pointers(const std::vector<Array>& arrays) {
    // These pointers own nothing: the arrays must live until the call that uses them has returned.
    std::vector<const mxArray*> out;
    for (const Array& a : arrays) out.push_back(a.get());
    return out;
}

// The r = dim mod nThread lowest workers hold one index more than the others.
uint64_t indices_of_first_workers(uint64_t count, uint64_t dim, uint64_t nThread) {
    // For dim 10 and 4 workers the shares are 3, 3, 2, 2, so the first 3 workers hold 3 * 2 +
    // min(3, 2) = 8. nThread must not be 0.
    return count * (dim / nThread) + std::min(count, dim % nThread);
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    // Moves on by one character, so overlapping matches count: "aa" occurs twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

namespace {
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    // Compares bytes, not values: a NaN equals the same NaN, while 0.0 and -0.0 differ. Empty
    // vectors skip memcmp, which must not be given a null pointer even for length 0.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}
}  // namespace

bool same_bits(const Solution& a, const Solution& b) {
    return a.nEpoch == b.nEpoch && same_bits(a.x, b.x) && same_bits(a.history, b.history);
}

Solution returned(const subhost::Result& r) {
    Solution s;
    if (r.outputs.size() > 0 && r.outputs[0]) s.x = subhost::values(r.outputs[0].get());
    if (r.outputs.size() > 1 && r.outputs[1]) s.history = subhost::values(r.outputs[1].get());
    // The epoch count is taken from the history's length, so a call that returns no second output
    // reports 0 epochs.
    s.nEpoch = s.history.size();
    return s;
}
