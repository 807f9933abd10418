/*
 * Builds a reusable barrier for a fixed number of threads from pthread primitives: each
 * barrier_wait counts down under the mutex, and the thread that brings the count to zero wakes the
 * rest.
 */
#include "barrier_fallback.h"

namespace fallback_barrier {

int barrier_init(barrier_t* barrier, const void*, uint32_t count) {
    pthread_mutex_init(&barrier->mutex, nullptr);
    pthread_cond_init(&barrier->cond, nullptr);
    barrier->parties = static_cast<int32_t>(count);
    barrier->remaining = static_cast<int32_t>(count);
    barrier->cycle = 0;
    return 0;
}

int barrier_wait(barrier_t* barrier) {
    pthread_mutex_lock(&barrier->mutex);
    if (--barrier->remaining == 0) {
        barrier->remaining = barrier->parties;
        ++barrier->cycle;
        pthread_cond_broadcast(&barrier->cond);
    } else {
        // Only a difference from the saved cycle matters, so the unsigned counter may wrap around
        // to 0.
        const uint32_t arrivedIn = barrier->cycle;
        while (barrier->cycle == arrivedIn) pthread_cond_wait(&barrier->cond, &barrier->mutex);
    }
    pthread_mutex_unlock(&barrier->mutex);
    return 0;
}

int barrier_destroy(barrier_t* barrier) {
    pthread_cond_destroy(&barrier->cond);
    pthread_mutex_destroy(&barrier->mutex);
    return 0;
}

}  // namespace fallback_barrier
