// How the substitute host ends a module's call: mexErrMsgTxt, or a failed
// array creation, throws HostError; acting on a pending interrupt throws
// HostInterrupt. subhost::call catches both.
#pragma once

#include <string>

#include "mex_ops.h"

namespace subhost {

struct HostError {
    std::string message;
};

struct HostInterrupt {};

// Arrays created while a call runs are noted, so the call can reclaim those
// that neither came back as outputs nor were destroyed.
void begin_call_scope();
// Destroys the noted arrays not in `keep`; returns how many it destroyed.
size_t end_call_scope(mxArray* const* keep, size_t nKeep);

}  // namespace subhost
