// The substitute host: what a test (or any program) needs to play MATLAB's
// part for a module outside MATLAB. It builds arrays, calls a mexFunction the
// way the host does (an error raised by mexErrMsgTxt ends the call and comes
// back as its message, an interrupt ends it too; arrays the call created and
// did not return are reclaimed), keeps the console text for reading back,
// and places signals for the driver's check between epochs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mex_ops.h"

namespace subhost {

enum class Class { Double, Single, Char, Logical, Int8, UInt8, Int16, UInt16, Int32, UInt32, Int64, UInt64, Cell, Struct };

struct Destroy {
    void operator()(mxArray* a) const { mxDestroyArray(a); }
};
using Array = std::unique_ptr<mxArray, Destroy>;

// Real full double m x n from column-major values (zeros when values is empty).
Array full(size_t m, size_t n, const std::vector<double>& values = {});
Array scalar(double v);
Array row(const std::vector<double>& values);
Array column(const std::vector<double>& values);
// Real sparse double m x n from its dense column-major values; zeros are not stored.
Array sparse(size_t m, size_t n, const std::vector<double>& dense);
// Real sparse double from compressed columns as they are (explicit zeros kept).
Array sparse_csc(size_t m, size_t n, const std::vector<size_t>& colStart,
                 const std::vector<size_t>& rowIndex, const std::vector<double>& values);
// An array of another kind, for inputs a gateway must refuse.
Array of_class(Class c, size_t m, size_t n);
Array complex_full(size_t m, size_t n);
// A copy of a double array, full or sparse, with an imaginary part of zeros.
Array complex_copy(const mxArray* a);

// A deep copy of any array.
Array copy(const mxArray* a);

// Column-major copy of a full double array's values.
std::vector<double> values(const mxArray* a);

using MexFunction = void (*)(int, mxArray**, int, const mxArray**);

struct Result {
    bool raised = false;
    std::string error;         // the text given to mexErrMsgTxt
    bool interrupted = false;  // a pending interrupt ended the call: no error, no outputs
    std::string console;       // what the call printed
    std::vector<Array> outputs;
    size_t reclaimed = 0;  // arrays the call created, neither returned nor destroyed
};

Result call(MexFunction fn, int nlhs, const std::vector<const mxArray*>& inputs);

// Console text printed since the last take (outside call as well).
std::string console_take();
// Whether console text is also written to standard output (on by default).
void console_echo(bool on);
// Arrays currently alive in the host.
size_t live_arrays();

// What the modules' own creations (mxCreateDoubleMatrix and its 32-bit form)
// have been handed, in bytes of values, since the program started.
uint64_t bytes_handed_out();
// From now on, the module's creation number `nth` (counted from 1) fails as
// one too large for the machine would, once; 0: none fails. For the tests of
// a host allocation failing in the middle of a solve.
void refuse_creation(uint64_t nth);

// The test switch for signals. The driver checks for a pending signal once,
// at the start of every epoch, so check k is the one before epoch k.
enum class Signal {
    Interrupt,  // acted on by ending the call, then no longer pending (as Ctrl-C)
    Noted,      // acted on by taking note, and the solve goes on (as a child that ended)
};
// From pending check number `check` on (counted from 1 from now), a signal of
// `kind` is pending: an interrupt until it is acted on, a noted signal at every
// check. Check 0: no signal. Resets the counts.
void signal_from_check(uint64_t check, Signal kind);

struct SignalCounts {
    uint64_t checks = 0;      // pending checks made
    uint64_t noted = 0;       // noted signals acted on
    uint64_t interrupts = 0;  // interrupts acted on
};
SignalCounts signal_counts();

}  // namespace subhost
