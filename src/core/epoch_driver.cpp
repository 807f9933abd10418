#include "epoch_driver.h"

#include <errno.h>
#include <sched.h>
#include <stdlib.h>

namespace {
pthread_mutex_t g_startGate = PTHREAD_MUTEX_INITIALIZER;
// The barrier of a solve whose join failed: still set up, since workers left
// unjoined may have been on their way out of it (see detach_unjoined_workers).
bool g_barrierLeftSetUp = false;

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
    set_up_barrier(static_cast<uint32_t>(started + 1));
    g_finish = 1;
    open_start_gate();
    barrier_wait(&b_wait);
    for (uint64_t i = 0; i < started; ++i) pthread_join(handles[i], nullptr);
    barrier_destroy(&b_wait);
    g_finish = 0;
}

// A barrier left set up by a failed join is destroyed a whole solve later,
// when its last waiters have long left. Should one still be inside,
// winpthreads reports EBUSY (glibc waits by itself) and the destroy is retried.
void set_up_barrier(uint32_t parties) {
    if (g_barrierLeftSetUp) {
        while (barrier_destroy(&b_wait) == EBUSY) sched_yield();
        g_barrierLeftSetUp = false;
    }
    barrier_init(&b_wait, nullptr, parties);
}

// The unjoined workers have all arrived at the final wait but may still be on
// their way out of it, and nothing tells when they are gone: destroying the
// fallback form's mutex or condition variable under one of them is undefined,
// and destroying a POSIX barrier then relies on the C library. So the barrier
// stays set up until the next solve's set-up destroys it.
void detach_unjoined_workers(pthread_t* handles, uint64_t failed, uint64_t nThread) {
    for (uint64_t i = failed; i < nThread; ++i) pthread_detach(handles[i]);
    g_barrierLeftSetUp = true;
}

bool stop_workers(WorkBlock* block, uint64_t nThread) {
    g_finish = 1;
    barrier_wait(&b_wait);
    bool joined = true;
    for (uint64_t i = 0; i < nThread && joined; ++i) {
        if (pthread_join(block->handles[i], nullptr) != 0) {
            detach_unjoined_workers(block->handles, i, nThread);
            joined = false;
        }
    }
    if (joined) barrier_destroy(&b_wait);
    release_work_block(block);
    return joined;
}

void act_on_signal_between_epochs(WorkBlock* block, uint64_t nThread) {
    call_host_between_epochs(block, nThread, front_end::act_on_signal);
}
