// What keeping the best epoch's x costs a Kaczmarz solve (m_dorvel_box's
// third output, which dorvel_solve returns): the time of an epoch with the
// keeping and without it, solves of E epochs from zero taken in turn, and the
// copy itself (the driver's copy of N doubles when an epoch beats the best),
// timed alone. The console is a no-op here, so that printing does not hide
// the difference. Medians over the repeats.
//
// Usage: best_iterate_cost <problem path and name> [workers] [epochs] [repeats]
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "dorvel.h"
#include "front_end.h"
#include "problems.h"

// The program's front end: no console, no signals.
namespace front_end {
void print(const char*, ...) {}
bool signal_pending() { return false; }
void act_on_signal() {}
}  // namespace front_end

namespace {

using bench::LinearSystem;

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Seconds per epoch of a solve of `epochs` epochs from zero.
double epoch_seconds(const LinearSystem& s, unsigned workers, uint64_t epochs, bool keep) {
    const uint64_t N = s.At.rows;
    std::vector<double> x(N, 0.0), history(epochs), bestX(N);
    kaczmarz::BestIterate best(bestX.data(), N);
    const double start = now();
    dorvel_bounded(workers, s.At.cols, N, s.At.values.data(), s.At.rowIndex.data(), s.At.colStart.data(), 1.0, -1.0,
                   s.b.data(), nullptr, nullptr, x.data(), epochs, history.data(), keep ? &best : nullptr);
    return (now() - start) / double(epochs);
}

// One copy: an offer that beats the best so far.
double copy_seconds(uint64_t N) {
    std::vector<double> x(N, 1.0), bestX(N);
    kaczmarz::BestIterate best(bestX.data(), N);
    std::vector<double> times;
    for (int k = 1; k <= 51; ++k) {
        const double start = now();
        best.offer(uint64_t(k), 1.0 / k, x.data());
        times.push_back(now() - start);
    }
    return median(times);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: best_iterate_cost <problem path and name> [workers] [epochs] [repeats]\n");
        return 2;
    }
    const unsigned workers = argc > 2 ? unsigned(std::atoi(argv[2])) : 8;
    const uint64_t epochs = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 10;
    const int repeats = argc > 4 ? std::atoi(argv[4]) : 5;
    const LinearSystem s = bench::read_linear_system(argv[1]);
    const uint64_t M = s.At.cols, N = s.At.rows;
    std::vector<double> plain, kept;
    for (int r = 0; r < repeats; ++r) {
        plain.push_back(epoch_seconds(s, workers, epochs, false));
        kept.push_back(epoch_seconds(s, workers, epochs, true));
    }
    const double epoch = median(plain), copy = copy_seconds(N);
    std::printf("M %llu, N %llu, %u workers, %llu epochs x %d: epoch %.3f ms, with the best kept %.3f ms; "
                "one copy %.3f ms (%.1f%% of an epoch)\n",
                static_cast<unsigned long long>(M), static_cast<unsigned long long>(N), workers,
                static_cast<unsigned long long>(epochs), repeats, 1e3 * epoch, 1e3 * median(kept), 1e3 * copy,
                100.0 * copy / epoch);
    return 0;
}
