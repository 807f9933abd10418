// The worker team of the engines: every member of a phase runs it exactly
// once, members outside the phase never do, what the caller wrote before a
// phase is seen by its members and what they wrote is seen after it.
#include <gtest/gtest.h>

#include <iterator>
#include <stdexcept>
#include <thread>
#include <vector>

#include "team.h"

namespace {

TEST(WorkerTeam, OneMemberRunsOnTheCallingThread) {
    engines::WorkerTeam team(1);
    ASSERT_EQ(team.size(), 1u);
    std::thread::id ran;
    team.run([&](unsigned member) {
        EXPECT_EQ(member, 0u);
        ran = std::this_thread::get_id();
    });
    EXPECT_EQ(ran, std::this_thread::get_id());
}

TEST(WorkerTeam, NoMembersIsOneMember) {
    engines::WorkerTeam team(0);
    EXPECT_EQ(team.size(), 1u);
}

// Phases of every width, in a pattern that sends the next phase while the
// members left out of the last are still waking: each member counts its runs
// in its own slot, and each phase's members add the caller's value to it.
TEST(WorkerTeam, EachPhaseRunsOnItsMembersOnce) {
    engines::WorkerTeam team(6);
    const unsigned n = team.size();
    std::vector<uint64_t> runs(n, 0), sums(n, 0), expectedRuns(n, 0), expectedSums(n, 0);
    uint64_t value = 0;
    for (unsigned phase = 0; phase < 20000; ++phase) {
        const unsigned active = 1 + (phase * 7 + phase / 3) % (n + 1);  // n + 1 asks more than there are
        value = phase * 2654435761u;
        team.run(active, [&](unsigned member) {
            ++runs[member];
            sums[member] += value;
        });
        for (unsigned member = 0; member < std::min(active, n); ++member) {
            ++expectedRuns[member];
            expectedSums[member] += value;
        }
    }
    EXPECT_EQ(runs, expectedRuns);
    EXPECT_EQ(sums, expectedSums);
}

// A thread is started only when a phase first needs its member: a solve
// whose phases run alone pays for none.
TEST(WorkerTeam, StartsThreadsAsPhasesNeedThem) {
    engines::WorkerTeam team(8);
    const unsigned widths[] = {1, 1, 3, 2, 3, 8, 5};
    const unsigned started[] = {1, 1, 3, 3, 3, 8, 8};
    for (size_t k = 0; k < std::size(widths); ++k) {
        std::vector<std::thread::id> ran(widths[k]);
        team.run(widths[k], [&](unsigned member) { ran[member] = std::this_thread::get_id(); });
        EXPECT_EQ(team.started(), started[k]) << "phase " << k;
        EXPECT_EQ(ran[0], std::this_thread::get_id());
        for (unsigned member = 1; member < widths[k]; ++member) EXPECT_NE(ran[member], ran[0]) << member;
    }
    EXPECT_EQ(team.size(), 8u);
}

TEST(WorkerTeam, JoinsItsThreadsWhileAnExceptionPasses) {
    unsigned ran = 0;
    EXPECT_THROW(
        {
            engines::WorkerTeam team(4);
            team.run([&](unsigned member) {
                if (member == 0) ran = 1;
            });
            throw std::runtime_error("interrupted between phases");
        },
        std::runtime_error);
    EXPECT_EQ(ran, 1u);
}

}  // namespace
