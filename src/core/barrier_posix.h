// The epoch barrier as a thin layer over the platform's POSIX barrier.
#pragma once

#include <pthread.h>

#include <cstdint>

namespace posix_barrier {

using barrier_t = pthread_barrier_t;

inline int barrier_init(barrier_t* barrier, const pthread_barrierattr_t* attributes, uint32_t count) {
    return pthread_barrier_init(barrier, attributes, count);
}
inline int barrier_wait(barrier_t* barrier) { return pthread_barrier_wait(barrier); }
inline int barrier_destroy(barrier_t* barrier) { return pthread_barrier_destroy(barrier); }

}  // namespace posix_barrier
