// The Python front end of core and the engines (core/front_end.h): console
// text to sys.stdout, or nowhere, as the call asked; signals through
// PyErr_CheckSignals, taken with the GIL on the main thread, so that Ctrl-C
// runs Python's own handler and its KeyboardInterrupt ends the solve. A
// solve runs with the GIL released, and asks for signals before every phase:
// the GIL is taken for that at most every kPollInterval, so that a solve's
// short phases do not wait on other Python threads for it.
#include "front_end.h"

#include <pybind11/pybind11.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "call_scope.h"

namespace py = pybind11;

namespace python_front_end {

namespace {

constexpr std::chrono::milliseconds kPollInterval{10};

thread_local CallState* tCurrent = nullptr;

std::string formatted(const char* format, va_list args) {
    va_list again;
    va_copy(again, args);
    char small[256];
    const int length = std::vsnprintf(small, sizeof small, format, args);
    std::string text;
    if (length >= static_cast<int>(sizeof small)) {
        text.resize(static_cast<size_t>(length));
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    } else if (length > 0) {
        text.assign(small, static_cast<size_t>(length));
    }
    va_end(again);
    return text;
}

}  // namespace

CallState* current_call() { return tCurrent; }

CallScope::CallScope(bool verbose) : outer_(tCurrent) {
    state_.verbose = verbose;
    const py::module_ threading = py::module_::import("threading");
    state_.mainThread = threading.attr("current_thread")().is(threading.attr("main_thread")());
    state_.lastPoll = std::chrono::steady_clock::now();
    tCurrent = &state_;
}

CallScope::~CallScope() {
    tCurrent = outer_;
    if (state_.type || state_.value || state_.traceback) {
        py::gil_scoped_acquire gil;
        Py_XDECREF(state_.type);
        Py_XDECREF(state_.value);
        Py_XDECREF(state_.traceback);
    }
}

void CallScope::restore_error() {
    PyErr_Restore(state_.type, state_.value, state_.traceback);
    state_.type = state_.value = state_.traceback = nullptr;
}

}  // namespace python_front_end

namespace front_end {

using python_front_end::current_call;

void print(const char* format, ...) {
    python_front_end::CallState* call = current_call();
    if (!call || !call->verbose) return;
    va_list args;
    va_start(args, format);
    const std::string text = python_front_end::formatted(format, args);
    va_end(args);
    if (text.empty()) return;
    py::gil_scoped_acquire gil;
    try {
        py::module_::import("sys").attr("stdout").attr("write")(text);
    } catch (py::error_already_set&) {
        // A closed or missing stdout loses the line, as a closed terminal would.
    }
}

bool signal_pending() {
    python_front_end::CallState* call = current_call();
    if (!call || !call->mainThread) return false;
    if (call->type) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now - call->lastPoll < python_front_end::kPollInterval) return false;
    call->lastPoll = now;
    py::gil_scoped_acquire gil;
    if (PyErr_CheckSignals() == 0) return false;
    PyErr_Fetch(&call->type, &call->value, &call->traceback);
    return true;
}

void act_on_signal() {
    python_front_end::CallState* call = current_call();
    if (call && call->type) throw python_front_end::Interrupted();
}

}  // namespace front_end
