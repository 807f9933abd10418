// Threads started once for a whole solve and handed one phase after another:
// the functions' engines run many short phases (a sweep of a small working set,
// a check), where starting and joining threads for each would cost more than
// the phase. The calling thread is member 0 and works in every phase.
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

    // Starts members - 1 threads; fewer when the system refuses more (size()
    // says how many members there are, never less than 1).
    explicit WorkerTeam(unsigned members) {
        const unsigned wanted = (members > kMaxMembers ? kMaxMembers : (members > 0 ? members : 1)) - 1;
        threads_.reserve(wanted);
        for (unsigned i = 0; i < wanted; ++i) {
            try {
                threads_.emplace_back([this, member = i + 1] { serve(member); });
            } catch (const std::system_error&) {
                break;
            }
        }
    }

    // Ends and joins every started thread; safe while an exception passes.
    ~WorkerTeam() {
        stopping_.store(true, std::memory_order_relaxed);
        publish(0);
        for (std::thread& thread : threads_) thread.join();
    }

    WorkerTeam(const WorkerTeam&) = delete;
    WorkerTeam& operator=(const WorkerTeam&) = delete;

    unsigned size() const { return static_cast<unsigned>(threads_.size()) + 1; }

    // Runs task(member) on members 0 .. active - 1 (at most size(); the others
    // stay parked), the caller as member 0, and returns when all have
    // returned. The task must not throw.
    void run(unsigned active, const Task& task) {
        active = active < 1 ? 1 : (active > size() ? size() : active);
        task_ = &task;
        pending_.store(active - 1, std::memory_order_relaxed);
        if (active > 1) publish(active);
        task(0);
        wait_until_done();
    }
    void run(const Task& task) { run(size(), task); }

private:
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

    void serve(unsigned member) {
        uint64_t seen = 0;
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

    std::vector<std::thread> threads_;
    std::atomic<uint64_t> phase_{0};
    std::atomic<unsigned> pending_{0};
    std::atomic<bool> stopping_{false};
    const Task* task_ = nullptr;
    std::mutex sleep_;
    std::condition_variable phaseChanged_;
    std::condition_variable allDone_;
};

}  // namespace engines
