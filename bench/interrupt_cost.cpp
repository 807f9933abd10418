// The time of one epoch of a solve that does no work (each worker owns one
// index and its update and share do nothing): three barrier cycles and the
// driver's check for a pending signal. Built twice, its front end asking the
// substitute host (a call into libmx) or, with HOST_WITHOUT_SIGNALS, asking
// nothing; bench/run.sh interrupt runs the two in turn. The console is a no-op here, so
// that printing does not hide the difference. Each also times the check by
// itself, ten million times in a row.
//
// Usage: interrupt_cost_<variant> [workers] [epochs] [solves]
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "epoch_driver.h"
#include "front_end.h"
#include "interrupt.h"

namespace front_end {
void print(const char*, ...) {}
bool signal_pending() { return host_signal_pending(); }
void act_on_signal() { host_act_on_signal(); }
}  // namespace front_end

namespace {

struct EmptyArg {
    uint64_t id;
    uint64_t nThread;
    double partial;
    double* normBuf;
    uint64_t* permBuf;
};

class EmptyWork {
public:
    explicit EmptyWork(const EmptyArg& arg) : perm(arg.permBuf), first(arg.id), count(1) {}
    void update(uint64_t) {}
    double share() const { return 0.0; }

    uint64_t* perm;
    uint64_t first, count;
};

void* empty_ThreadFunc(void* arg) { return run_worker<EmptyWork>(static_cast<EmptyArg*>(arg)); }

struct EmptySolver {
    using Arg = EmptyArg;
    static constexpr DriverWords kWords{"\n", "%i %i\n", "\n", "%f\n", "\n"};
    static constexpr bool kPermBufFirst = false;
    static void* worker(void* arg) { return empty_ThreadFunc(arg); }
    double value(double sum) const { return sum; }

    Arg proto;
    uint64_t dim;
};

double seconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

}  // namespace

int main(int argc, char** argv) {
    const uint64_t nThread = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 4;
    const uint64_t epochs = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 5000;
    const int solves = argc > 3 ? std::atoi(argv[3]) : 9;
    const EmptySolver solver{EmptyArg{0, 0, 0.0, nullptr, nullptr}, nThread};
    std::vector<double> history(epochs);
    std::vector<double> perEpoch;
    for (int s = 0; s < solves; ++s) {
        const double start = seconds();
        run_epochs(solver, nThread, -1.0, epochs, history.data());
        perEpoch.push_back((seconds() - start) / double(epochs));
    }
    std::sort(perEpoch.begin(), perEpoch.end());
    // The check by itself, as the driver makes it once per epoch.
    constexpr int kChecks = 10000000;
    const double checksStart = seconds();
    for (int i = 0; i < kChecks; ++i)
        if (front_end::signal_pending()) front_end::act_on_signal();
    const double nsPerCheck = 1e9 * (seconds() - checksStart) / kChecks;
    std::printf("%s: %llu workers, %.3f us per epoch (median of %d solves of %llu epochs; fastest %.3f us);"
                " the check alone %.2f ns\n",
#if defined(HOST_WITHOUT_SIGNALS)
                "without the check",
#else
                "with the check",
#endif
                static_cast<unsigned long long>(nThread), 1e6 * perEpoch[perEpoch.size() / 2], solves,
                static_cast<unsigned long long>(epochs), 1e6 * perEpoch.front(), nsPerCheck);
    return 0;
}
