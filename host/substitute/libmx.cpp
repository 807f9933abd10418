// Arrays of the substitute host.
#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <new>
#include <unordered_set>

#include "host_error.h"
#include "substitute.h"

// A full double array has m * n values in pr, column by column. A sparse one has only its stored
// values there, with their row indices in ir and the column starts in jc. pi is filled only for
// complex arrays and then matches pr in length.
struct mxArray_tag {
    subhost::Class cls = subhost::Class::Double;
    bool isComplex = false;
    bool isSparse = false;
    size_t m = 0;
    size_t n = 0;
    std::vector<double> pr;
    std::vector<double> pi;
    std::vector<mwIndex> ir;
    std::vector<mwIndex> jc;
    std::vector<unsigned char> other;  // the data of a non-double array
};

namespace subhost {
namespace {

// Holds every array from adopt until mxDestroyArray, which is how end_call_scope tells whether a
// noted pointer still refers to an array.
std::unordered_set<mxArray*> g_live;
uint64_t g_bytesHandedOut = 0;
// Counts down with each creation by a module: set to 3, two succeed, the third brings it to 0 and
// fails, and later ones pass again.
uint64_t g_creationsToRefusal = 0;  // 0: none refused
std::vector<mxArray*> g_callCreated;
bool g_inCall = false;

mxArray* adopt(mxArray* a) {
    g_live.insert(a);
    if (g_inCall) g_callCreated.push_back(a);
    return a;
}

// Raised, as MATLAB raises its own, for an array too large to create.
constexpr const char* kOutOfMemory = "MATLAB:out of memory.";

// Like MATLAB's array size limit, no array larger than the machine's memory
// is attempted: an allocation that large might not fail until it is touched.
#if defined(_WIN32)
size_t most_elements() {
    static const size_t limit = [] {
        MEMORYSTATUSEX status{};
        status.dwLength = sizeof status;
        GlobalMemoryStatusEx(&status);
        return size_t(status.ullTotalPhys) / sizeof(double);
    }();
    return limit;
}
#else
size_t most_elements() {
    // Dividing the page count before multiplying keeps the product from overflowing: 1000003 pages
    // of 4096 bytes give 125000 * 4096 = 512000000 elements.
    static const size_t limit =
        size_t(sysconf(_SC_PHYS_PAGES)) / sizeof(double) * size_t(sysconf(_SC_PAGE_SIZE));
    return limit;
}
#endif

size_t element_count(size_t m, size_t n) {
    size_t count;
    // The overflow test has to come first: 2^32 x 2^32 would wrap to 0 in 64 bits and pass for an
    // empty array.
    if (__builtin_mul_overflow(m, n, &count) || count > most_elements()) throw HostError{kOutOfMemory};
    return count;
}

mxArray* new_double(size_t m, size_t n) {
    const size_t count = element_count(m, n);
    auto* a = new mxArray_tag;
    a->m = m;
    a->n = n;
    try {
        // Not zeros: a module must fill what it returns.
        a->pr.assign(count, __builtin_nan(""));
    } catch (const std::bad_alloc&) {
        // The array is not yet in g_live and no Array owns it, so it must be freed here before the
        // error leaves.
        delete a;
        throw HostError{kOutOfMemory};
    }
    return adopt(a);
}

}  // namespace

void begin_call_scope() {
    g_callCreated.clear();
    g_inCall = true;
}

size_t end_call_scope(mxArray* const* keep, size_t nKeep) {
    // Arrays the host builds between calls, such as inputs, are not noted and so are never
    // reclaimed by a later call.
    g_inCall = false;
    size_t destroyed = 0;
    for (mxArray* a : g_callCreated) {
        // A noted pointer may be stale, so it is only looked up, not followed. If the module
        // destroyed an array and a new one got the same address, the address is noted twice; the
        // first pass destroys it and the second finds it gone from g_live.
        if (std::find(keep, keep + nKeep, a) != keep + nKeep || g_live.count(a) == 0) continue;
        mxDestroyArray(a);
        ++destroyed;
    }
    g_callCreated.clear();
    return destroyed;
}

Array full(size_t m, size_t n, const std::vector<double>& values) {
    Array a(new_double(m, n));
    if (values.empty())
        std::fill(a->pr.begin(), a->pr.end(), 0.0);
    else
        a->pr = values;
    // Fits the data to the shape: full(2, 2, {1, 2, 3}) holds 1, 2, 3, 0, and surplus values are
    // dropped.
    a->pr.resize(m * n, 0.0);
    return a;
}

Array scalar(double v) { return full(1, 1, {v}); }
Array row(const std::vector<double>& values) { return full(1, values.size(), values); }
Array column(const std::vector<double>& values) { return full(values.size(), 1, values); }

// The columns are taken as given, without checks: colStart needs n + 1 entries, starting at 0 and
// ending at the number of stored values.
Array sparse_csc(size_t m, size_t n, const std::vector<size_t>& colStart,
                 const std::vector<size_t>& rowIndex, const std::vector<double>& values) {
    auto* a = new mxArray_tag;
    a->isSparse = true;
    a->m = m;
    a->n = n;
    a->jc.assign(colStart.begin(), colStart.end());
    a->ir.assign(rowIndex.begin(), rowIndex.end());
    a->pr = values;
    return Array(adopt(a));
}

// For a 2 x 2 input {1, 0, 0, 3} this builds colStart {0, 1, 2}, rowIndex {0, 1} and stored {1,
// 3}. An empty column repeats the previous start.
Array sparse(size_t m, size_t n, const std::vector<double>& dense) {
    std::vector<size_t> colStart{0}, rowIndex;
    std::vector<double> stored;
    for (size_t j = 0; j < n; ++j) {
        for (size_t i = 0; i < m; ++i) {
            const double v = dense[i + j * m];
            // Negative zero compares equal and is dropped too, while NaN is stored.
            if (v == 0.0) continue;
            rowIndex.push_back(i);
            stored.push_back(v);
        }
        colStart.push_back(stored.size());
    }
    return sparse_csc(m, n, colStart, rowIndex, stored);
}

Array of_class(Class c, size_t m, size_t n) {
    auto* a = new mxArray_tag;
    a->cls = c;
    a->m = m;
    a->n = n;
    if (c == Class::Double)
        a->pr.assign(m * n, 0.0);
    else
        a->other.assign(m * n * 8, 0);
    return Array(adopt(a));
}

Array complex_full(size_t m, size_t n) {
    Array a = full(m, n);
    a->isComplex = true;
    a->pi.assign(m * n, 0.0);
    return a;
}

// The imaginary part is sized from pr rather than m * n, so a sparse copy gets one zero for each
// stored value.
Array complex_copy(const mxArray* a) {
    Array c = copy(a);
    c->isComplex = true;
    c->pi.assign(c->pr.size(), 0.0);
    return c;
}

Array copy(const mxArray* a) { return Array(adopt(new mxArray_tag(*a))); }

std::vector<double> values(const mxArray* a) { return a->pr; }

size_t live_arrays() { return g_live.size(); }

uint64_t bytes_handed_out() { return g_bytesHandedOut; }
void refuse_creation(uint64_t nth) { g_creationsToRefusal = nth; }

}  // namespace subhost

