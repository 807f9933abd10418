// What a solve asks of the front end that called it (the MEX layer for
// MATLAB and Octave, or a program of its own such as the benchmark): where
// its console text goes, and whether the user has asked it to stop. The
// solvers and engines call these and nothing of any host; each front end
// links its own definitions, once.
//
//   print(format, ...)  one piece of console text, in printf's format.
//   signal_pending()    whether a signal waits to be acted on: cheap enough
//                       to ask before every epoch, and asked on the calling
//                       thread only.
//   act_on_signal()     acts on it as the host does between two of its own
//                       statements: for an interrupt or a request to end it
//                       throws the front end's own exception, which the solve
//                       lets pass unchanged once its workers are stopped; for
//                       a signal the host only takes note of, it returns and
//                       the solve goes on.
#pragma once

namespace front_end {

#if defined(__GNUC__)
void print(const char* format, ...) __attribute__((format(printf, 1, 2)));
#else
void print(const char* format, ...);
#endif
bool signal_pending();
void act_on_signal();

}  // namespace front_end
