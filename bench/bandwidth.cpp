#include "bandwidth.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "timeline.h"

namespace bench {

double triad_bandwidth(unsigned threads, uint64_t elements, int repeats) {
    // Each thread first touches the block it later streams.
    std::unique_ptr<double[]> a(new double[elements]), b(new double[elements]), c(new double[elements]);
    std::barrier sync(static_cast<std::ptrdiff_t>(threads) + 1);
    auto blockOf = [&](unsigned t, uint64_t* lo, uint64_t* hi) {
        *lo = elements * t / threads;
        *hi = elements * (t + 1) / threads;
    };
    auto worker = [&](unsigned t) {
        uint64_t lo, hi;
        blockOf(t, &lo, &hi);
        for (uint64_t i = lo; i < hi; ++i) {
            a[i] = 0.0;
            b[i] = 1.0;
            c[i] = 2.0;
        }
        for (int r = 0; r < repeats; ++r) {
            sync.arrive_and_wait();
            const double s = 3.0 + r;
            for (uint64_t i = lo; i < hi; ++i) a[i] = b[i] + s * c[i];
            sync.arrive_and_wait();
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(worker, t);
    double best = 1e30;
    for (int r = 0; r < repeats; ++r) {
        sync.arrive_and_wait();
        const int64_t start = now_ns();
        sync.arrive_and_wait();
        best = std::min(best, 1e-9 * static_cast<double>(now_ns() - start));
    }
    for (std::thread& th : pool) th.join();
    return 24.0 * static_cast<double>(elements) / best;
}

namespace {
bool pin_to(unsigned core) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(core, &set);
    return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}
}  // namespace

// Both sides run on threads of their own: threads inherit their creator's
// pinning, and the solvers' workers are created from the calling thread.
double line_transfer_ns(unsigned from, unsigned to, int rounds) {
    alignas(64) std::atomic<int64_t> flag{0};
    std::atomic<bool> pinned{true};
    std::thread partner([&] {
        if (!pin_to(to)) pinned = false;
        // Odd values are the caller's turns, even ones the partner's; -1 ends.
        for (int64_t seen = 0; seen != -1;) {
            seen = flag.load(std::memory_order_acquire);
            if (seen > 0 && seen % 2 == 1) flag.store(seen + 1, std::memory_order_release);
        }
    });
    double ns = std::nan("");
    std::thread caller([&] {
        if (!pin_to(from)) pinned = false;
        const int64_t start = now_ns();
        for (int64_t turn = 1; turn < 2 * static_cast<int64_t>(rounds); turn += 2) {
            flag.store(turn, std::memory_order_release);
            while (flag.load(std::memory_order_acquire) != turn + 1) {
            }
        }
        ns = static_cast<double>(now_ns() - start) / (2.0 * rounds);
        flag.store(-1, std::memory_order_release);
    });
    caller.join();
    partner.join();
    return pinned ? ns : std::nan("");
}

}  // namespace bench
