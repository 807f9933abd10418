// The epoch driver that every solve function runs, and the frame of every
// worker's loop that meets it at the barrier.
//
// A solver plugs in through a small traits type:
//   using Arg = ...;                      its ThreadArg record (id, nThread, ..., partial, ...)
//   using Work = ...;                     per-worker state built from an Arg: set-up in the
//                                         constructor, then perm/first/count, update(index), share(),
//                                         and, if it works ahead (prefetches, a sum started early),
//                                         look_ahead(order, k), called before update(order[k])
//   static constexpr DriverWords kWords;  its console lines
//   static constexpr bool kPermBufFirst;  order of the two arrays in the work block
//   static void* worker(void*);           its *_ThreadFunc
//   uint64_t dim;                         the count partitioned among the workers
//   Arg proto;                            the record every worker's starts from
//   double value(double sumOfPartials) const;  the epoch's value from the summed shares
// and, if it looks at each epoch's result (the Kaczmarz solver keeping its best x),
//   void after_epoch(uint64_t epoch, double value) const;
// called on the calling thread once the epoch's value is recorded, before the
// stop test: the workers are shuffling then and touch no shared vector.
#pragma once

#include <pthread.h>

#include <cstdint>

#include "epoch_history.h"
#include "front_end.h"
#include "utl.h"

struct DriverWords {
    const char* entry;     // no placeholder
    const char* limit;     // nThread, dim
    const char* second;    // no placeholder
    const char* done;      // the epoch's value
    const char* achieved;  // no placeholder
};

// Fills the history entries of the epochs that did not run (those the
// history holds: all maxEpoch of a whole buffer).
inline constexpr double kHistoryFill = 3.40282e38;

// The single allocation of a solve: thread handles, records, then normBuf and
// permBuf in the solver's order.
struct WorkBlock {
    void* base = nullptr;
    pthread_t* handles = nullptr;
    void* records = nullptr;
    double* normBuf = nullptr;
    uint64_t* permBuf = nullptr;
};

// False when the block cannot be had (including a size that overflows).
// An empty block (nothing to hold) succeeds without allocating.
bool allocate_work_block(WorkBlock* block, uint64_t nThread, uint64_t recordSize, uint64_t dim,
                         bool permBufFirst);
void release_work_block(WorkBlock* block);

// Workers pass this gate before their set-up. The driver holds it while it
// starts them, so that if a start fails, no worker has reached the barrier yet
// and the barrier can be set up again for just the workers that exist.
void close_start_gate();
void open_start_gate();
void pass_start_gate();

// After worker `started` failed to start (gate closed): ends workers
// 0 .. started-1 through the stop flag and a barrier of started + 1 parties,
// joins them and destroys the barrier. Leaves the stop flag cleared, as
// before the failed start.
void stop_started_workers(pthread_t* handles, uint64_t started);

// Sets b_wait up for a solve, first destroying the one a failed join left.
void set_up_barrier(uint32_t parties);

// After the join of worker `failed` failed: lets it and every later worker end
// on their own, which they do, having passed their final wait, and leaves the
// barrier for the next set_up_barrier to destroy (see the definition).
void detach_unjoined_workers(pthread_t* handles, uint64_t failed, uint64_t nThread);

// Ends a solve's workers, all on their way to a first wait: sets the stop
// flag, waits with them once, joins them in index order, destroys the barrier
// and releases the work block. False when a join failed; that worker and the
// later ones are then detached, and the barrier is left to the next set-up.
bool stop_workers(WorkBlock* block, uint64_t nThread);

// Between epochs, on the calling thread, with the workers waiting for the
// next one: a call into the host. If it throws (an interrupt, a request to
// end, a failed allocation), the workers are stopped and the block released
// first, and the host's exception goes on unchanged; nothing is printed. If
// it returns, the solve goes on.
template <class HostCall>
void call_host_between_epochs(WorkBlock* block, uint64_t nThread, HostCall&& call) {
    try {
        call();
    } catch (...) {
        stop_workers(block, nThread);
        throw;
    }
}

// With the driver holding a pending signal: lets the host act on it.
void act_on_signal_between_epochs(WorkBlock* block, uint64_t nThread);

