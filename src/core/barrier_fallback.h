// The epoch barrier for platforms without POSIX barriers: a mutex, a
// condition variable and a cycle counter. A waiter leaves only once the cycle
// it arrived in has completed, so spurious wake-ups cannot release it early,
// and the last arrival re-arms the barrier before anyone leaves.
#pragma once

#include <pthread.h>

#include <cstdint>

namespace fallback_barrier {

struct barrier_t {
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    int32_t parties;
    int32_t remaining;
    uint32_t cycle;
};

// The attributes are those of a POSIX barrier, which such platforms do not
// define; they are ignored, and callers pass null.
int barrier_init(barrier_t* barrier, const void* attributes, uint32_t count);
int barrier_wait(barrier_t* barrier);
int barrier_destroy(barrier_t* barrier);

}  // namespace fallback_barrier
