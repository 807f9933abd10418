/*
 * Turns a byte string into one module call in three stages that share a single read position.
 * decode first reads a fixed header that picks the call form, the problem's dimensions and a seed,
 * then builds a valid array for each slot from that seed, and only then lets the remaining bytes
 * mutate the slots in order. The input list is cut or padded last, to the count the header asked
 * for. Values drawn for one slot advance the generator for the next, and the Sparse slot leaves
 * its values in Problem for the Transpose slot, so slot order matters.
 */
#include "fuzz_call.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace fuzz {
namespace {

using subhost::Array;
using subhost::Class;

class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    // Past the end it yields 0 and at_ stays at size_, so a reader needs no length check and an
    // exhausted input selects the first choice everywhere.
    uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
    double raw_double() {
        uint64_t bits = 0;
        // The first byte is the lowest, whatever the host's byte order: six bytes of 0, then 0xF0
        // and 0x3F, give 1.0.
        for (int i = 0; i < 8; ++i) bits |= uint64_t(next()) << (8 * i);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// The values of a valid call, from a seed of the input: the bytes choose the
// problem's dimensions and form, not its every value.
class Values {
public:
    explicit Values(uint64_t seed) : state_(seed) {}
    // The top 53 bits scaled by 2^-53 give a fraction from 0 to just below 1, each exact in a
    // double. The sum with lo may still round up to hi, which folds guards against.
    double uniform(double lo, double hi) { return lo + (hi - lo) * double(next() >> 11) * 0x1p-53; }
    bool chance(double p) { return uniform(0.0, 1.0) < p; }

private:
    uint64_t next() {  // splitmix64
        uint64_t z = (state_ += 0x9e3779b97f4a7c15u);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
        return z ^ (z >> 31);
    }
    uint64_t state_;
};

// Any byte is a legal index because it wraps: with eight entries, byte 10 picks entry 2. Entry 0
// is the choice of a missing byte, so a table's first entry is its default, and reordering a table
// changes what saved inputs decode to.
template <class T, size_t n>
const T& pick(const T (&table)[n], uint8_t byte) {
    return table[byte % n];
}

constexpr uint64_t kDims[] = {3, 1, 2, 4, 5, 7, 8, 0};
// Mostly few epochs (the barrier cycles are most of a call's time); 9 takes
// the history past its first growth.
constexpr uint64_t kEpochs[] = {1, 2, 3, 0, 1, 2, 4, 9};
constexpr double kThresholds[] = {-1e300, 1e300, 0.0, 1.0, -INFINITY, INFINITY, NAN, 0.5};
constexpr double kDensities[] = {0.5, 0.2, 0.9, 0.0};
constexpr Class kOtherClasses[kClassCount] = {Class::Single, Class::Char,   Class::Logical, Class::Int8,  Class::UInt8,
                                              Class::Int16,  Class::UInt16, Class::Int32,   Class::UInt32, Class::Int64,
                                              Class::UInt64, Class::Cell,   Class::Struct};
// Only sparse arrays get this many rows, since their storage grows with columns and entries; a
// full column of doubles would need 2^53 bytes.
constexpr size_t kHugeRowCount = size_t{1} << 50;
// With 0 columns there are no elements, yet 2^62 rows times 8 bytes is 2^65, which wraps to 0 in
// 64 bits.
constexpr size_t kHugeEmptyRows = size_t{1} << 62;

// Bits of the kOptional byte: the form of x0, then which bounds are given.
enum : uint8_t { kStartFormMask = 3, kLowerGiven = 4, kUpperGiven = 8 };
// The order gives the values 0 to 3 that the two low bits of the optional byte select. An optional
// byte of 6 means a column start, a lower bound and no upper bound.
enum StartForm : uint8_t { kStartEmpty, kStartScalar, kStartColumn, kStartRow };

struct Problem {
    uint64_t rows, cols, workers, maxEpoch;
    double threshold, density;
    uint8_t optional;
    std::vector<double> sparse;  // the Sparse slot's values, dense column-major
};

uint64_t length(const Problem& p, Dim d) { return d == Dim::Rows ? p.rows : p.cols; }

std::vector<double> uniform_values(Values& v, uint64_t n, double lo, double hi) {
    std::vector<double> out(n);
    for (double& e : out) e = v.uniform(lo, hi);
    return out;
}

// A chosen entry has a magnitude of at least 0.25, so it is never an accidental 0; density 0
// leaves the whole matrix 0, as chance(0) is never true.
std::vector<double> sparse_values(Values& v, uint64_t rows, uint64_t cols, double density) {
    std::vector<double> a(rows * cols, 0.0);
    for (double& e : a)
        if (v.chance(density)) e = v.uniform(0.25, 2.0) * (v.chance(0.5) ? 1 : -1);
    return a;
}

// Symmetric and strictly diagonally dominant: coordinate descent converges
// on it with any number of workers.
std::vector<double> square_values(Values& v, uint64_t n, double density) {
    std::vector<double> q(n * n, 0.0);
    for (uint64_t j = 0; j < n; ++j)
        for (uint64_t i = 0; i < j; ++i)
            if (v.chance(density)) q[i + j * n] = q[j + i * n] = v.uniform(-1.0, 1.0);
    for (uint64_t j = 0; j < n; ++j) {
        double off = 0.0;
        // The diagonal is still 0 here, so the sum covers the other entries alone. Off-diagonal
        // entries -0.5 and 0.25 give 0.75, and the diagonal then lies between 0.85 and 1.75.
        for (uint64_t i = 0; i < n; ++i) off += std::fabs(q[i + j * n]);
        q[j + j * n] = off + v.uniform(0.1, 1.0);
    }
    return q;
}

// A bound that is not given draws nothing, so switching it on or off also changes the random
// values of the slots after it.
Array optional_column(bool given, Values& v, uint64_t n, double lo, double hi) {
    return given ? subhost::column(uniform_values(v, n, lo, hi)) : subhost::full(0, 0);
}

Array start(const Problem& p, Values& v, uint64_t n) {
    switch (p.optional & kStartFormMask) {
        case kStartScalar: return subhost::scalar(v.uniform(-1.0, 1.0));
        case kStartColumn: return subhost::column(uniform_values(v, n, -1.0, 1.0));
        case kStartRow: return subhost::row(uniform_values(v, n, -1.0, 1.0));
        default: return subhost::full(0, 0);
    }
}

// n rows dealt to K folds, K from 1 to n, at random: some folds may be empty.
Array folds(Values& v, uint64_t n) {
    // For n = 5 a draw of 3.7 makes 3 folds. With n = 0 the range shrinks to 1 and the column
    // comes out empty.
    const double count = std::floor(v.uniform(1.0, double(n) + 1.0));
    std::vector<double> fold(n);
    // The min keeps a draw that rounds up to count from becoming fold count + 1.
    for (double& f : fold) f = std::min(count, 1.0 + std::floor(v.uniform(0.0, count)));
    return subhost::column(fold);
}

Array valid(const Slot& slot, Problem& p, Values& v) {
    const uint64_t n = length(p, slot.length);
    switch (slot.role) {
        case Role::Workers: return subhost::scalar(double(p.workers));
        case Role::Sparse:
            // Kept for the Transpose case, which reads rows x cols values from it; a form must
            // therefore list its Sparse slot before its Transpose slot.
            p.sparse = sparse_values(v, p.rows, p.cols, p.density);
            return subhost::sparse(p.rows, p.cols, p.sparse);
        case Role::Transpose: return subhost::sparse(p.cols, p.rows, transposed(p.sparse, p.rows, p.cols));
        case Role::Square: return subhost::full(p.rows, p.rows, square_values(v, p.rows, p.density));
        case Role::Vector: return subhost::column(uniform_values(v, n, -3.0, 3.0));
        case Role::Scalar: return subhost::scalar(v.uniform(0.125, 1.5));
        case Role::Start: return start(p, v, n);
        case Role::Lower: return optional_column(p.optional & kLowerGiven, v, n, -2.0, 0.0);
        case Role::Upper: return optional_column(p.optional & kUpperGiven, v, n, 0.0, 2.0);
        case Role::Epochs: return subhost::scalar(double(p.maxEpoch));
        case Role::Threshold: return subhost::scalar(p.threshold);
        case Role::Switch: return subhost::scalar(v.chance(0.5) ? 1.0 : 0.0);
        case Role::Folds: return folds(v, n);
    }
    return subhost::full(0, 0);
}

// A sparse array's stored entries as they are.
struct Stored {
    size_t m, n;
    std::vector<size_t> colStart, rowIndex;
    std::vector<double> values;
};

Stored stored(const mxArray* a) {
    const size_t n = mxGetN(a);
    Stored s{mxGetM(a), n, std::vector<size_t>(mxGetJc(a), mxGetJc(a) + n + 1), {}, {}};
    // The last column start is the number of entries in use, which can be less than the space
    // allocated for them.
    s.rowIndex.assign(mxGetIr(a), mxGetIr(a) + s.colStart[n]);
    s.values.assign(mxGetPr(a), mxGetPr(a) + s.colStart[n]);
    return s;
}

Array from(const Stored& s) { return subhost::sparse_csc(s.m, s.n, s.colStart, s.rowIndex, s.values); }

// Column-major values of a double array, full or sparse.
std::vector<double> dense(const mxArray* a) {
    if (!mxIsSparse(a)) return subhost::values(a);
    const Stored s = stored(a);
    std::vector<double> d(s.m * s.n, 0.0);
    // Entries colStart[j] up to colStart[j + 1] belong to column j. With 3 rows, starts {0, 2, 3}
    // and rows {0, 2, 1}, the values land at 0, 2 and 4.
    for (size_t j = 0; j < s.n; ++j)
        for (size_t k = s.colStart[j]; k < s.colStart[j + 1]; ++k) d[s.rowIndex[k] + j * s.m] = s.values[k];
    return d;
}

// The same storage as `a`, m x n, from column-major values.
Array like(const mxArray* a, size_t m, size_t n, const std::vector<double>& values) {
    return mxIsSparse(a) ? subhost::sparse(m, n, values) : subhost::full(m, n, values);
}

Array reshaped(const mxArray* a, uint8_t shape) {
    const size_t m = mxGetM(a), n = mxGetN(a);
    const std::vector<double> values = dense(a);
    switch (shape % kShapeCount) {
        case kEmpty0x0: return subhost::full(0, 0);
        case kOneByOne: return subhost::scalar(values.empty() ? 1.0 : values[0]);
        case kEmpty0x1: return subhost::full(0, 1);
        case kEmpty1x0: return subhost::full(1, 0);
        case kTransposed: return like(a, n, m, transposed(values, m, n));
        case kOneRowMore: return like(a, m + 1, n, std::vector<double>((m + 1) * n, 1.0));
        case kOneElementShort:
            return values.empty() ? subhost::full(0, 0)
                                  : subhost::row(std::vector<double>(values.begin(), values.end() - 1));
        case kTwoByTwo: return subhost::full(2, 2, {3, 1, 4, 1});
        case kHugeEmpty: return subhost::full(kHugeEmptyRows, 0);
        case kHugeRows: {
            // A full array is replaced by a sparse one of a single column with no entries, because
            // a full one of this height could not be allocated.
            if (!mxIsSparse(a)) return subhost::sparse_csc(kHugeRowCount, 1, {0, 0}, {}, {});
            Stored s = stored(a);
            // Raising only the row count keeps each stored row index in range and the storage as
            // small as before.
            s.m = kHugeRowCount;
            return from(s);
        }
        default: return like(a, m, n, std::vector<double>(values.rbegin(), values.rend()));  // kReversed
    }
}

// A sparse array keeps its pattern: only stored entries become v, and the rest stay 0.
Array filled(const mxArray* a, double v) {
    if (mxIsSparse(a)) {
        Stored s = stored(a);
        s.values.assign(s.values.size(), v);
        return from(s);
    }
    return subhost::full(mxGetM(a), mxGetN(a), std::vector<double>(mxGetNumberOfElements(a), v));
}

Array one_set(const mxArray* a, double v, uint8_t index) {
    if (mxIsSparse(a)) {
        Stored s = stored(a);
        // The check also keeps the modulo from dividing by zero when nothing is stored. With 9
        // entries, index 11 sets entry 2.
        if (!s.values.empty()) s.values[index % s.values.size()] = v;
        return from(s);
    }
    std::vector<double> values = subhost::values(a);
    if (!values.empty()) values[index % values.size()] = v;
    return subhost::full(mxGetM(a), mxGetN(a), values);
}

Array nothing_stored(const mxArray* a) {
    if (!mxIsSparse(a)) return filled(a, 0.0);
    return subhost::sparse_csc(mxGetM(a), mxGetN(a), std::vector<size_t>(mxGetN(a) + 1, 0), {}, {});
}

// The slot's array after the mutation its field names.
Array mutated(Array a, Bytes& bytes, bool* tame) {
    // Each kind consumes its own number of parameter bytes, so changing one slot's kind can shift
    // the bytes that later slots read.
    const uint8_t kind = bytes.next() % kMutationCount;
    switch (kind) {
        case kOtherClass: {
            const Class c = pick(kOtherClasses, bytes.next());
            return subhost::of_class(c, mxGetM(a.get()), mxGetN(a.get()));
        }
        case kComplex: return subhost::complex_copy(a.get());
        case kStorage: {
            const mxArray* v = a.get();
            return mxIsSparse(v) ? subhost::full(mxGetM(v), mxGetN(v), dense(v))
                                 : subhost::sparse(mxGetM(v), mxGetN(v), subhost::values(v));
        }
        case kShape: return reshaped(a.get(), bytes.next());
        case kNothingStored: return nothing_stored(a.get());
        case kValid: return a;
        default: break;
    }
    *tame = false;
    // Read before the value kinds are told apart, so kRawScalar consumes this index byte too,
    // ahead of its eight.
    const double special = special_values()[bytes.next() % special_values().size()];
    switch (kind) {
        case kFillSpecial: return filled(a.get(), special);
        case kOneSpecial: return one_set(a.get(), special, bytes.next());
        case kScalarSpecial: return subhost::scalar(special);
        default: return subhost::scalar(bytes.raw_double());  // kRawScalar
    }
}

int input_count(int formCount, uint8_t byte) {
    // For a form of 5 inputs, byte 3 gives 3 inputs and byte 5 gives none.
    const int deltas[kNrhsChoices] = {0, -1, 1, -2, 2, -formCount};
    return formCount + pick(deltas, byte);
}

const Form& form_of(const Module& module, uint8_t nrhsByte) {
    // Byte 8 with two forms chooses form 1, and its remainder 2 asks for one input more than
    // documented. The module needs at least one form.
    return module.forms[nrhsByte / kNrhsChoices % module.forms.size()];
}

// The documented count, none, one, one more than documented (refused), two.
int output_count(int formCount, uint8_t byte) {
    const int counts[] = {formCount, 0, 1, formCount + 1, 2};
    return pick(counts, byte);
}

}  // namespace

const std::vector<double>& special_values() {
    // 2^53 + 2 is the next double after 2^53, as 2^53 + 1 has no double of its own. Inputs choose
    // by position, so inserting a value changes what existing inputs mean.
    static const std::vector<double> values = {
        NAN,     INFINITY, -INFINITY, -0.0,    0.0,    1.0,     -1.0,      0.5,     1.5,    2.0,
        3.0,     7.0,      1e-300,    1e300,   -1e300, 1e18,    0x1p31 - 1, 0x1p31, 0x1p53, 0x1p53 + 2,
        0x1p59,  0x1p60,   0x1p61,    0x1p63,  0x1p64, -0x1p63, 0.999999,  std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::min(),    std::numeric_limits<double>::max(),
    };
    return values;
}

int slot_of(const Form& form, Role role) {
    for (size_t i = 0; i < form.slots.size(); ++i)
        if (form.slots[i].role == role) return int(i);
    return -1;
}

Call decode(const Module& module, const uint8_t* data, size_t size) {
    Bytes bytes(data, size);
    uint8_t header[kHeaderBytes];
    for (uint8_t& b : header) b = bytes.next();

    Problem p;
    p.rows = pick(kDims, header[kRows]);
    p.cols = pick(kDims, header[kCols]);
    p.workers = 1 + header[kWorkers] % 4;
    p.maxEpoch = pick(kEpochs, header[kMaxEpoch]);
    p.threshold = pick(kThresholds, header[kThreshold]);
    p.density = pick(kDensities, header[kDensity]);
    p.optional = header[kOptional];
    Values values(uint64_t(header[kSeedLow]) | uint64_t(header[kSeedHigh]) << 8);

    Call call;
    // The call points into the module's table, so the module must outlive it.
    call.form = &form_of(module, header[kNrhs]);
    call.nlhs = output_count(int(call.form->outputs.size()), header[kNlhs]);
    // Byte 0 waits until the last check; bytes 1 to 10 give checks 1 to 10, and 11 starts again at
    // 1.
    call.interruptCheck = header[kInterrupt] == 0 ? kLastCheck : 1 + (header[kInterrupt] - 1) % kLastCheck;
    // All slots are built before any is mutated, so a mutated Sparse slot still meets the
    // transpose of its valid values, and mutations never disturb the random draws.
    for (const Slot& slot : call.form->slots) call.inputs.push_back(valid(slot, p, values));
    for (Array& a : call.inputs) a = mutated(std::move(a), bytes, &call.tame);

    // Applied after the mutations, so a dropped slot has still consumed its bytes and may have
    // cleared tame. Added inputs are plain unmutated ones.
    const int nrhs = input_count(int(call.form->slots.size()), header[kNrhs]);
    while (int(call.inputs.size()) > nrhs) call.inputs.pop_back();
    while (int(call.inputs.size()) < nrhs) call.inputs.push_back(subhost::scalar(1.0));
    return call;
}

}  // namespace fuzz
