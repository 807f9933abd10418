#include "utl.h"

#include <pthread.h>

uint64_t g_seed = 0;
int64_t g_finish = 0;
barrier_t b_wait;

namespace {
// Serialises the draws of concurrent shuffles on the one generator state.
pthread_mutex_t g_seedLock = PTHREAD_MUTEX_INITIALIZER;

// A draw makes three steps of this congruential generator and keeps nothing
// else, so the state `count` draws ahead can be had in O(log count). A
// shuffle then reserves its draws under the lock and makes them outside it,
// on a private copy: the values are those of one draw after another, as if
// the lock were held throughout, while the shuffles of an epoch run side by
// side.
constexpr uint32_t kLcgMultiplier = 1103515245u;
constexpr uint32_t kLcgIncrement = 12345u;
constexpr uint64_t kLcgStepsPerDraw = 3;

uint32_t lcg_step(uint32_t state) { return state * kLcgMultiplier + kLcgIncrement; }

uint32_t lcg_jump(uint32_t state, uint64_t steps) {
    uint32_t multiplier = kLcgMultiplier, increment = kLcgIncrement;  // map of 2^k steps
    uint32_t jumpMultiplier = 1, jumpIncrement = 0;
    for (; steps != 0; steps >>= 1) {
        if (steps & 1) {
            jumpMultiplier *= multiplier;
            jumpIncrement = jumpIncrement * multiplier + increment;
        }
        increment = increment * multiplier + increment;
        multiplier *= multiplier;
    }
    return jumpMultiplier * state + jumpIncrement;
}

uint32_t state_after_draws(uint32_t state, uint64_t draws) { return lcg_jump(state, kLcgStepsPerDraw * draws); }

// One draw from *state, scaled to 0 .. n-1 (0 for n == 0).
uint64_t draw(uint32_t* state, uint64_t n) {
    const int32_t v = Rand31(state);
    const double u = static_cast<double>(v) * 4.656612873077393e-10;  // 2^-31, exact
    return static_cast<uint64_t>(u * static_cast<double>(n));
}

// Fisher-Yates from the top down: count draws, bounds count .. 1.
void permute(uint64_t* slice, uint64_t count, uint32_t* state) {
    for (uint64_t i = count; i-- > 0;) {
        const uint64_t j = draw(state, i + 1);
        const uint64_t held = slice[i];
        slice[i] = slice[j];
        slice[j] = held;
    }
}
}  // namespace

int32_t Rand31(uint32_t* state) {
    uint32_t next = *state;
    int32_t value = 0;
    for (uint32_t bits : {11u, 10u, 10u}) {
        next = lcg_step(next);
        value = (value << bits) | static_cast<int32_t>((next >> 16) & ((1u << bits) - 1));
    }
    *state = next;
    return value;
}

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
    uint32_t state = static_cast<uint32_t>(g_seed);
    const uint64_t index = draw(&state, n);
    g_seed = state;
    return index;
}

void Shuffle(uint64_t* slice, uint64_t start, uint64_t count) {
    if (count == 0) return;
    for (uint64_t k = 0; k < count; ++k) slice[k] = start + k;
    pthread_mutex_lock(&g_seedLock);
    uint32_t state = static_cast<uint32_t>(g_seed);
    g_seed = state_after_draws(state, count);
    pthread_mutex_unlock(&g_seedLock);
    permute(slice, count, &state);
}
