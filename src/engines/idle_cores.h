// The cores no runnable thread but the caller wants: a team larger than
// that would have members waiting for a core, and every shared phase waits
// for its last member. Read on Linux from /proc/loadavg; elsewhere every
// core counts as idle.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <thread>

namespace engines {

namespace load {

// The other threads that want a core: runnable now (the caller not counted),
// or, with `lately`, the load of the last minute where that is more (a
// count of the moment misses the threads of programs between their phases,
// which want their cores back within the solve). Negative where unknown.
inline double busy_cores(bool lately) {
#if defined(__linux__)
    std::FILE* f = std::fopen("/proc/loadavg", "r");
    if (f == nullptr) return -1.0;
    double minute = 0.0;
    unsigned running = 0, total = 0;
    const int read = std::fscanf(f, "%lf %*f %*f %u/%u", &minute, &running, &total);
    std::fclose(f);
    if (read != 3 || running == 0) return -1.0;
    const double now = static_cast<double>(running - 1);
    return lately ? std::max(now, std::floor(minute)) : now;
#else
    (void)lately;
    return -1.0;
#endif
}

}  // namespace load

// Of `cores`, those the other threads leave (at least 1).
inline unsigned idle_cores(unsigned cores, bool lately = false) {
    cores = std::max(1u, cores);
    const double busy = load::busy_cores(lately);
    if (busy < 0.0) return cores;
    return busy >= static_cast<double>(cores) ? 1u : cores - static_cast<unsigned>(busy);
}

// At most `asked` workers (at least 1) and no more than the machine's idle
// cores: those of the moment, or with `lately` as idle_cores counts them.
inline unsigned workers_on_idle_cores(uint64_t asked, bool lately = false) {
    const unsigned idle = idle_cores(std::thread::hardware_concurrency(), lately);
    return static_cast<unsigned>(std::clamp<uint64_t>(asked, 1, idle));
}

}  // namespace engines
