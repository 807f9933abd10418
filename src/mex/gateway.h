// What the three gateways share: reading and checking their inputs, and the
// initial value. A refused input ends the call with an error naming the
// input's position and name; none of these readers creates or prints anything.
#pragma once

#include <cstdint>

#include "epoch_history.h"
#include "mex_ops.h"
#include "views.h"

// One input slot of a call: the array, its 1-based position and its name.
struct Input {
    const mxArray* array;
    int position;
    const char* name;
};

class Inputs {
public:
    // `solver` prefixes every error text ("MATLAB:<solver>: ...").
    Inputs(const char* solver, const mxArray* const* prhs) : solver_(solver), prhs_(prhs) {}

    Input at(int slot, const char* name) const { return Input{prhs_[slot], slot + 1, name}; }

    // A count: first element truncated toward zero; refuses NaN, infinities,
    // negative values and values too large for 64 bits.
    uint64_t count(const Input& in) const;
    // As count, and at least 1.
    uint64_t worker_count(const Input& in) const;
    // As count, and below 2^60, the length of an array the gateway creates:
    // its size in bytes then fits a signed 64-bit size. A host whose
    // dimensions are signed (Octave's) would take a longer one as negative,
    // or let the byte count wrap round to a small block that the solve
    // overruns. No 64-bit machine holds an array that long anyway.
    uint64_t length(const Input& in) const;
    // As count, and below 2^31: the host's 32-bit creation form takes it as
    // a length without cutting it short.
    uint64_t length_32(const Input& in) const;
    // First element of a non-empty real full double array.
    double scalar(const Input& in) const;
    // Data of a real full double array holding at least `minElements` values.
    const double* vector(const Input& in, uint64_t minElements) const;
    // Null when either dimension is 0, otherwise as vector.
    const double* optional_bound(const Input& in, uint64_t minElements) const;
    // A real full double square matrix whose order is a length as for length_32.
    SquareView square_32(const Input& in) const;
    // A real sparse double matrix, borrowed as it is.
    SparseView sparse(const Input& in) const;
    // A real full double array of any shape.
    const mxArray* full(const Input& in) const;

    [[noreturn]] void refuse(const Input& in, const char* what) const;

private:
    const char* solver_;
    const mxArray* const* prhs_;
};

[[noreturn]] void raise(const char* text);

// Fills x (n entries) from x0: 0x0 gives zeros, 1x1 that value everywhere,
// 1xn or nx1 a copy. Any other shape fills nothing and returns false.
bool fill_initial_value(const mxArray* x0, double* x, uint64_t n);
void fill_zeros(double* x, uint64_t n);

// A real rows-by-1 double column, created by the host (which raises its own
// error when it cannot). Inline, so that m_trelvic, which creates through
// the 32-bit form alone, does not import the 64-bit one.
inline mxArray* create_double_column(uint64_t rows) { return mxCreateDoubleMatrix(rows, 1, mxREAL); }

// The temporary history of a solve: a host column that starts small and
// doubles, up to maxEpoch entries, as the epochs run, so that a large
// maxEpoch with an early stop costs what the epochs run cost. Created and
// grown through the host's own allocation, so a failure is the host's clean
// error (the driver stops its workers before it goes on). On an error the
// column is left to the host to reclaim, as x is.
class GrowingHistory final : public EpochHistory {
public:
    using CreateColumn = mxArray* (*)(uint64_t rows);
    // `create` makes every column of the history and of copy_out (m_trelvic
    // passes its 32-bit form).
    explicit GrowingHistory(uint64_t maxEpoch, CreateColumn create = create_double_column);
    void grow(uint64_t entries) override;
    // A new column of the first nEpoch (at least 1) values: the history output.
    mxArray* copy_out(uint64_t nEpoch) const;
    // Destroys the temporary column.
    void destroy();

private:
    mxArray* column_;
    uint64_t maxEpoch_;
    CreateColumn create_;
};

// The error every gateway raises when its solve returns 0.
inline constexpr const char* kErrorInComputing = "MATLAB:error in computing.";
