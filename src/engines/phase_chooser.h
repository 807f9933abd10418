// Whether the steps of a solve are worth handing to the members of a
// worker team, found by timing them on this machine as the solve runs. A
// step is what follows one begin(): one phase, or several in a row that share
// one choice of members (a check's passes, the calling thread's part among
// them), timed as a whole.
//
// What sharing a step costs beyond its work is the hand-off: waking members
// that slept since the last shared phase, and waiting for the last of them
// to start. On a quiet machine with phases back to back that is a
// microsecond or two; with members asleep, or more runnable threads than
// cores, it can be a time slice. So steps are judged by kind (a sweep, a
// check of the set, a pass over the whole problem, one over its
// coordinates: their work is not alike) and size class (their work rounded
// to a power of two): each class keeps what a unit of its work took alone
// and shared, and a step is shared where that has been faster. A class is
// first seen alone; a step of it worth kLeastShared alone is then tried
// shared. While sharing is the slower, it is tried again after kFirstWait
// steps of the class, and each try that loses doubles the wait (up to
// kMostWait), so where sharing never pays it costs one lost hand-off in
// kMostWait steps. The hand-offs the team measures are kept over all
// classes: a class whose steps are shorter than twice the recent hand-off
// is tried only at the longest wait, so that a busy machine, where a
// hand-off is a time slice, does not pay one in every class. A shared step
// that loses also halves the members of its class's next (where some wait
// for a core, every phase waits for the last), and kWinsToGrow wins in a row
// try twice as many, from kFirstMembers at the start, kept where that was
// faster still. Steps smaller than kLeastShared always run alone.
//
// The choice reads the clock, so it is for teams of several, whose results
// already depend on timing; a team of one never consults it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace engines {

class PhaseChooser {
public:
    enum Kind { kSweep, kSetCheck, kWholeCheck, kCertificate, kKinds };

    // Members for the step that begins, of `work` units: 1, or `most` up to
    // the members the last shared steps have borne. Ends the step before.
    unsigned begin(double work, unsigned most, Kind kind = kSweep) {
        finish();
        Class& c = classes_[kind][class_of(work)];
        current_ = {&c, work, 1, 0.0, 0.0};
        const double alone = work * c.alone;
        if (most <= 1 || c.aloneSamples == 0 || alone < kLeastShared) return 1;
        // A step shorter than twice the hand-off seen last is tried shared
        // only at the longest wait: on a busy machine every try costs one.
        const unsigned wait = alone < 2.0 * handOff_ ? kMostWait : c.wait;
        const bool shared = c.sharedSamples == 0 ? alone >= 2.0 * handOff_ || ++c.since >= wait
                                                 : c.shared < c.alone || ++c.since >= wait;
        if (shared) {
            c.since = 0;
            current_.members = std::min(most, c.limit);
        }
        return current_.members;
    }

    // The time of one phase of the step begun last, and of its hand-off
    // (from handing it out to the start of its last member).
    void record(double seconds, double handOff = 0.0) {
        current_.seconds = current_.seconds + seconds;
        current_.handOff = std::max(current_.handOff, handOff);
    }

private:
    // The step begun last, judged by the time of its phases.
    void finish() {
        const Current p = current_;
        current_.of = nullptr;
        if (!p.of || p.work <= 0.0) return;
        Class& c = *p.of;
        const double seconds = p.seconds, unit = seconds / p.work;
        if (p.members == 1) {
            blend(c.alone, c.aloneSamples, unit);
            return;
        }
        // A shared step that beat the class alone says the machine has
        // changed: its figures replace the old ones.
        const bool won = unit < c.alone;
        if (won) {
            c.shared = unit;
            ++c.sharedSamples;
        } else {
            blend(c.shared, c.sharedSamples, unit);
        }
        blend(handOff_, handOffSamples_, p.handOff);
        c.wait = won ? kFirstWait : (c.wait * 2 > kMostWait ? kMostWait : c.wait * 2);
        // Fewer members after a loss (on a machine where some of them wait
        // for a core, each phase waits for the last); twice as many after a
        // run of wins, kept if the first step with them is faster than the
        // last without (a pass bound by memory can be slower with more), and
        // otherwise tried again only after twice as long a run.
        c.wins = won ? c.wins + 1 : 0;
        if (!won) {
            c.limit = p.members / 2 > 2 ? p.members / 2 : 2;
            c.growing = false;
        } else if (c.growing) {
            c.growing = false;
            const bool faster = unit < c.beforeGrowth;
            if (!faster) c.limit = p.members / 2 > 2 ? p.members / 2 : 2;
            c.winsToGrow = faster ? kWinsToGrow : std::min(2 * c.winsToGrow, kMostWait);
            c.wins = 0;
        } else if (p.members == c.limit && c.wins >= c.winsToGrow && c.limit < kMostMembers) {
            c.beforeGrowth = unit;
            c.limit = 2 * c.limit;
            c.growing = true;
            c.wins = 0;
        }
    }

    static constexpr double kLeastShared = 2e-5;  // seconds
    static constexpr unsigned kFirstWait = 16, kMostWait = 4096;
    static constexpr double kWeight = 0.25;  // of a new step in a class's figures
    static constexpr int kClasses = 64;
    static constexpr unsigned kFirstMembers = 4, kMostMembers = 1u << 16, kWinsToGrow = 8;

    struct Class {
        double alone = 0.0, shared = 0.0;  // seconds per unit of work
        unsigned aloneSamples = 0, sharedSamples = 0;
        unsigned wait = kFirstWait, since = 0;
        // The members a shared step may have, the wins in a row so far and
        // how many make the class try twice as many; while it tries them,
        // the unit time before.
        unsigned limit = kFirstMembers, wins = 0, winsToGrow = kWinsToGrow;
        bool growing = false;
        double beforeGrowth = 0.0;
    };
    struct Current {
        Class* of = nullptr;
        double work = 0.0;
        unsigned members = 1;
        double seconds = 0.0;  // its phases' so far
        double handOff = 0.0;  // the longest of theirs
    };

    static int class_of(double work) {
        const int e = work >= 1.0 ? std::ilogb(work) : 0;
        return e < kClasses ? e : kClasses - 1;
    }
    static void blend(double& figure, unsigned& samples, double value) {
        figure = samples == 0 ? value : figure + kWeight * (value - figure);
        ++samples;
    }

    Class classes_[kKinds][kClasses];
    Current current_;
    double handOff_ = 0.0;  // seconds, over every class
    unsigned handOffSamples_ = 0;
};

}  // namespace engines
