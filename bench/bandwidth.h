// What the machine itself allows: a STREAM-like triad, a[i] = b[i] + s*c[i],
// and a read of several streams at once, over arrays far larger than the
// last-level cache (the memory bandwidth the solvers are measured against);
// the rate at which rows of a sparse matrix, taken in random order, can be
// gathered against a vector x (what the sparse sweeps do at best); and the
// time a cache line takes to move from one core to another (what every read
// of an element of x that another worker has just written costs).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace bench {

// Best bytes per second (24 bytes per element, as STREAM counts them) over
// `repeats` triads by `threads` threads, each on its own block of the arrays.
double triad_bandwidth(unsigned threads, uint64_t elements, int repeats);

// Best bytes per second over `repeats` reads of kReadStreams arrays of
// `elements` doubles, each thread reading its block of every array side by
// side, as a worker reads neighbouring columns of a dense matrix.
inline constexpr unsigned kReadStreams = 4;
double read_bandwidth(unsigned threads, uint64_t elements, int repeats);

// The rows to gather: row i holds index[start[i]] .. index[start[i+1]-1]
// (elements of an x of xSize) and the values beside them, as the columns of
// a compressed-column matrix.
struct GatherRows {
    const uint64_t* start;
    const uint64_t* index;
    const double* values;
    uint64_t rows;
    uint64_t xSize;
};

// The rows thread t of `threads` gathers in one pass, in order.
using GatherOrder = std::function<std::vector<uint64_t>(unsigned t, unsigned threads)>;

// Best rows per second over `repeats` passes: each thread gathers the rows
// of its order, summing each row's values times its elements of a shared x,
// with three stages of software prefetch (the row's start, then its indices
// and values, then its elements of x). With `update`, each row then stores
// its elements of x back, changed, as a Kaczmarz step does.
double gather_rate(unsigned threads, const GatherRows& rows, const GatherOrder& orderOf, bool update, int repeats);

// Nanoseconds per step of one chain of dependent multiply-adds,
// s = s + a[i]*x[i], over arrays held in the L1 cache: the latency that
// bounds a sum that must run in a fixed order.
double dependent_add_ns(uint64_t steps);

// Nanoseconds for one cache line to pass from core `from` to core `to`: two
// threads pinned there take turns writing one flag, `rounds` times each way.
// NaN where the threads cannot be pinned.
double line_transfer_ns(unsigned from, unsigned to, int rounds);

}  // namespace bench
