// What the three gateways share: reading and checking their inputs, and the
// initial value. A refused input ends the call with an error naming the
// input's position and name; none of these readers creates or prints anything.
#pragma once

#include <cstdint>

#include "mex_ops.h"

struct SparseView {
    uint64_t m;
    uint64_t n;
    const double* values;
    const uint64_t* rowIndex;
    const uint64_t* colStart;
    uint64_t stored() const { return colStart[n]; }
};

// A dense square matrix, column by column: entry (i, j) at values[i + j*n].
struct SquareView {
    uint64_t n;
    const double* values;
};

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

// The error every gateway raises when its solve returns 0.
inline constexpr const char* kErrorInComputing = "MATLAB:error in computing.";
