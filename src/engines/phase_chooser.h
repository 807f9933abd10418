// Whether the phases of a solve are worth handing to the members of a
// worker team, found by timing them on this machine as the solve runs.
//
// What sharing a phase costs beyond its work is the hand-off: waking members
// that slept since the last shared phase, and waiting for the last of them.
// On a quiet machine with phases back to back that is a microsecond or two;
// with members asleep, or more runnable threads than cores, it can be a time
// slice. So phases are judged by size class (their work rounded to a power
// of two): each class keeps what a unit of its work took alone and shared,
// and a phase is shared where that has been faster. A class is first seen
// alone; a phase of it worth kLeastShared alone is then tried shared. While
// sharing is the slower, it is tried again after kFirstWait phases of the
// class, and each try that loses doubles the wait (up to kMostWait), so where
// sharing never pays it costs one lost hand-off in kMostWait phases. What a
// shared phase took beyond its work shared out is the hand-off, kept over all
// classes: a class whose phases are shorter than twice it is tried only at
// the longest wait, so that a busy machine, where a hand-off is a time slice,
// does not pay one in every class. A shared phase that loses also halves
// the members of the next (where some wait for a core, every phase waits for
// the last), and kWinsToGrow wins in a row double them again, from
// kFirstMembers at the start. Phases smaller than kLeastShared always run
// alone.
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
    // Members for the phases that follow, `work` units each: 1, or `most`
    // up to the members the last shared phases have borne.
    unsigned begin(double work, unsigned most) {
        Class& c = classes_[class_of(work)];
        current_ = {&c, work, 1};
        const double alone = work * c.alone;
        if (most <= 1 || c.aloneSamples == 0 || alone < kLeastShared) return 1;
        // A phase shorter than twice the hand-off seen last is tried shared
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

    // The time of one phase begun so.
    void record(double seconds) {
        Current& p = current_;
        if (!p.of || p.work <= 0.0) return;
        Class& c = *p.of;
        const double unit = seconds / p.work;
        if (p.members == 1) {
            blend(c.alone, c.aloneSamples, unit);
            return;
        }
        // What the phase took beyond its work shared out: the hand-off. A
        // shared phase that beat the class alone says the machine has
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

private:
    static constexpr double kLeastShared = 2e-5;  // seconds
    static constexpr unsigned kFirstWait = 16, kMostWait = 4096;
    static constexpr double kWeight = 0.25;  // of a new phase in a class's figures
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
    };

    static int class_of(double work) {
        const int e = work >= 1.0 ? std::ilogb(work) : 0;
        return e < kClasses ? e : kClasses - 1;
    }
    static void blend(double& figure, unsigned& samples, double value) {
        figure = samples == 0 ? value : figure + kWeight * (value - figure);
        ++samples;
    }

    Class classes_[kClasses];
    Current current_;
    double handOff_ = 0.0;  // seconds, over every class
    unsigned handOffSamples_ = 0;
    unsigned limit_ = kFirstMembers, wins_ = 0;
};

}  // namespace engines
