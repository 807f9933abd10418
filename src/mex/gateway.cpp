/*
 * Turns a call's input slots into plain values and borrowed pointers, and keeps a solve's history
 * in a host column that can grow. The readers build on one another: the scalar and vector ones go
 * through full, the counts through scalar, and a failed test goes through refuse to raise, which
 * does not return. A check therefore has to come before the read it protects. A history is
 * constructed, grown while the solve runs, copied out, then destroyed explicitly, as no destructor
 * does it.
 */
#include "gateway.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr const char* kNotFullDouble = "must be a real full double array";
constexpr const char* kNotSparseDouble = "must be a real sparse double matrix";
constexpr const char* kEmpty = "must not be empty";
constexpr const char* kNotCount = "must be a whole count: not NaN, not infinite, not negative, below 2^64";
constexpr const char* kNoWorker = "must be at least 1";
constexpr const char* kNotLength32 = "must be below 2^31";
constexpr const char* kNotLength = "must be below 2^60";
constexpr const char* kNotSquare = "must be square";
constexpr const char* kOrderNotLength32 = "must have fewer than 2^31 columns";
constexpr uint64_t kLength32Limit = uint64_t{1} << 31;
constexpr uint64_t kLengthLimit = uint64_t{1} << 60;
// 2^64 is exact as a double, whereas the largest 64-bit integer would round up to it, so the range
// test has to be a strict "below".
constexpr double kTwoTo64 = 18446744073709551616.0;
// Entries of a history before it first grows: most solves stop by then.
constexpr uint64_t kFirstHistoryEntries = 8;

// mxIsDouble holds for sparse arrays too, so callers test the storage separately.
bool is_real_double(const mxArray* a) { return mxIsDouble(a) && !mxIsComplex(a); }
}  // namespace

// Octave's and MATLAB's headers do not mark mexErrMsgTxt as not returning;
// were a host ever to return from it, the gateway would go on with refused input.
void raise(const char* text) {
    mexErrMsgTxt(text);
    std::abort();
}

void Inputs::refuse(const Input& in, const char* what) const {
    char text[256];
    std::snprintf(text, sizeof text, "MATLAB:%s: input %d (%s) %s.", solver_, in.position, in.name, what);
    raise(text);
}

const mxArray* Inputs::full(const Input& in) const {
    if (!is_real_double(in.array) || mxIsSparse(in.array)) refuse(in, kNotFullDouble);
    return in.array;
}

double Inputs::scalar(const Input& in) const {
    if (mxGetNumberOfElements(full(in)) == 0) refuse(in, kEmpty);
    return mxGetPr(in.array)[0];
}

uint64_t Inputs::count(const Input& in) const {
    const double v = scalar(in);
    // Written as negated comparisons so that NaN, which fails both, is refused. The test precedes
    // the truncation: 2.9 gives 2, while -0.5 is refused, not taken as 0.
    if (!(v >= 0.0) || !(v < kTwoTo64)) refuse(in, kNotCount);
    return static_cast<uint64_t>(v);
}

uint64_t Inputs::worker_count(const Input& in) const {
    const uint64_t n = count(in);
    if (n < 1) refuse(in, kNoWorker);
    return n;
}

uint64_t Inputs::length(const Input& in) const {
    const uint64_t n = count(in);
    if (n >= kLengthLimit) refuse(in, kNotLength);
    return n;
}

uint64_t Inputs::length_32(const Input& in) const {
    const uint64_t n = count(in);
    if (n >= kLength32Limit) refuse(in, kNotLength32);
    return n;
}

SquareView Inputs::square_32(const Input& in) const {
    const uint64_t n = mxGetN(full(in));
    if (mxGetM(in.array) != n) refuse(in, kNotSquare);
    if (n >= kLength32Limit) refuse(in, kOrderNotLength32);
    return SquareView{n, mxGetPr(in.array)};
}

