// Console, errors and calls of the substitute host.
#include <cstdarg>
#include <cstdio>

#include "host_error.h"
#include "substitute.h"

namespace subhost {
namespace {
std::string g_console;
bool g_echo = true;
}  // namespace

std::string console_take() {
    std::string text;
    text.swap(g_console);
    return text;
}

void console_echo(bool on) { g_echo = on; }

Result call(MexFunction fn, int nlhs, const std::vector<const mxArray*>& inputs) {
    // The host always has room for one output, even when none is requested.
    std::vector<mxArray*> plhs(nlhs > 1 ? nlhs : 1, nullptr);
    std::vector<const mxArray*> prhs(inputs);
    Result result;
    // Text already waiting stays in g_console, so the call's own part starts at this length: with
    // 10 characters waiting and 5 printed by the call, result.console gets the last 5 and
    // console_take later returns all 15.
    const size_t printedBefore = g_console.size();
    begin_call_scope();
    try {
        fn(nlhs, plhs.data(), static_cast<int>(prhs.size()), prhs.data());
    } catch (const HostError& e) {
        result.raised = true;
        result.error = e.message;
    } catch (const HostInterrupt&) {
        result.interrupted = true;
    }
    if (result.raised || result.interrupted) {
        // Nothing is kept, so arrays already placed in plhs are destroyed too; outputs stays empty
        // and cannot own them.
        result.reclaimed = end_call_scope(nullptr, 0);
    } else {
        result.reclaimed = end_call_scope(plhs.data(), plhs.size());
        // Slots the module left unset become null entries; with nlhs 0 there is still one entry.
        for (mxArray* a : plhs) result.outputs.emplace_back(a);
    }
    result.console = g_console.substr(printedBefore);
    return result;
}

}  // namespace subhost

extern "C" {

int mexPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The measuring pass uses up args, so the writing pass needs its own copy.
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length > 0) {
        std::string text(static_cast<size_t>(length), '\0');
        std::vsnprintf(text.data(), text.size() + 1, format, again);
        subhost::g_console += text;
        if (subhost::g_echo) std::fwrite(text.data(), 1, text.size(), stdout);
    }
    va_end(again);
    return length;
}

// HostError holds its own copy of the text, so the message outlives the module's buffers as the
// stack unwinds.
void mexErrMsgTxt(const char* message) { throw subhost::HostError{message}; }

}  // extern "C"
