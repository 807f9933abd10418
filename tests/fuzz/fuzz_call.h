// The fuzz harness: how an input's bytes decode into one call of a module,
// and what a module is to the harness (one table entry: its documented call
// forms, each with its slots in call order, its outputs and its core to
// compare against).
//
// Every field of an input is one byte (a raw double eight), read in order;
// a missing byte reads as 0, and 0 always means "as the call form documents
// it", so that a short input is a valid call and each byte a libFuzzer
// mutation changes moves one dimension of the call away from the valid one.
//
//   header   nrhs (and the call form), nlhs, workers, rows, cols, maxEpoch, threshold,
//            interrupt, seed (two bytes), density, optional inputs
//   slots    per input slot of the call form, one mutation byte and the
//            parameter bytes of that mutation (class, shape, value, ...)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "module_calls.h"
#include "substitute.h"

namespace fuzz {

// What an input slot holds in a valid call, in terms of the two dimensions
// of the call's problem (`rows`, `cols`; the module says which is which).
enum class Role {
    Workers,    // nThread
    Sparse,     // a sparse rows x cols matrix (m_sp_trelvic A, m_dorvel At)
    Transpose,  // the transpose of the Sparse slot (m_sp_trelvic At)
    Square,     // a full rows x rows matrix (m_trelvic Q)
    Vector,     // `length` values (b, c; the certificates' x)
    Scalar,     // one value (reserved, lambda, objConst, stepsize)
    Start,      // x0: [], a scalar, a row or a column of `length` values
    Lower,      // a bound of `length` values, or []
    Upper,
    Epochs,     // maxEpoch
    Threshold,  // minObj, minResidual
    Switch,     // 0 or 1 (m_lasso's intercept, standardize)
    Folds,      // `length` fold numbers, whole, from 1 to at most `length` (m_lasso_folds's foldId)
};

// Which dimension of the problem a length is.
enum class Dim { Rows, Cols };

struct Slot {
    const char* name;
    Role role;
    Dim length = Dim::Rows;
};

// What an output of a call form is.
enum class Output {
    Unknowns,  // a column of the form's unknowns (x, g)
    History,   // a column of the epochs run
    Trace,     // a column of a value at the start and one after each epoch run: 1 to maxEpoch + 1
    Scalar,    // a 1x1, finite from inputs in range
    Unbounded, // a 1x1 of any value
    Column,    // a column of any length (a solution's non-zeros, a history)
    Table,     // a full array of any shape holding times: never compared with the core
};

struct Form;

// A call as decoded: the arrays in call order and what the harness needs to
// judge the outcome.
struct Call {
    const Form* form = nullptr;  // the call form the inputs were made for
    int nlhs = 2;
    std::vector<subhost::Array> inputs;
    uint64_t interruptCheck = 0;  // the pending check from which an interrupt ends the call
    // Every value in range: neither a value mutation nor a special value
    // anywhere, so a solve must give finite outputs.
    bool tame = true;
};

struct Module;

// Decodes `size` bytes into a call of `module`, in the call form its kNrhs
// byte chooses.
Call decode(const Module& module, const uint8_t* data, size_t size);

// The outputs a successful call must equal, from g_seed as it stands, each
// as its values in order (a solver's: x, then the history of the epochs
// run), and the core's console text.
struct CoreRun {
    std::vector<std::vector<double>> outputs;
    std::string console;
};

struct Form {
    std::vector<Slot> slots;       // in this flavour's call order
    std::vector<Output> outputs;   // the outputs it documents
    // The length of the Unknowns outputs for an accepted call.
    uint64_t (*unknowns)(const std::vector<const mxArray*>& in);
    // The core on the data of an accepted call, read as the module's
    // documentation says: the documented oracle. A solver's core runs one
    // worker, so only one-worker calls are compared with it; a core that
    // takes the call's nThread (`anyWorkers`) is compared on every call.
    CoreRun (*core)(const std::vector<const mxArray*>& in);
    bool anyWorkers = false;
};

struct Module {
    std::string name;    // e.g. "m_dorvel"
    std::string solver;  // the prefix of its refusals, e.g. "dorvel"
    // Its call forms, told apart by their input counts.
    std::vector<Form> forms;
};

// The module this target was built for (FUZZ_MODULE), in this flavour.
const Module& target_module();

// How the calls made so far ended.
struct Outcomes {
    uint64_t refused = 0, interrupted = 0, solved = 0, comparedWithCore = 0;
};
const Outcomes& outcomes();

// The slot of `role` in the call form, or -1.
int slot_of(const Form& form, Role role);

// The input counts the kNrhs byte offers around a form's own: byte %
// kNrhsChoices chooses the count, byte / kNrhsChoices the form, so a module
// of one form reads the byte as it always has.
inline constexpr int kNrhsChoices = 6;
// The kNrhs byte of a call of form `form` with its documented inputs.
inline constexpr uint8_t nrhs_byte_of_form(size_t form) { return uint8_t(form * kNrhsChoices); }

// Values the count and scalar slots are tried with, and the fill values of
// arrays: NaN, infinities, -0, denormals, huge and tiny, negatives,
// fractions, 2^31, 2^53, 2^59, 2^60, 2^63, 2^64 and their neighbours.
const std::vector<double>& special_values();

// The mutation kinds of a slot, the first byte of its field; the parameter
// bytes that follow are listed with each.
enum Mutation : uint8_t {
    kValid = 0,
    kOtherClass,   // class index
    kComplex,      //
    kStorage,      // full becomes sparse and sparse full
    kShape,        // shape index
    kFillSpecial,  // special index: every element
    kOneSpecial,   // special index, element index: one element
    kScalarSpecial,  // special index: a 1x1 of it
    kRawScalar,    // eight bytes: a 1x1 of that double
    kNothingStored,  // sparse: no stored entry; full: every element 0
    kMutationCount
};

// The shapes a kShape mutation gives.
enum Shape : uint8_t {
    kEmpty0x0,
    kOneByOne,
    kEmpty0x1,
    kEmpty1x0,
    kTransposed,
    kOneRowMore,
    kOneElementShort,
    kTwoByTwo,
    kHugeEmpty,       // 2^62 x 0: no elements, dimensions far beyond memory
    kHugeRows,        // 2^50 rows (sparse: the same columns; full: no columns)
    kReversed,        // the elements in reverse order: as many stored, elsewhere
    kShapeCount
};

inline constexpr int kClassCount = 13;  // the classes other than double

// The bytes of the header, in order (see the top of this file).
enum Header : uint8_t { kNrhs, kNlhs, kWorkers, kRows, kCols, kMaxEpoch, kThreshold, kInterrupt, kSeedLow,
                        kSeedHigh, kDensity, kOptional, kHeaderBytes };

// The most epochs a call runs: from this pending check on an interrupt ends
// it, whatever maxEpoch says, so that a large maxEpoch with a threshold never
// reached still ends in a few milliseconds.
inline constexpr uint64_t kLastCheck = 10;

}  // namespace fuzz
