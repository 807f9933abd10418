// Signals of the substitute host, placed by the test switch. Kept in libmx,
// which every program that links the solver cores has (the benchmark brings
// a console of its own in place of libmex).
#include "host_error.h"
#include "interrupt.h"
#include "substitute.h"

namespace subhost {
namespace {
uint64_t g_firstPendingCheck = 0;  // 0: none
Signal g_kind = Signal::Interrupt;
SignalCounts g_counts;
}  // namespace

void signal_from_check(uint64_t check, Signal kind) {
    g_firstPendingCheck = check;
    g_kind = kind;
    g_counts = SignalCounts{};
}

SignalCounts signal_counts() { return g_counts; }

bool signal_pending() {
    ++g_counts.checks;
    return g_firstPendingCheck != 0 && g_counts.checks >= g_firstPendingCheck;
}

void act_on_signal() {
    if (g_kind == Signal::Noted) {
        ++g_counts.noted;
        return;
    }
    ++g_counts.interrupts;
    g_firstPendingCheck = 0;
    throw HostInterrupt{};
}

}  // namespace subhost
