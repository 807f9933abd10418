// The MEX layer's front end: console text through mexPrintf, signals as the
// host holds them (host/interrupt.h).
#include "front_end.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "interrupt.h"
#include "mex_ops.h"

namespace front_end {

void print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    char small[256];
    const int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (length >= static_cast<int>(sizeof small)) {
        std::string text(static_cast<size_t>(length), '\0');
        std::vsnprintf(text.data(), text.size() + 1, format, again);
        mexPrintf("%s", text.c_str());
    } else if (length > 0) {
        mexPrintf("%s", small);
    }
    va_end(again);
}

bool signal_pending() { return host_signal_pending(); }

void act_on_signal() { host_act_on_signal(); }

}  // namespace front_end
