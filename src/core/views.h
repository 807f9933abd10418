// The data a solve borrows from its caller, as plain views: nothing is
// copied, and nothing here knows which host the arrays came from.
#pragma once

#include <cstdint>

// A sparse matrix in compressed-column form: column j's entries are
// values[colStart[j] .. colStart[j+1]-1], in the rows rowIndex gives.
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
