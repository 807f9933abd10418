// The control interface of a module's fault-injection variant (built into
// <build>/faulty/<flavour>/ from the same objects as the module, linked with
// wrappers around thread start and join, detach, malloc and free, and the
// set-up and destruction of either barrier form). The
// variant exports these functions beside mexFunction; a test finds them through
// the module loader. The production modules have none of this.
#pragma once

#include <cstdint>

// What the module did since the last fault_arm.
struct FaultCounts {
    uint64_t creates;      // threads started
    uint64_t joins;        // threads joined
    uint64_t detaches;     // threads the module gave up on (kept for fault_reap)
    uint64_t allocations;  // malloc calls that returned memory
    uint64_t releases;     // free calls on memory (free of null not counted)
    uint64_t barrierInits;     // epoch barriers set up (POSIX barrier or the fallback's condition variable)
    uint64_t barrierDestroys;  // and destroyed
};

extern "C" {
// Resets the counts. From now on, call number `nth` (counted from 1) of
// pthread_create, of malloc and of pthread_join fails, once each; 0 means
// that kind never fails. A failed join leaves the thread running.
typedef void (*FaultArmFn)(uint64_t createNth, uint64_t mallocNth, uint64_t joinNth);
typedef FaultCounts (*FaultCountsFn)();
// Joins the threads the module detached (they end by themselves), so that a
// test can unload the module safely; returns how many it joined.
typedef uint64_t (*FaultReapFn)();
}
