// Linked into the fault-injection variant of a module only, with
// -Wl,--wrap for each wrapped call: every reference that the module's own
// objects make to pthread_create, pthread_join, pthread_detach, malloc and
// free, and to the init and destroy calls of a POSIX barrier and of a
// condition variable (only the fallback barrier has one), lands here. The
// host libraries and libstdc++ are separate objects and keep the real calls,
// so the only malloc counted is the driver's work block.
#include <errno.h>
#include <pthread.h>
#include <stdlib.h>

#include <cstdint>
#include <vector>

#include "fault_control.h"

extern "C" {
int __real_pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
int __real_pthread_join(pthread_t, void**);
void* __real_malloc(size_t);
void __real_free(void*);
int __real_pthread_barrier_init(pthread_barrier_t*, const pthread_barrierattr_t*, unsigned);
int __real_pthread_barrier_destroy(pthread_barrier_t*);
int __real_pthread_cond_init(pthread_cond_t*, const pthread_condattr_t*);
int __real_pthread_cond_destroy(pthread_cond_t*);
}

#if defined(_WIN32)
#define FAULT_CONTROL __declspec(dllexport)
#else
#define FAULT_CONTROL __attribute__((visibility("default")))
#endif

namespace {

// Only the driver, on the calling thread, starts, joins and detaches threads
// and allocates; the workers call none of these. So plain counters do.

// One failure per kind: the call whose number (from 1) equals `failAt`.
struct Trigger {
    uint64_t failAt = 0;
    uint64_t calls = 0;

    void arm(uint64_t nth) {
        calls = 0;
        failAt = nth;
    }
    bool fails_now() { return ++calls == failAt; }
};

Trigger g_create, g_malloc, g_join;
FaultCounts g_counts;

// Threads the module detached. They are kept joinable instead, so that the
// test can wait for their end before it unloads the module's code.
std::vector<pthread_t> g_detached;

}  // namespace

extern "C" {

int __wrap_pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
    if (g_create.fails_now()) return EAGAIN;
    const int result = __real_pthread_create(thread, attr, start, arg);
    if (result == 0) ++g_counts.creates;
    return result;
}

int __wrap_pthread_join(pthread_t thread, void** result) {
    if (g_join.fails_now()) return ESRCH;
    const int status = __real_pthread_join(thread, result);
    if (status == 0) ++g_counts.joins;
    return status;
}

int __wrap_pthread_detach(pthread_t thread) {
    g_detached.push_back(thread);
    ++g_counts.detaches;
    return 0;
}

void* __wrap_malloc(size_t size) {
    if (g_malloc.fails_now()) {
        errno = ENOMEM;
        return nullptr;
    }
    void* p = __real_malloc(size);
    if (p != nullptr) ++g_counts.allocations;
    return p;
}

void __wrap_free(void* p) {
    if (p != nullptr) ++g_counts.releases;
    __real_free(p);
}

int __wrap_pthread_barrier_init(pthread_barrier_t* barrier, const pthread_barrierattr_t* attr, unsigned count) {
    ++g_counts.barrierInits;
    return __real_pthread_barrier_init(barrier, attr, count);
}

int __wrap_pthread_barrier_destroy(pthread_barrier_t* barrier) {
    const int result = __real_pthread_barrier_destroy(barrier);
    if (result == 0) ++g_counts.barrierDestroys;
    return result;
}

int __wrap_pthread_cond_init(pthread_cond_t* cond, const pthread_condattr_t* attr) {
    ++g_counts.barrierInits;
    return __real_pthread_cond_init(cond, attr);
}

int __wrap_pthread_cond_destroy(pthread_cond_t* cond) {
    const int result = __real_pthread_cond_destroy(cond);
    if (result == 0) ++g_counts.barrierDestroys;
    return result;
}

FAULT_CONTROL void fault_arm(uint64_t createNth, uint64_t mallocNth, uint64_t joinNth) {
    g_create.arm(createNth);
    g_malloc.arm(mallocNth);
    g_join.arm(joinNth);
    g_counts = FaultCounts{};
}

FAULT_CONTROL FaultCounts fault_counts() {
    return g_counts;
}

FAULT_CONTROL uint64_t fault_reap() {
    for (pthread_t t : g_detached) __real_pthread_join(t, nullptr);
    const uint64_t reaped = g_detached.size();
    g_detached.clear();
    return reaped;
}

}  // extern "C"
