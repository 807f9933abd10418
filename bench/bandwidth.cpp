#include "bandwidth.h"

#include <algorithm>
#include <barrier>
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

}  // namespace bench
