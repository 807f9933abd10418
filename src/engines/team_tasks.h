// Numbered tasks handed out to a team as its members ask for them: a task's
// result must not depend on which member runs it (each writes its own
// part), so any team size and any timing give the same bits.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>

#include "team.h"

namespace engines {

// Runs task(k) for k = 0 .. count - 1, each on one member, with at most
// `most` members.
template <class Task>
void run_tasks(WorkerTeam& team, size_t count, unsigned most, const Task& task) {
    if (count == 0) return;
    std::atomic<size_t> next{0};
    const unsigned active = static_cast<unsigned>(std::min<size_t>({team.size(), count, std::max(most, 1u)}));
    team.run(active, [&](unsigned) {
        for (size_t k = next.fetch_add(1, std::memory_order_relaxed); k < count;
             k = next.fetch_add(1, std::memory_order_relaxed))
            task(k);
    });
}

}  // namespace engines
