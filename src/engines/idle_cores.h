// The cores no runnable thread but the caller wants at this moment: a team
// larger than that would have members waiting for a core, and every shared
// phase waits for its last member. Read on Linux from the count of runnable
// threads in /proc/loadavg (the caller among them); elsewhere every core.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <thread>

namespace engines {

inline unsigned idle_cores(unsigned cores) {
    cores = std::max(1u, cores);
#if defined(__linux__)
    std::FILE* f = std::fopen("/proc/loadavg", "r");
    if (f == nullptr) return cores;
    unsigned running = 0, total = 0;
    const int read = std::fscanf(f, "%*f %*f %*f %u/%u", &running, &total);
    std::fclose(f);
    if (read != 2 || running == 0) return cores;
    return running - 1 >= cores ? 1u : cores - (running - 1);
#else
    return cores;
#endif
}

// At most `asked` workers and no more than the machine's idle cores.
inline unsigned workers_on_idle_cores(uint64_t asked) {
    const unsigned idle = idle_cores(std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::clamp<uint64_t>(asked, 1, idle));
}

}  // namespace engines
