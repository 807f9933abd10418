#include "trelvic.h"

#include <algorithm>

#include "coordinate_step.h"
#include "epoch_driver.h"

namespace dense {
namespace {

class Work {
public:
    explicit Work(const ThreadArg& arg) : perm(arg.permBuf), a_(arg), x_(arg.x) {
        int64_t f, l;
        split(arg.id, arg.p, arg.nThread, &f, &l);
        first = static_cast<uint64_t>(f);
        count = static_cast<uint64_t>(l - f + 1);
        // Reciprocals once per solve, so that the sweeps only multiply.
        for (uint64_t j = first; j < first + count; ++j)
            a_.normBuf[j] = 1.0 / (a_.Q[j * (a_.p + 1)] + kCurvatureShift);
    }

    // Called before update(order[k]): the update may start on the next one.
    void look_ahead(const uint64_t* order, uint64_t k) { next_ = k + 1 < count ? order[k + 1] : kNoCoordinate; }

    void update(uint64_t j) {
        const double s = column_dot_starting_next(j);
        double t = load_relaxed(x_, j) - (s - a_.c[j]) * a_.normBuf[j];
        if (a_.lambda > 0) t = shrink(t, a_.normBuf[j] * a_.lambda);
        if (a_.upperBound != nullptr && t > a_.upperBound[j]) t = a_.upperBound[j];
        if (a_.lowerBound != nullptr && t < a_.lowerBound[j]) t = a_.lowerBound[j];
        store_relaxed(x_, j, t);
    }

    double share() const {
        double partial = 0.0;
        const uint64_t end = first + count;
        uint64_t i = first;
        for (; i + kShareColumns <= end; i += kShareColumns) {
            double s[kShareColumns];
            column_dots(i, s);
            for (uint64_t c = 0; c < kShareColumns; ++c) partial = add_term(partial, s[c], i + c);
        }
        for (; i < end; ++i) partial = add_term(partial, column_dot(i), i);
        if (a_.lambda > 0) partial = partial + abs_sum(x_, first, count) * a_.lambda;
        return partial;
    }

    uint64_t* perm;
    uint64_t first;
    uint64_t count;

private:
    // (Q'x)_j: column j is contiguous, so this walks memory in order.
    double column_dot(uint64_t j) const { return sum_from(a_.Q + j * a_.p, 0, a_.p, 0.0); }

    // A single dot product is one chain of dependent additions, bound by their
    // latency. The update of j changes x_j alone, so the sum of the next
    // coordinate over i < j reads the same values now as after the update: it
    // runs here as a second chain beside this one and is carried over. Each
    // sum still runs from 0.0 in increasing i, the same to the bit.
    double column_dot_starting_next(uint64_t j) {
        const uint64_t p = a_.p;
        const double* column = a_.Q + j * p;
        uint64_t i = 0;
        double s = 0.0;
        if (carriedFor_ == j) {
            i = carriedUpTo_;
            s = carriedSum_;
        }
        carriedFor_ = next_;
        if (next_ == kNoCoordinate) return sum_from(column, i, p, s);
        const double* nextColumn = a_.Q + next_ * p;
        const uint64_t both = std::min(p - i, j);
        double n = 0.0;
        for (uint64_t t = 0; t < both; ++t, ++i) {
            s += column[i] * load_relaxed(x_, i);
            n += nextColumn[t] * load_relaxed(x_, t);
        }
        carriedSum_ = sum_from(nextColumn, both, j, n);
        carriedUpTo_ = j;
        return sum_from(column, i, p, s);
    }

    // s + column[from]*x_from + ... + column[to-1]*x_(to-1), in that order.
    // Other workers may be writing x meanwhile, hence one relaxed load per
    // element.
    double sum_from(const double* column, uint64_t from, uint64_t to, double s) const {
        for (uint64_t i = from; i < to; ++i) s += column[i] * load_relaxed(x_, i);
        return s;
    }

    // The same chains bound the share. It may take several columns at once:
    // nobody writes x then, so reading each element once for all of them
    // changes nothing, and each column keeps its own sum in increasing i, the
    // same to the bit.
    static constexpr uint64_t kShareColumns = 4;
    void column_dots(uint64_t j, double s[kShareColumns]) const {
        const double* column = a_.Q + j * a_.p;
        const uint64_t p = a_.p;
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        for (uint64_t i = 0; i < p; ++i) {
            const double xi = load_relaxed(x_, i);
            s0 += column[i] * xi;
            s1 += column[i + p] * xi;
            s2 += column[i + 2 * p] * xi;
            s3 += column[i + 3 * p] * xi;
        }
        s[0] = s0;
        s[1] = s1;
        s[2] = s2;
        s[3] = s3;
    }

    // The term of coordinate i: 0.5*x_i*(Q'x)_i - c_i*x_i, added in increasing i.
    double add_term(double partial, double s, uint64_t i) const {
        const double xi = load_relaxed(x_, i);
        return partial + ((s * xi) * 0.5 - xi * a_.c[i]);
    }

    static constexpr uint64_t kNoCoordinate = ~uint64_t(0);

    const ThreadArg a_;
    double* const x_;
    uint64_t next_ = kNoCoordinate;
    uint64_t carriedFor_ = kNoCoordinate;  // the coordinate whose sum was started
    uint64_t carriedUpTo_ = 0;             // over i < carriedUpTo_
    double carriedSum_ = 0.0;
};

struct Solver {
    using Arg = ThreadArg;
    static constexpr DriverWords kWords{
        "\nin trelvic() ... \n", "\nnThread(%i) should be no greater than p(%i)\n", "compute object......",
        "done: obj = %f\n", "\nachieved the minimum object value\n"};
    static constexpr bool kPermBufFirst = false;
    static void* worker(void* arg) { return trelvic_ThreadFunc(arg); }

    double value(double sumOfPartials) const { return sumOfPartials + objConst; }

    ThreadArg proto;
    uint64_t dim;
    double objConst;
};

}  // namespace
}  // namespace dense

int32_t trelvic(uint64_t nThread, uint64_t p, const double* Q, const double* c, const double* lowerBound,
                const double* upperBound, double objConst, double lambda, double minObj, uint64_t maxEpoch,
                double* x, HistoryOut history) {
    dense::Solver solver;
    solver.dim = p;
    solver.objConst = objConst;
    solver.proto = dense::ThreadArg{0,          0,          Q,       x, c,   lambda,
                                    lowerBound, upperBound, nullptr, p, 0.0, nullptr};
    return static_cast<int32_t>(run_epochs(solver, nThread, minObj, maxEpoch, history));
}

void* trelvic_ThreadFunc(void* arg) { return run_worker<dense::Work>(static_cast<dense::ThreadArg*>(arg)); }