using subhost::Class;

extern "C" {

size_t mxGetM(const mxArray* a) { return a->m; }
size_t mxGetN(const mxArray* a) { return a->n; }
size_t mxGetNumberOfElements(const mxArray* a) { return a->m * a->n; }
// Null for any other class, so a module must check mxIsDouble before reading. For an input the
// pointer leads to the host's own data, and a write through it would change the caller's array.
double* mxGetPr(const mxArray* a) {
    return a->cls == Class::Double ? const_cast<double*>(a->pr.data()) : nullptr;
}
mwIndex* mxGetIr(const mxArray* a) { return a->isSparse ? const_cast<mwIndex*>(a->ir.data()) : nullptr; }
mwIndex* mxGetJc(const mxArray* a) { return a->isSparse ? const_cast<mwIndex*>(a->jc.data()) : nullptr; }
bool mxIsDouble(const mxArray* a) { return a->cls == Class::Double; }
bool mxIsSparse(const mxArray* a) { return a->isSparse; }
bool mxIsComplex(const mxArray* a) { return a->isComplex; }

mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity flag) {
    // Testing for 0 first keeps the unsigned counter from wrapping. Arrays built by full and the
    // other host helpers do not come through here, so they neither use up the count nor add to the
    // bytes.
    if (subhost::g_creationsToRefusal != 0 && --subhost::g_creationsToRefusal == 0)
        throw subhost::HostError{subhost::kOutOfMemory};
    mxArray* a = subhost::new_double(m, n);
    subhost::g_bytesHandedOut += a->pr.size() * sizeof(double) * (flag == mxCOMPLEX ? 2 : 1);
    if (flag == mxCOMPLEX) {
        a->isComplex = true;
        a->pi.assign(m * n, 0.0);
    }
    return a;
}

mxArray* mxCreateDoubleMatrix_700(int m, int n, mxComplexity flag) {
    // Must precede the casts, which would turn -1 into 2^64 - 1.
    if (m < 0 || n < 0) throw subhost::HostError{"Negative dimension."};
    return mxCreateDoubleMatrix(static_cast<mwSize>(m), static_cast<mwSize>(n), flag);
}

void mxDestroyArray(mxArray* a) {
    if (a == nullptr) return;
    subhost::g_live.erase(a);
    delete a;
}

}  // extern "C"
