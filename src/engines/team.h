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
// for kSpinTime, then sleep on a condition variable, so a phase that follows
// within it costs about a microsecond to hand out and an idle team costs
// nothing. Waking a sleeping member costs far more, and one after another:
// 10-20 us each on a virtual machine, so that a team of eight asleep takes
// about 70 us to start a phase; kSpinTime spans the calling thread's own
// work between shared phases (a sweep of a small set, a check's sums),
// where most of those wakings would fall. The last member to finish wakes
// the caller the same way. (Not
// std::atomic wait: the libstdc++ of MinGW-w64 emulates it and can miss a
// wake-up, which leaves a team asleep for good.)
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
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
        : size_(members > kMaxMembers ? kMaxMembers : (members > 0 ? members : 1)), starts_(size_) {}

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
        handOff_ = 0.0;
        if (threaded == 1) {
            for (unsigned member = 0; member < active; ++member) task(member);
            return;
        }
        pending_.store(threaded - 1, std::memory_order_relaxed);
        const Clock::time_point published = Clock::now();
        publish(threaded);
        task(0);
        for (unsigned member = threaded; member < active; ++member) task(member);
        wait_until_done();
        for (unsigned member = 1; member < threaded; ++member)
            handOff_ = std::max(handOff_, std::chrono::duration<double>(starts_[member].at - published).count());
    }
    void run(const Task& task) { run(size(), task); }

    // Seconds from handing out the last phase to the start of its last
    // member (0 for a phase on the caller alone): what waking and
    // scheduling the members took, apart from the work.
    double last_hand_off() const { return handOff_; }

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

    static constexpr std::chrono::microseconds kSpinTime{200};
    // Spins between reads of the clock.
    static constexpr int kSpinsPerRead = 64;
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
            starts_[member].at = Clock::now();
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

    // Spins until done() or kSpinTime has passed; returns done().
    template <class Done>
    static bool spin_until(const Done& done) {
        const auto until = Clock::now() + kSpinTime;
        do {
            for (int spin = 0; spin < kSpinsPerRead; ++spin) {
                if (done()) return true;
                relax();
            }
        } while (Clock::now() < until);
        return done();
    }

    uint64_t next_phase(uint64_t seen) {
        if (spin_until([&] { return phase_.load(std::memory_order_acquire) != seen; }))
            return phase_.load(std::memory_order_acquire);
        std::unique_lock<std::mutex> lock(sleep_);
        phaseChanged_.wait(lock, [&] { return phase_.load(std::memory_order_acquire) != seen; });
        return phase_.load(std::memory_order_acquire);
    }

    void wait_until_done() {
        if (spin_until([&] { return pending_.load(std::memory_order_acquire) == 0; })) return;
        std::unique_lock<std::mutex> lock(sleep_);
        allDone_.wait(lock, [&] { return pending_.load(std::memory_order_acquire) == 0; });
    }

    using Clock = std::chrono::steady_clock;
    // When each member began the last phase, on a cache line of its own.
    struct alignas(64) Start {
        Clock::time_point at;
    };

    const unsigned size_;
    std::vector<Start> starts_;
    double handOff_ = 0.0;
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
