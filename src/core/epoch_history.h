// Where a solve records each epoch's value (the objective, or the squared
// residual): either a caller's buffer of maxEpoch entries, passed whole, or a
// history that grows as the epochs run, so that time and memory follow the
// epochs run and not maxEpoch.
#pragma once

#include <cstdint>

// A history that grows. `values` holds `capacity` entries; before an epoch
// beyond them the driver calls grow, on the calling thread between two
// epochs, while the workers wait for it. grow may throw the host's own
// exception (a failed allocation): the driver then stops its workers and
// passes the exception on.
class EpochHistory {
public:
    double* values = nullptr;
    uint64_t capacity = 0;
    // Room for at least `entries` values, those recorded kept at the front.
    virtual void grow(uint64_t entries) = 0;

protected:
    ~EpochHistory() = default;
};

// The history argument of the solve functions: a buffer of maxEpoch entries
// (the epochs not run filled with kHistoryFill), or a growing history.
struct HistoryOut {
    HistoryOut(double* wholeBuffer) : whole(wholeBuffer) {}
    HistoryOut(EpochHistory* growingHistory) : growing(growingHistory) {}
    double* whole = nullptr;
    EpochHistory* growing = nullptr;
};
