// Whether the steps of a solve are worth handing to the members of a
// worker team, found by timing them on this machine as the solve runs. A
// step is what follows one begin(): one phase, or several in a row that share
// one choice of members (a check's passes, the calling thread's part among
// them), timed as a whole.
//
// What sharing a step costs beyond its work is the hand-off: waking members
// that slept since the last shared phase, and waiting for the last of them.
// On a quiet machine with phases back to back that is a microsecond or two;
// with members asleep, or more runnable threads than cores, it can be a time
// slice. So steps are judged by kind (a sweep, a check of the set, a check of
// the whole problem: their work is not alike) and size class (their work
// rounded to a power of two): each class keeps what a unit of its work took
// alone and shared, and a step is shared where that has been faster. A class
// is first seen alone; a step of it worth kLeastShared alone is then tried
// shared. While sharing is the slower, it is tried again after kFirstWait
// steps of the class, and each try that loses doubles the wait (up to
// kMostWait), so where sharing never pays it costs one lost hand-off in
// kMostWait steps. What a shared step took beyond its work shared out is the
// hand-off, kept over all classes: a class whose steps are shorter than twice
// it is tried only at the longest wait, so that a busy machine, where a
// hand-off is a time slice, does not pay one in every class. A shared step
// that loses also halves the members of the next (where some wait for a
// core, every phase waits for the last), and kWinsToGrow wins in a row double
// them again, from kFirstMembers at the start. Steps smaller than
// kLeastShared always run alone.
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
    enum Kind { kSweep, kSetCheck, kWholeCheck, kKinds };

    // Members for the step that begins, of `work` units: 1, or `most` up to
    // the members the last shared steps have borne. Ends the step before.
    unsigned begin(double work, unsigned most, Kind kind = kSweep) {
        finish();
        Class& c = classes_[kind][class_of(work)];
        current_ = {&c, work, 1, 0.0};
        const double alone = work * c.alone;
        if (most <= 1 || c.aloneSamples == 0 || alone < kLeastShared) return 1;
        // A step shorter than twice the hand-off seen last is tried shared
        // only at the longest wait: on a busy machine every try costs one.
        const unsigned wait = alone < 2.0 * handOff_ ? kMostWait : c.wait;
        const bool shared = c.sharedSamples == 0 ? alone >= 2.0 * handOff_ || ++c.since >= wait
                                                 : c.shared < c.alone || ++c.since >= wait;
        if (shared) {
            c.since = 0;
            current_.members = std::min(most, limit_);
        }
        return current_.members;
    }

    // The time of one phase of the step begun last.
    void record(double seconds) { current_.seconds = current_.seconds + seconds; }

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
        // What the step took beyond its work shared out: the hand-off. A
        // shared step that beat the class alone says the machine has
        // changed: its figures replace the old ones.
        const double excess = seconds - p.work * c.alone / p.members;
        const bool won = unit < c.alone;
        if (won) {
            c.shared = unit;
            ++c.sharedSamples;
            handOff_ = excess;
            ++handOffSamples_;
        } else {
            blend(c.shared, c.sharedSamples, unit);
            handOff_ = handOffSamples_++ == 0 ? excess : handOff_ + kWeight * (excess - handOff_);
        }
        c.wait = won ? kFirstWait : (c.wait * 2 > kMostWait ? kMostWait : c.wait * 2);
        // Fewer members after a loss (on a machine where some of them wait
        // for a core, each phase waits for the last); more again after a run
        // of wins.
        if (!won) {
            limit_ = p.members / 2 > 2 ? p.members / 2 : 2;
            wins_ = 0;
        } else if (++wins_ == kWinsToGrow) {
            limit_ = limit_ * 2 > kMostMembers ? kMostMembers : limit_ * 2;
            wins_ = 0;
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
    };
    struct Current {
        Class* of = nullptr;
        double work = 0.0;
        unsigned members = 1;
        double seconds = 0.0;  // its phases' so far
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
    unsigned limit_ = kFirstMembers, wins_ = 0;
};

}  // namespace engines
