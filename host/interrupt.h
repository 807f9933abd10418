// Signals the host has caught while a module runs (Ctrl-C, a request to end),
// for the epoch driver to act on between epochs, on the calling thread only.
//
//   host_signal_pending()  whether the host holds a signal not yet acted on;
//                          cheap enough for every epoch.
//   host_act_on_signal()   does what the host does with its pending signals
//                          between two of its own statements: for an interrupt
//                          or a request to end it throws the host's own
//                          exception, which must reach the host unchanged; for a
//                          signal it only takes note of (a child that ended, a
//                          user signal it ignores) it returns, and the solve goes on.
//
// Neither resets the host's flags beyond what acting on them does: the host
// resets the rest when it recovers.
#pragma once

#if defined(HOST_OCTAVE)

// The symbols bind at load time to the liboctave already in the process.
#include <quit.h>

inline bool host_signal_pending() { return octave_signal_caught != 0; }
inline void host_act_on_signal() { octave_quit(); }

#elif defined(MATLAB_MEX_FILE) || defined(HOST_WITHOUT_SIGNALS)

// MATLAB: nothing is checked, so a solve runs to its end. HOST_WITHOUT_SIGNALS
// builds the same for any host (the benchmark's baseline).
inline constexpr bool host_signal_pending() { return false; }
inline void host_act_on_signal() {}

#else  // the substitute host, whose test switch places signals (substitute.h)

namespace subhost {
bool signal_pending();
void act_on_signal();
}  // namespace subhost

inline bool host_signal_pending() { return subhost::signal_pending(); }
inline void host_act_on_signal() { subhost::act_on_signal(); }

#endif
