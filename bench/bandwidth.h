// What the machine itself allows: a STREAM-like triad, a[i] = b[i] + s*c[i],
// over arrays far larger than the last-level cache (the memory bandwidth the
// solvers are measured against), and the time a cache line takes to move
// from one core to another (what every read of an element of x that another
// worker has just written costs).
#pragma once

#include <cstdint>

namespace bench {

// Best bytes per second (24 bytes per element, as STREAM counts them) over
// `repeats` triads by `threads` threads, each on its own block of the arrays.
double triad_bandwidth(unsigned threads, uint64_t elements, int repeats);

// Nanoseconds for one cache line to pass from core `from` to core `to`: two
// threads pinned there take turns writing one flag, `rounds` times each way.
// NaN where the threads cannot be pinned.
double line_transfer_ns(unsigned from, unsigned to, int rounds);

}  // namespace bench