const double* Inputs::vector(const Input& in, uint64_t minElements) const {
    // Only the number of elements counts, not the shape: a row, or a longer array, passes.
    if (mxGetNumberOfElements(full(in)) < minElements) {
        char what[96];
        std::snprintf(what, sizeof what, "must have at least %llu elements",
                      static_cast<unsigned long long>(minElements));
        refuse(in, what);
    }
    return mxGetPr(in.array);
}

const double* Inputs::optional_bound(const Input& in, uint64_t minElements) const {
    if (mxGetN(in.array) == 0 || mxGetM(in.array) == 0) {
        // An empty bound still has to be a real full double array; an empty sparse one is refused.
        full(in);
        return nullptr;
    }
    return vector(in, minElements);
}

SparseView Inputs::sparse(const Input& in) const {
    if (!is_real_double(in.array) || !mxIsSparse(in.array)) refuse(in, kNotSparseDouble);
    // The pointers belong to the host's array, so the view must not outlive it. The index arrays
    // are read as 64-bit integers.
    return SparseView{mxGetM(in.array), mxGetN(in.array), mxGetPr(in.array),
                      reinterpret_cast<const uint64_t*>(mxGetIr(in.array)),
                      reinterpret_cast<const uint64_t*>(mxGetJc(in.array))};
}

void fill_zeros(double* x, uint64_t n) {
    for (uint64_t i = 0; i < n; ++i) x[i] = 0.0;
}

bool fill_initial_value(const mxArray* x0, double* x, uint64_t n) {
    const uint64_t m0 = mxGetM(x0);
    const uint64_t n0 = mxGetN(x0);
    if (m0 == 0 && n0 == 0) {
        fill_zeros(x, n);
    } else if (m0 == 1 && n0 == 1) {
        const double v = mxGetPr(x0)[0];
        for (uint64_t i = 0; i < n; ++i) x[i] = v;
    } else if ((m0 == 1 && n0 == n) || (m0 == n && n0 == 1)) {
        // With n = 0 a 1x0 or 0x1 array gets here, and its data pointer may be null, which memcpy
        // must not be given.
        if (n > 0) std::memcpy(x, mxGetPr(x0), n * sizeof(double));
    } else {
        return false;
    }
    return true;
}

GrowingHistory::GrowingHistory(uint64_t maxEpoch, CreateColumn create) : maxEpoch_(maxEpoch), create_(create) {
    // A maxEpoch of 3 starts with 3 entries, one of 100 with 8.
    capacity = std::min(maxEpoch, kFirstHistoryEntries);
    column_ = create_(capacity);
    values = mxGetPr(column_);
}

// Doubling keeps the copying to a few times the entries recorded. The old
// column stays until the new one exists: if the host cannot create it, it
// throws and reclaims both x and the old column after the call. The driver
// grows only a history that already holds an epoch (maxEpoch is at least 1).
void GrowingHistory::grow(uint64_t entries) {
    // With maxEpoch 20 and capacity 8, a request for 9 gives 16 and a later one for 17 gives 20.
    // The cap wins over the request, so entries must not exceed maxEpoch.
    const uint64_t wanted = std::min(maxEpoch_, std::max(entries, 2 * capacity));
    mxArray* larger = create_(wanted);
    double* largerValues = mxGetPr(larger);
    std::memcpy(largerValues, values, capacity * sizeof(double));
    mxDestroyArray(column_);
    column_ = larger;
    // The data has moved: a pointer taken from values before the call is dangling now.
    values = largerValues;
    capacity = wanted;
}

mxArray* GrowingHistory::copy_out(uint64_t nEpoch) const {
    // nEpoch must not exceed capacity, as that many values are read from the temporary column,
    // which stays alive until destroy.
    mxArray* out = create_(nEpoch);
    std::memcpy(mxGetPr(out), values, nEpoch * sizeof(double));
    return out;
}

void GrowingHistory::destroy() {
    mxDestroyArray(column_);
    column_ = nullptr;
    values = nullptr;
    capacity = 0;
}
