// Threads kept for a whole solve and handed one phase after another: the
// functions' engines run many short phases (a sweep of a small working set,
// a check), where starting and joining threads for each would cost more than
// the phase. The calling thread is member 0 and works in every phase. A
// member's thread is started when a phase first needs that member, so a
// solve whose phases all run alone starts none (starting and joining a
// thread can cost tens of microseconds, more than a small solve).
//
// A phase is published as one word, a phase counter with the count of members
// it needs, so that a member that was idle in one phase and late to see it
// never reads the next phase's count half-written. Members spin on the word
// for a short while, then sleep on a condition variable, so a phase that
// follows at once costs about a microsecond to hand out and an idle team costs
// nothing. The last member to finish wakes the caller the same way. (Not
// std::atomic wait: the libstdc++ of MinGW-w64 emulates it and can miss a
// wake-up, which leaves a team asleep for good.)
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace engines {

class WorkerTeam {
public:
    using Task = std::function<void(unsigned member)>;

    // A team of `members` (at least 1), none of whose threads is started yet.
    explicit WorkerTeam(unsigned members)
        : size_(members > kMaxMembers ? kMaxMembers : (members > 0 ? members : 1)) {}

    // Ends and joins every started thread; safe while an exception passes.
    ~WorkerTeam() {
        stopping_.store(true, std::memory_order_relaxed);
        publish(0);
        for (std::thread& thread : threads_) thread.join();
    }

    WorkerTeam(const WorkerTeam&) = delete;
    WorkerTeam& operator=(const WorkerTeam&) = delete;

    unsigned size() const { return size_; }
    // The members with a thread of their own so far, the caller among them.
    unsigned started() const { return static_cast<unsigned>(threads_.size()) + 1; }

    // Runs task(member) on members 0 .. active - 1 (at most size(); the others
    // stay parked), the caller as member 0, and returns when all have
    // returned. The task must not throw. The share of a member whose thread
    // the system refused runs on the caller.
    void run(unsigned active, const Task& task) {
        active = active < 1 ? 1 : (active > size() ? size() : active);
        const unsigned threaded = std::min(active, start_members(active));
        task_ = &task;
        pending_.store(threaded - 1, std::memory_order_relaxed);
        if (threaded > 1) publish(threaded);
        task(0);
        for (unsigned member = threaded; member < active; ++member) task(member);
        wait_until_done();
    }
    void run(const Task& task) { run(size(), task); }

private:
    // Threads for members 1 .. active - 1 that have none yet, each waiting
    // for the phase after the present one; returns started().
    unsigned start_members(unsigned active) {
        while (!refused_ && started() < active) {
            try {
                threads_.emplace_back([this, member = started(), seen = phase_.load(std::memory_order_relaxed)] {
                    serve(member, seen);
                });
            } catch (const std::system_error&) {
                refused_ = true;
            }
        }
        return started();
    }

    static constexpr int kSpins = 1 << 11;
    static constexpr unsigned kActiveBits = 16;
    static constexpr unsigned kMaxMembers = (1u << kActiveBits) - 1;

    // The release on the phase word makes task_ and pending_ (and whatever the
    // caller wrote before run) visible to the members. The caller writes
    // task_ again only after every member of the phase has finished with it.
    void publish(unsigned active) {
        const uint64_t next = ((phase_.load(std::memory_order_relaxed) >> kActiveBits) + 1) << kActiveBits;
        phase_.store(next | active, std::memory_order_release);
        wake(phaseChanged_);
    }

    // Taking the lock orders the change before any sleeper's check of it
    // under the lock: a member that saw the old value is already waiting
    // when the notification comes.
    void wake(std::condition_variable& changed) {
        { const std::lock_guard<std::mutex> lock(sleep_); }
        changed.notify_all();
    }

    void serve(unsigned member, uint64_t seen) {
        while (true) {
            seen = next_phase(seen);
            if (stopping_.load(std::memory_order_relaxed)) return;
            if (member >= (seen & kMaxMembers)) continue;
            (*task_)(member);
            // The release hands this member's writes to the caller.
            if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) wake(allDone_);
        }
    }

    // A hint to the core that this is a spin, which lets its sibling
    // hyperthread run meanwhile.
    static void relax() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    uint64_t next_phase(uint64_t seen) {
        for (int spin = 0; spin < kSpins; ++spin) {
            const uint64_t now = phase_.load(std::memory_order_acquire);
            if (now != seen) return now;
            relax();
        }
        std::unique_lock<std::mutex> lock(sleep_);
        phaseChanged_.wait(lock, [&] { return phase_.load(std::memory_order_acquire) != seen; });
        return phase_.load(std::memory_order_acquire);
    }

    void wait_until_done() {
        for (int spin = 0; spin < kSpins; ++spin) {
            if (pending_.load(std::memory_order_acquire) == 0) return;
            relax();
        }
        std::unique_lock<std::mutex> lock(sleep_);
        allDone_.wait(lock, [&] { return pending_.load(std::memory_order_acquire) == 0; });
    }

    const unsigned size_;
    std::vector<std::thread> threads_;
    bool refused_ = false;  // the system would start no more threads
    std::atomic<uint64_t> phase_{0};
    std::atomic<unsigned> pending_{0};
    std::atomic<bool> stopping_{false};
    const Task* task_ = nullptr;
    std::mutex sleep_;
    std::condition_variable phaseChanged_;
    std::condition_variable allDone_;
};

}  // namespace engines
