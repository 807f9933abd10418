#include "sp_trelvic.h"

#include <algorithm>

#include "coordinate_step.h"
#include "epoch_driver.h"

namespace sparse {
namespace {

// The 11-input form shrinks towards 0 and counts lambda*||x||_1 in F; the
// 9-input form has neither.
constexpr bool kWithL1 = !kFlavourMacos;

class Work {
public:
    explicit Work(const ThreadArg& arg)
        : perm(arg.permBuf), a_(arg), x_(arg.x) {
        int64_t cFirst, cLast, rFirst, rLast;
        split(arg.id, arg.N, arg.nThread, &cFirst, &cLast);
        split(arg.id, arg.M, arg.nThread, &rFirst, &rLast);
        first = static_cast<uint64_t>(cFirst);
        count = static_cast<uint64_t>(cLast - cFirst + 1);
        rowFirst_ = rFirst;
        rowLast_ = rLast;
        for (uint64_t j = first; j < first + count; ++j) {
            double s = 0.0;
            for (uint64_t k = a_.aColStart[j]; k < a_.aColStart[j + 1]; ++k) s += a_.aValues[k] * a_.aValues[k];
            a_.normBuf[j] = 1.0 / (s + kCurvatureShift);
        }
    }

    // Called before update(order[k]): the columns that follow are fetched
    // while this one is summed.
    [[gnu::always_inline]] void look_ahead(const uint64_t* order, uint64_t k) {
        if (k + 2 < count) __builtin_prefetch(a_.aColStart + order[k + 2]);
        next_ = k + 1 < count ? order[k + 1] : kNoColumn;
        if (next_ != kNoColumn) {
            const uint64_t begin = a_.aColStart[next_];
            __builtin_prefetch(a_.aRowIndex + begin);
            __builtin_prefetch(a_.aValues + begin);
        }
    }

    void update(uint64_t j) {
        double gAx = 0.0;
        double gb = 0.0;
        const uint64_t end = a_.aColStart[j + 1];
        uint64_t k = a_.aColStart[j];
        for (; k + 1 < end; k += 2) {
            prefetch_ahead(k, end);
            prefetch_ahead(k + 1, end);
            double d0, d1;
            row_dots(a_.aRowIndex[k], a_.aRowIndex[k + 1], &d0, &d1);
            add_entry(k, d0, &gAx, &gb);
            add_entry(k + 1, d1, &gAx, &gb);
        }
        if (k < end) {
            prefetch_ahead(k, end);
            add_entry(k, row_dot(a_.aRowIndex[k]), &gAx, &gb);
        }
        const double g = gAx - gb;
        double t = load_relaxed(x_, j) - g * a_.normBuf[j];
        if (kWithL1 && a_.lambda > 0) t = shrink(t, a_.normBuf[j] * a_.lambda);
        if (a_.upperBound != nullptr && a_.upperBound[j] < t) t = a_.upperBound[j];
        if (a_.lowerBound != nullptr && a_.lowerBound[j] > t) t = a_.lowerBound[j];
        store_relaxed(x_, j, t);
    }

    double share() const {
        double partial = 0.0;
        for (int64_t r = rowFirst_; r <= rowLast_; ++r) {
            const double e = row_dot(static_cast<uint64_t>(r)) - a_.b[r];
            partial = e * e + partial;
        }
        partial = 0.5 * partial;
        if (kWithL1) partial = partial + abs_sum(x_, first, count) * a_.lambda;
        return partial;
    }

    uint64_t* perm;
    uint64_t first;
    uint64_t count;

private:
    // The rows of a column are scattered over At and their elements over x,
    // so each is fetched in three stages, each finding its addresses in
    // cache thanks to the one before: the row's start and b kStartAhead
    // entries on, its indices and values kRowAhead on, then its elements of
    // x kXAhead on. Entries past the column's end are the next column's.
    // Forced inline: out of line, GCC takes a function of prefetches alone
    // for one without effect and drops its calls.
    static constexpr uint64_t kStartAhead = 12;
    static constexpr uint64_t kRowAhead = 6;
    static constexpr uint64_t kXAhead = 2;
    static constexpr uint64_t kNoColumn = ~uint64_t(0);
    static constexpr uint64_t kNoRow = ~uint64_t(0);

    // The row of stored entry k of the column that ends at `end`, or, past
    // it, of the next column; kNoRow past both.
    [[gnu::always_inline]] uint64_t row_ahead(uint64_t k, uint64_t end) const {
        if (k < end) return a_.aRowIndex[k];
        if (next_ == kNoColumn) return kNoRow;
        k = a_.aColStart[next_] + (k - end);
        return k < a_.aColStart[next_ + 1] ? a_.aRowIndex[k] : kNoRow;
    }

