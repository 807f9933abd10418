// Parallel utilities shared by the three solvers: block partition, the
// module's random sequence, permutations, the epoch barrier, and the module
// globals. Every module is linked with its own copy of this unit, so each
// loaded module has its own generator state, stop flag and barrier.
#pragma once

#include <atomic>
#include <cstdint>

#include "flavour.h"

#if defined(FLAVOUR_MACOS)
#include "barrier_fallback.h"
using fallback_barrier::barrier_destroy;
using fallback_barrier::barrier_init;
using fallback_barrier::barrier_t;
using fallback_barrier::barrier_wait;
#else
#include "barrier_posix.h"
using posix_barrier::barrier_destroy;
using posix_barrier::barrier_init;
using posix_barrier::barrier_t;
using posix_barrier::barrier_wait;
#endif

// Generator state (see Rand31) in the low 32 bits; the upper half stays zero. Zero at load,
// never reseeded: successive solves continue one sequence.
extern uint64_t g_seed;
// Nonzero tells the workers to end; read by them only right after a barrier.
extern int64_t g_finish;
// The epoch barrier, set up for nThread + 1 parties by every solve.
extern barrier_t b_wait;

// Block of thread `id` in 0 .. n-1, inclusive bounds; empty when last == first - 1.
// Requires nThread >= 1 and id < nThread.
void split(uint64_t id, uint64_t n, uint64_t nThread, int64_t* first, int64_t* last);

// One draw: 0 .. 2^31-1 from three steps of the ISO C example generator
// (next = next * 1103515245 + 12345 modulo 2^32), whose bits 16 and up give
// the top 11, then the middle 10, then the low 10 bits of the value; *state
// becomes the third step. These are the values of glibc's rand_r, computed
// here so that every platform draws the same ones: Windows has no rand_r,
// and mingw-w64 defines one that ignores its state.
int32_t Rand31(uint32_t* state);

// Uniform index in 0 .. n-1 (0 for n == 0) from one Rand31 draw on g_seed.
// Not serialised by itself: Shuffle serialises its draws on the generator lock.
uint64_t RandUnsignedInt(uint64_t n);

// slice[0 .. count-1] = a random permutation of start .. start+count-1,
// drawn top-down (count draws, the last with bound 1). The draws of one call
// are consecutive steps of g_seed: concurrent calls each take a block of the
// sequence, none lost or taken twice.
void Shuffle(uint64_t* slice, uint64_t start, uint64_t count);

// Element access to the shared solution vector: workers read and write single
// elements of the host's array concurrently, without locks.
inline double load_relaxed(double* x, uint64_t i) {
    return std::atomic_ref<double>(x[i]).load(std::memory_order_relaxed);
}
inline void store_relaxed(double* x, uint64_t i, double v) {
    std::atomic_ref<double>(x[i]).store(v, std::memory_order_relaxed);
}

// Added to every squared norm or diagonal entry before dividing by it: this
// decimal literal, not the machine epsilon.
inline constexpr double kCurvatureShift = 2.2204e-16;
