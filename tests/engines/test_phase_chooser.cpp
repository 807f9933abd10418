// The choice of members for a phase, fed the times a machine would give: a
// phase goes to the team only where its size class has run faster shared,
// and a hand-off that costs more than sharing saves makes the solve go on
// alone, trying the team again ever more rarely.
#include <gtest/gtest.h>

#include "phase_chooser.h"

namespace {

constexpr double kUnit = 1e-9;  // seconds per unit of work alone

// Runs `phases` phases of `work` units on a machine where a shared phase of
// m members takes work*kUnit/m + handOff, handOff the time its last member
// took to start (as the team measures it); returns how many were shared.
int shared_phases(engines::PhaseChooser& chooser, double work, unsigned most, double handOff, int phases) {
    int shared = 0;
    for (int k = 0; k < phases; ++k) {
        const unsigned members = chooser.begin(work, most);
        const bool handedOut = members > 1;
        shared += handedOut;
        chooser.record(handedOut ? work * kUnit / members + handOff : work * kUnit, handedOut ? handOff : 0.0);
    }
    return shared;
}

TEST(PhaseChooser, SmallPhasesStayWithTheCaller) {
    engines::PhaseChooser chooser;
    // 10 microseconds of work alone: below what any hand-off is worth.
    EXPECT_EQ(shared_phases(chooser, 1e4, 8, 1e-6, 1000), 0);
    // One member by its work: never shared, whatever sharing would take.
    EXPECT_EQ(shared_phases(chooser, 1e7, 1, 0.0, 100), 0);
}

TEST(PhaseChooser, LargePhasesGoToTheTeamWhereThatIsFaster) {
    engines::PhaseChooser chooser;
    // 10 ms alone, 1.25 ms plus 2 us on eight members: all but the first shared.
    EXPECT_EQ(shared_phases(chooser, 1e7, 8, 2e-6, 1000), 999);
}

TEST(PhaseChooser, ASlowHandOffSendsTheSolveOnAlone) {
    engines::PhaseChooser chooser;
    // 100 us alone; a hand-off of 1 ms (members descheduled on a busy
    // machine) loses every time: tried after 16, 32, 64, ... phases.
    const int shared = shared_phases(chooser, 1e5, 8, 1e-3, 100000);
    EXPECT_GE(shared, 1);
    EXPECT_LE(shared, 40);
    // The machine goes quiet: sharing wins again at its next try, and stays.
    const int after = shared_phases(chooser, 1e5, 8, 1e-6, 10000);
    EXPECT_GE(after, 10000 - 4096 - 1);
}

TEST(PhaseChooser, SizeClassesAreJudgedApart) {
    engines::PhaseChooser chooser;
    // A hand-off of 200 us: it pays for 10 ms phases, not for 100 us ones.
    for (int round = 0; round < 50; ++round) {
        shared_phases(chooser, 1e5, 8, 2e-4, 20);
        shared_phases(chooser, 1e7, 8, 2e-4, 20);
    }
    EXPECT_LE(shared_phases(chooser, 1e5, 8, 2e-4, 100), 1);
    EXPECT_EQ(shared_phases(chooser, 1e7, 8, 2e-4, 100), 100);
}

TEST(PhaseChooser, AHandOffSeenInOneClassSparesTheOthers) {
    engines::PhaseChooser chooser;
    // A 2 ms hand-off seen on 1 ms phases: 100 us phases, never tried shared
    // before, are tried only at the longest wait.
    shared_phases(chooser, 1e6, 8, 2e-3, 50);
    EXPECT_LE(shared_phases(chooser, 1e5, 8, 2e-3, 4000), 1);
}

}  // namespace
