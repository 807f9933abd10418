/*
 * Divides index ranges among threads and draws random permutations, all from the one generator
 * state g_seed, which each draw advances.
 */
#include "utl.h"

#include <pthread.h>
#include <stdlib.h>

uint64_t g_seed = 0;
int64_t g_finish = 0;
barrier_t b_wait;

namespace {
// Serialises the draws of concurrent shuffles on the one generator state.
pthread_mutex_t g_seedLock = PTHREAD_MUTEX_INITIALIZER;
}  // namespace

void split(uint64_t id, uint64_t n, uint64_t nThread, int64_t* first, int64_t* last) {
    const uint64_t q = n / nThread;
    const uint64_t r = n % nThread;
    uint64_t begin;
    uint64_t size;
    if (id < r) {
        begin = id * (q + 1);
        size = q + 1;
    } else {
        begin = r * (q + 1) + (id - r) * q;
        size = q;
    }
    *first = static_cast<int64_t>(begin);
    *last = static_cast<int64_t>(begin + size) - 1;
}

uint64_t RandUnsignedInt(uint64_t n) {
    unsigned int state = static_cast<unsigned int>(g_seed);
    const int v = rand_r(&state);
    g_seed = state;
    const double u = static_cast<double>(v) * 4.656612873077393e-10;  // 2^-31, exact
    return static_cast<uint64_t>(u * static_cast<double>(n));
}

void Shuffle(uint64_t* slice, uint64_t start, uint64_t count) {
    if (count == 0) return;
    for (uint64_t k = 0; k < count; ++k) slice[k] = start + k;
    // Held for the whole loop, so the draws of one permutation are consecutive; RandUnsignedInt
    // takes no lock itself.
    pthread_mutex_lock(&g_seedLock);
    for (uint64_t i = count; i-- > 0;) {
        const uint64_t j = RandUnsignedInt(i + 1);
        const uint64_t held = slice[i];
        slice[i] = slice[j];
        slice[j] = held;
    }
    pthread_mutex_unlock(&g_seedLock);
}