// The history as the driver writes it: the whole buffer's maxEpoch entries,
// or the growing history's, grown between epochs.
class HistoryRoom {
public:
    HistoryRoom(HistoryOut out, uint64_t maxEpoch)
        : growing_(out.growing),
          values_(out.growing ? out.growing->values : out.whole),
          capacity_(out.growing ? out.growing->capacity : maxEpoch) {}

    // Room for epoch `epoch` (from 1), made between epochs.
    void make_room(uint64_t epoch, WorkBlock* block, uint64_t nThread) {
        if (epoch <= capacity_) return;
        call_host_between_epochs(block, nThread, [&] { growing_->grow(epoch); });
        values_ = growing_->values;
        capacity_ = growing_->capacity;
    }
    void record(uint64_t epoch, double value) { values_[epoch - 1] = value; }
    void fill_after(uint64_t epochsRun) {
        for (uint64_t k = epochsRun; k < capacity_; ++k) values_[k] = kHistoryFill;
    }

private:
    EpochHistory* growing_;
    double* values_;
    uint64_t capacity_;
};

template <class Solver>
uint64_t run_epochs(const Solver& solver, uint64_t nThread, double threshold, uint64_t maxEpoch,
                    HistoryOut historyOut) {
    using Arg = typename Solver::Arg;
    const DriverWords& words = Solver::kWords;

    front_end::print("%s", words.entry);
    g_finish = 0;
    if (nThread > solver.dim) {
        front_end::print(words.limit, static_cast<int>(nThread), static_cast<int>(solver.dim));
        return 0;
    }
    WorkBlock block;
    if (!allocate_work_block(&block, nThread, sizeof(Arg), solver.dim, Solver::kPermBufFirst)) {
        front_end::print("\nfailed to allocate space\n");
        return 0;
    }
    Arg* records = static_cast<Arg*>(block.records);
    set_up_barrier(static_cast<uint32_t>(nThread + 1));

    close_start_gate();
    for (uint64_t i = 0; i < nThread; ++i) {
        records[i] = solver.proto;
        records[i].id = i;
        records[i].nThread = nThread;
        records[i].normBuf = block.normBuf;
        records[i].permBuf = block.permBuf;
        if (pthread_create(&block.handles[i], nullptr, Solver::worker, &records[i]) != 0) {
            front_end::print("\nfailed to creat the threads\n");
            stop_started_workers(block.handles, i);
            release_work_block(&block);
            return 0;
        }
    }
    open_start_gate();
    HistoryRoom history(historyOut, maxEpoch);
    front_end::print("\n%i threads are solving the problem ...\n", static_cast<int>(nThread));

    uint64_t e = 0;
    while (e < maxEpoch) {
        if (front_end::signal_pending()) act_on_signal_between_epochs(&block, nThread);
        history.make_room(e + 1, &block, nThread);
        barrier_wait(&b_wait);
        ++e;
        front_end::print("begin epoch(%i/%i)......", static_cast<int>(e), static_cast<int>(maxEpoch));
        barrier_wait(&b_wait);
        front_end::print("%s", words.second);
        barrier_wait(&b_wait);
        double sum = 0.0;
        for (uint64_t i = 0; i < nThread; ++i) sum += records[i].partial;
        const double value = solver.value(sum);
        history.record(e, value);
        if constexpr (requires { solver.after_epoch(e, value); }) solver.after_epoch(e, value);
        front_end::print(words.done, value);
        if (threshold >= value) {
            front_end::print("%s", words.achieved);
            break;
        }
    }
    if (!stop_workers(&block, nThread)) {
        front_end::print("\nfailed to joint the threads\n");
        return 0;
    }
    history.fill_after(e);
    front_end::print("\nfinish\n");
    return e;
}

// The loop every worker runs between its set-up and the stop flag.
template <class Work, class Arg>
void* run_worker(Arg* arg) {
    pass_start_gate();
    Work work(*arg);
    for (;;) {
        Shuffle(work.perm + work.first, work.first, work.count);
        barrier_wait(&b_wait);
        if (g_finish != 0) return nullptr;
        const uint64_t* order = work.perm + work.first;
        for (uint64_t k = 0; k < work.count; ++k) {
            if constexpr (requires { work.look_ahead(order, k); }) work.look_ahead(order, k);
            work.update(order[k]);
        }
        barrier_wait(&b_wait);
        arg->partial = work.share();
        barrier_wait(&b_wait);
    }
}