    [[gnu::always_inline]] void prefetch_ahead(uint64_t k, uint64_t end) const {
        const uint64_t startRow = row_ahead(k + kStartAhead, end);
        if (startRow != kNoRow) {
            __builtin_prefetch(a_.atColStart + startRow);
            __builtin_prefetch(a_.b + startRow);
        }
        const uint64_t row = row_ahead(k + kRowAhead, end);
        if (row != kNoRow) {
            const uint64_t first = a_.atColStart[row];
            const uint64_t rowEnd = a_.atColStart[row + 1];
            const uint64_t last = rowEnd > first ? rowEnd - 1 : first;
            __builtin_prefetch(a_.atRowIndex + first);
            __builtin_prefetch(a_.atValues + first);
            __builtin_prefetch(a_.atRowIndex + last);
            __builtin_prefetch(a_.atValues + last);
        }
        const uint64_t xRow = row_ahead(k + kXAhead, end);
        if (xRow != kNoRow)
            for (uint64_t t = a_.atColStart[xRow]; t < a_.atColStart[xRow + 1]; ++t)
                __builtin_prefetch(x_ + a_.atRowIndex[t]);
    }

    // (Ax)_r, from row r of A held as column r of At. The bound and the
    // arrays are held in locals: around the atomic loads of x the compiler
    // would otherwise read them from memory again at every step.
    double row_dot(uint64_t r) const {
        const uint64_t* index = a_.atRowIndex;
        const double* values = a_.atValues;
        const uint64_t end = a_.atColStart[r + 1];
        double s = 0.0;
        for (uint64_t t = a_.atColStart[r]; t < end; ++t) s += load_relaxed(x_, index[t]) * values[t];
        return s;
    }

    // Two rows at a time: each row's sum is a chain of dependent additions, so
    // two independent chains keep the core busier than one. Each still runs
    // in storage order, the same to the bit.
    void row_dots(uint64_t r0, uint64_t r1, double* d0, double* d1) const {
        const uint64_t* index = a_.atRowIndex;
        const double* values = a_.atValues;
        uint64_t t0 = a_.atColStart[r0];
        const uint64_t end0 = a_.atColStart[r0 + 1];
        uint64_t t1 = a_.atColStart[r1];
        const uint64_t end1 = a_.atColStart[r1 + 1];
        double s0 = 0.0, s1 = 0.0;
        for (; t0 < end0 && t1 < end1; ++t0, ++t1) {
            s0 += load_relaxed(x_, index[t0]) * values[t0];
            s1 += load_relaxed(x_, index[t1]) * values[t1];
        }
        for (; t0 < end0; ++t0) s0 += load_relaxed(x_, index[t0]) * values[t0];
        for (; t1 < end1; ++t1) s1 += load_relaxed(x_, index[t1]) * values[t1];
        *d0 = s0;
        *d1 = s1;
    }

    // Stored entry k of the column, whose row r has (Ax)_r = d: gb gets a*b_r
    // and gAx gets d*a, each sum in storage order.
    void add_entry(uint64_t k, double d, double* gAx, double* gb) const {
        const double a = a_.aValues[k];
        *gb = *gb + a * a_.b[a_.aRowIndex[k]];
        *gAx = *gAx + d * a;
    }

    const ThreadArg a_;
    double* const x_;
    int64_t rowFirst_;
    int64_t rowLast_;
    uint64_t next_ = kNoColumn;  // the column after the one being updated
};

struct Solver {
    using Arg = ThreadArg;
    static constexpr DriverWords kWords{
        "\nin sp_trelvic() ... \n", "\nnThread(%i) should be no greater than p(%i)\n",
        "compute object......", "done: obj = %f\n", "\nachieved the minimum object value\n"};
    static constexpr bool kPermBufFirst = false;
    static void* worker(void* arg) { return sp_trelvic_ThreadFunc(arg); }

    double value(double sumOfPartials) const { return sumOfPartials; }

    ThreadArg proto;
    uint64_t dim;
};

}  // namespace

bool has_l1_term() { return kWithL1; }

}  // namespace sparse

int32_t sp_trelvic(uint64_t nThread, uint64_t M, uint64_t N, const double* aValues,
                   const uint64_t* aRowIndex, const uint64_t* aColStart, double reserved,
                   double lambda, double minObj, const double* atValues, const uint64_t* atRowIndex,
                   const uint64_t* atColStart, const double* b, const double* lowerBound,
                   const double* upperBound, uint64_t maxEpoch, double* x, HistoryOut history) {
    sparse::Solver solver;
    solver.dim = N;
    solver.proto = sparse::ThreadArg{0,          0,          aRowIndex,  aColStart, aValues,
                                     atRowIndex, atColStart, atValues,   x,         b,
                                     lambda,     reserved,   lowerBound, upperBound, nullptr,
                                     N,          M,          0.0,        nullptr};
    return static_cast<int32_t>(run_epochs(solver, nThread, minObj, maxEpoch, history));
}

void* sp_trelvic_ThreadFunc(void* arg) {
    return run_worker<sparse::Work>(static_cast<sparse::ThreadArg*>(arg));
}
