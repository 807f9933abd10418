// A STREAM-like triad, a[i] = b[i] + s*c[i], over arrays far larger than the
// last-level cache: the memory bandwidth the solvers are measured against.
#pragma once

#include <cstdint>

namespace bench {

// Best bytes per second (24 bytes per element, as STREAM counts them) over
// `repeats` triads by `threads` threads, each on its own block of the arrays.
double triad_bandwidth(unsigned threads, uint64_t elements, int repeats);

}  // namespace bench
