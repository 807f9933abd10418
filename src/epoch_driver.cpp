#include "epoch_driver.h"

#include <errno.h>
#include <sched.h>
#include <stdlib.h>

namespace {
pthread_mutex_t g_startGate = PTHREAD_MUTEX_INITIALIZER;

bool add(uint64_t a, uint64_t b, uint64_t* sum) { return !__builtin_add_overflow(a, b, sum); }
bool mul(uint64_t a, uint64_t b, uint64_t* product) { return !__builtin_mul_overflow(a, b, product); }
}  // namespace

bool allocate_work_block(WorkBlock* block, uint64_t nThread, uint64_t recordSize, uint64_t dim,
                         bool permBufFirst) {
    uint64_t perThread, threadsPart, arraysPart, size;
    if (!add(sizeof(pthread_t), recordSize, &perThread) || !mul(nThread, perThread, &threadsPart) ||
        !mul(dim, sizeof(double) + sizeof(uint64_t), &arraysPart) || !add(threadsPart, arraysPart, &size))
        return false;
    char* base = nullptr;
    if (size > 0) {
        base = static_cast<char*>(malloc(size));
        if (base == nullptr) return false;
    }
    char* records = base + nThread * sizeof(pthread_t);
    char* arrays = records + nThread * recordSize;
    block->base = base;
    block->handles = reinterpret_cast<pthread_t*>(base);
    block->records = records;
    if (permBufFirst) {
        block->permBuf = reinterpret_cast<uint64_t*>(arrays);
        block->normBuf = reinterpret_cast<double*>(arrays + dim * sizeof(uint64_t));
    } else {
        block->normBuf = reinterpret_cast<double*>(arrays);
        block->permBuf = reinterpret_cast<uint64_t*>(arrays + dim * sizeof(double));
    }
    return true;
}

void release_work_block(WorkBlock* block) {
    free(block->base);
    *block = WorkBlock{};
}

void close_start_gate() { pthread_mutex_lock(&g_startGate); }
void open_start_gate() { pthread_mutex_unlock(&g_startGate); }
void pass_start_gate() {
    pthread_mutex_lock(&g_startGate);
    pthread_mutex_unlock(&g_startGate);
}

// The barrier of nThread + 1 parties has seen no waiter yet (the gate holds
// the workers back), so it can be destroyed and set up again.
void stop_started_workers(pthread_t* handles, uint64_t started) {
    barrier_destroy(&b_wait);
    barrier_init(&b_wait, nullptr, static_cast<uint32_t>(started + 1));
    g_finish = 1;
    open_start_gate();
    barrier_wait(&b_wait);
    for (uint64_t i = 0; i < started; ++i) pthread_join(handles[i], nullptr);
    barrier_destroy(&b_wait);
    g_finish = 0;
}

// The unjoined workers have all arrived at the final wait but may still be on
// their way out of it. A POSIX barrier is safe to destroy then: glibc's
// destroy waits for them to leave, winpthreads' refuses with EBUSY while any
// is inside, so it is retried until they are gone. The fallback form cannot
// tell: one of them may still be taking the mutex back from the condition
// variable, and destroying either under it is undefined. So that form is left
// set up; the next solve's set-up initialises it again.
void detach_unjoined_workers(pthread_t* handles, uint64_t failed, uint64_t nThread) {
    for (uint64_t i = failed; i < nThread; ++i) pthread_detach(handles[i]);
    if constexpr (kFlavourMacos) return;
    while (barrier_destroy(&b_wait) == EBUSY) sched_yield();
}
