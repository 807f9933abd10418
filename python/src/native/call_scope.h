// What the Python front end knows of the solve running on this thread: where
// its console text goes and the exception a signal handler raised during
// it. A binding opens a CallScope, with the GIL held, before it releases the
// GIL for a solve; the front end (front_end.cpp) reads it from the calling
// thread, the only one that prints or asks for signals.
#pragma once

#include <Python.h>

#include <chrono>
#include <exception>

namespace python_front_end {

// Thrown by act_on_signal when a handler raised: the solve lets it pass once
// its workers are stopped, and the binding raises the handler's exception.
struct Interrupted : std::exception {
    const char* what() const noexcept override { return "interrupted by a signal"; }
};

struct CallState {
    bool verbose = false;
    // Only the main thread runs Python's signal handlers.
    bool mainThread = false;
    std::chrono::steady_clock::time_point lastPoll{};
    // The exception a handler raised, fetched while the GIL was held.
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
};

CallState* current_call();

class CallScope {
public:
    explicit CallScope(bool verbose);
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

    // With the GIL held, after Interrupted: the handler's exception set as
    // Python's error, for the binding to raise.
    void restore_error();

private:
    CallState state_;
    CallState* outer_;
};

}  // namespace python_front_end
