#include "bandwidth.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "timeline.h"

namespace bench {
namespace {

// Runs work(t, -1) on each of `threads` threads (their set-up: first touch of
// the blocks they later use), then `repeats` rounds of work(t, r), all
// threads starting together; returns the shortest round, first start to last
// end, in seconds.
double time_rounds(unsigned threads, int repeats, const std::function<void(unsigned, int)>& work) {
    std::barrier sync(static_cast<std::ptrdiff_t>(threads) + 1);
    auto worker = [&](unsigned t) {
        work(t, -1);
        for (int r = 0; r < repeats; ++r) {
            sync.arrive_and_wait();
            work(t, r);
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
    return best;
}

uint64_t block_begin(uint64_t n, unsigned t, unsigned threads) { return n * t / threads; }

double load(double* x, uint64_t i) { return std::atomic_ref<double>(x[i]).load(std::memory_order_relaxed); }
void store(double* x, uint64_t i, double v) { std::atomic_ref<double>(x[i]).store(v, std::memory_order_relaxed); }

// The rows of `order` gathered against x, prefetched as the Kaczmarz sweep
// prefetches them; returns the sum of the rows' dots.
double gather_rows(const GatherRows& m, double* x, const std::vector<uint64_t>& order, bool update) {
    constexpr size_t kAhead = 8;
    const size_t n = order.size();
    double total = 0.0;
    for (size_t k = 0; k < n; ++k) {
        if (k + 2 * kAhead < n) __builtin_prefetch(m.start + order[k + 2 * kAhead]);
        if (k + kAhead < n) {
            const uint64_t i = order[k + kAhead];
            const uint64_t last = std::max(m.start[i], m.start[i + 1] - 1);
            __builtin_prefetch(m.index + m.start[i]);
            __builtin_prefetch(m.values + m.start[i]);
            __builtin_prefetch(m.index + last);
            __builtin_prefetch(m.values + last);
        }
        if (k + kAhead / 2 < n) {
            const uint64_t i = order[k + kAhead / 2];
            for (uint64_t t = m.start[i]; t < m.start[i + 1]; ++t) __builtin_prefetch(x + m.index[t]);
        }
        const uint64_t i = order[k];
        double s = 0.0;
        for (uint64_t t = m.start[i]; t < m.start[i + 1]; ++t) s += m.values[t] * load(x, m.index[t]);
        if (update) {
            const double coef = s * 1e-300;  // stores that leave x as good as unchanged
            for (uint64_t t = m.start[i]; t < m.start[i + 1]; ++t)
                store(x, m.index[t], load(x, m.index[t]) - m.values[t] * coef);
        }
        total += s;
    }
    return total;
}

}  // namespace

double triad_bandwidth(unsigned threads, uint64_t elements, int repeats) {
    std::unique_ptr<double[]> a(new double[elements]), b(new double[elements]), c(new double[elements]);
    const double seconds = time_rounds(threads, repeats, [&](unsigned t, int r) {
        const uint64_t lo = block_begin(elements, t, threads), hi = block_begin(elements, t + 1, threads);
        if (r < 0) {
            for (uint64_t i = lo; i < hi; ++i) {
                a[i] = 0.0;
                b[i] = 1.0;
                c[i] = 2.0;
            }
            return;
        }
        const double s = 3.0 + r;
        for (uint64_t i = lo; i < hi; ++i) a[i] = b[i] + s * c[i];
    });
    return 24.0 * static_cast<double>(elements) / seconds;
}

double read_bandwidth(unsigned threads, uint64_t elements, int repeats) {
    std::unique_ptr<double[]> arrays[kReadStreams];
    for (auto& a : arrays) a.reset(new double[elements]);
    std::vector<double> sinks(threads, 0.0);
    const double seconds = time_rounds(threads, repeats, [&](unsigned t, int r) {
        const uint64_t lo = block_begin(elements, t, threads), hi = block_begin(elements, t + 1, threads);
        if (r < 0) {
            for (auto& a : arrays) std::fill(a.get() + lo, a.get() + hi, 1.0);
            return;
        }
        // Two sums per stream: eight independent chains, so that the loads
        // and not the latency of the additions set the pace.
        const double *a0 = arrays[0].get(), *a1 = arrays[1].get(), *a2 = arrays[2].get(), *a3 = arrays[3].get();
        double s[8] = {};
        uint64_t i = lo;
        for (; i + 2 <= hi; i += 2) {
            s[0] += a0[i];
            s[1] += a1[i];
            s[2] += a2[i];
            s[3] += a3[i];
            s[4] += a0[i + 1];
            s[5] += a1[i + 1];
            s[6] += a2[i + 1];
            s[7] += a3[i + 1];
        }
        for (; i < hi; ++i) s[0] += a0[i] + a1[i] + a2[i] + a3[i];
        for (double v : s) sinks[t] += v;
    });
    return 8.0 * kReadStreams * static_cast<double>(elements) / seconds;
}

double gather_rate(unsigned threads, const GatherRows& m, const GatherOrder& orderOf, bool update, int repeats) {
    std::unique_ptr<double[]> x(new double[m.xSize]);
    std::fill(x.get(), x.get() + m.xSize, 1.0);
    std::vector<std::vector<uint64_t>> orders(threads);
    std::vector<double> sinks(threads, 0.0);
    const double seconds = time_rounds(threads, repeats, [&](unsigned t, int r) {
        if (r < 0)
            orders[t] = orderOf(t, threads);
        else
            sinks[t] += gather_rows(m, x.get(), orders[t], update);
    });
    double rows = 0.0;
    for (const std::vector<uint64_t>& order : orders) rows += static_cast<double>(order.size());
    return rows / seconds;
}

namespace {
// Out of line, so that s stays in a register and not in the caller's frame
// across the clock reads.
[[gnu::noinline]] double chain(const double* a, const double* x, uint64_t length, uint64_t steps) {
    double s = 0.0;
    for (uint64_t k = 0; k < steps; ++k) s = s + a[k % length] * x[k % length];
    return s;
}
}  // namespace

double dependent_add_ns(uint64_t steps) {
    constexpr uint64_t kLength = 256;  // 4 KB in all: the L1 cache holds both
    std::vector<double> a(kLength, 0.5), x(kLength, 1e-3);
    const int64_t start = now_ns();
    const double s = chain(a.data(), x.data(), kLength, steps);
    const double ns = static_cast<double>(now_ns() - start) / static_cast<double>(steps);
    return s == -1.0 ? 0.0 : ns;  // s is read, so the chain is not dropped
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
