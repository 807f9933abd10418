#include "dorvel.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "epoch_driver.h"

namespace kaczmarz {

static_assert(sizeof(ThreadArg) == 13 * sizeof(uint64_t), "thirteen 64-bit fields, nothing between them");

namespace {

// The bounds a bounded worker clamps to. An unbounded one holds an empty
// record in their place, so that its loop and its frame stay the plain ones.
struct Box {
    const double* lower;
    const double* upper;
};
struct NoBox {};

inline NoBox box_of(const ThreadArg&) { return NoBox{}; }
inline Box box_of(const BoundedArg& arg) { return Box{arg.lowerBound, arg.upperBound}; }

// kLower and kUpper select the bounds clamped to at compile time, so that the
// unbounded worker (both false) is the plain Kaczmarz loop, with no test per
// element.
template <bool kLower, bool kUpper>
class Work {
public:
    using Arg = std::conditional_t<kLower || kUpper, BoundedArg, ThreadArg>;

    explicit Work(const Arg& arg) : perm(arg.permBuf), a_(arg), x_(arg.x), box_(box_of(arg)) {
        int64_t lo, hi;
        split(arg.id, arg.M, arg.nThread, &lo, &hi);
        first = static_cast<uint64_t>(lo);
        count = static_cast<uint64_t>(hi - lo + 1);
        for (uint64_t i = first; i < first + count; ++i) a_.normBuf[i] = squared_norm(i);
    }

    // Projects x towards the hyperplane of equation i, relaxed by stepsize.
    // Other workers may store into the same elements meanwhile, so every
    // element is read again right before its own store. A bounded worker
    // clamps each element it stores, as projection methods with a box do
    // after every row: clamping only after a whole epoch lets the iterate
    // leave the box for the rest of it and converges to a worse point.
    void update(uint64_t i) {
        if (begin(i) >= end(i)) return;
        const double coef = ((dot(i) - a_.b[i]) * a_.stepsize) / (a_.normBuf[i] + kCurvatureShift);
        for (uint64_t k = begin(i); k < end(i); ++k) {
            const uint64_t j = a_.rowIndex[k];
            store_relaxed(x_, j, clamped(j, load_relaxed(x_, j) - a_.values[k] * coef));
        }
    }

    // The equations come in random order, so the hardware finds nothing to
    // prefetch. Three stages, each finding its addresses in cache thanks to
    // the one before: the start of the equation 2*kAhead on, then its
    // coefficients, indices, b and norm kAhead on, then the elements of x it
    // touches kAhead/2 on. Forced inline: out of line, GCC takes a function
    // of prefetches alone for one without effect and drops its calls.
    static constexpr uint64_t kAhead = 8;
    [[gnu::always_inline]] void look_ahead(const uint64_t* order, uint64_t k) const {
        if (k + 2 * kAhead < count) __builtin_prefetch(a_.colStart + order[k + 2 * kAhead]);
        if (k + kAhead < count) {
            const uint64_t i = order[k + kAhead];
            const uint64_t last = end(i) > begin(i) ? end(i) - 1 : begin(i);
            __builtin_prefetch(a_.values + begin(i));
            __builtin_prefetch(a_.rowIndex + begin(i));
            __builtin_prefetch(a_.values + last);
            __builtin_prefetch(a_.rowIndex + last);
            __builtin_prefetch(a_.b + i);
            __builtin_prefetch(a_.normBuf + i);
        }
        if (k + kAhead / 2 < count) {
            const uint64_t i = order[k + kAhead / 2];
            for (uint64_t t = begin(i); t < end(i); ++t) {
                const uint64_t j = a_.rowIndex[t];
                __builtin_prefetch(x_ + j);
                if constexpr (kLower) __builtin_prefetch(box_.lower + j);
                if constexpr (kUpper) __builtin_prefetch(box_.upper + j);
            }
        }
    }

    // This worker's part of ||Ax - b||^2; an equation without coefficients
    // has dot 0 and so adds b[e]^2. Each dot is a chain of dependent
    // additions: two equations at a time keep the core busier, each still
    // summed in storage order and added to the share in order of e.
    double share() const {
        double partial = 0.0;
        const uint64_t last = first + count;
        uint64_t e = first;
        for (; e + 1 < last; e += 2) {
            double d0, d1;
            dots(e, &d0, &d1);
            const double r0 = d0 - a_.b[e];
            partial = partial + r0 * r0;
            const double r1 = d1 - a_.b[e + 1];
            partial = partial + r1 * r1;
        }
        if (e < last) {
            const double r = dot(e) - a_.b[e];
            partial = partial + r * r;
        }
        return partial;
    }

    uint64_t* perm;
    uint64_t first;
    uint64_t count;

private:
    // Upper bound first, then lower, so the lower one wins where they cross,
    // as in the coordinate-descent modules. A NaN passes both tests and stays.
    double clamped(uint64_t j, double v) const {
        if constexpr (kUpper) {
            if (box_.upper[j] < v) v = box_.upper[j];
        }
        if constexpr (kLower) {
            if (box_.lower[j] > v) v = box_.lower[j];
        }
        return v;
    }

    uint64_t begin(uint64_t i) const { return a_.colStart[i]; }
    uint64_t end(uint64_t i) const { return a_.colStart[i + 1]; }

    double squared_norm(uint64_t i) const {
        double s = 0.0;
        for (uint64_t k = begin(i); k < end(i); ++k) s = s + a_.values[k] * a_.values[k];
        return s;
    }

    // The dots of equations i and i + 1, side by side.
    void dots(uint64_t i, double* d0, double* d1) const {
        uint64_t k0 = begin(i), k1 = begin(i + 1);
        const uint64_t end0 = end(i), end1 = end(i + 1);
        double s0 = 0.0, s1 = 0.0;
        for (; k0 < end0 && k1 < end1; ++k0, ++k1) {
            s0 = s0 + a_.values[k0] * load_relaxed(x_, a_.rowIndex[k0]);
            s1 = s1 + a_.values[k1] * load_relaxed(x_, a_.rowIndex[k1]);
        }
        for (; k0 < end0; ++k0) s0 = s0 + a_.values[k0] * load_relaxed(x_, a_.rowIndex[k0]);
        for (; k1 < end1; ++k1) s1 = s1 + a_.values[k1] * load_relaxed(x_, a_.rowIndex[k1]);
        *d0 = s0;
        *d1 = s1;
    }

    double dot(uint64_t i) const {
        double s = 0.0;
        for (uint64_t k = begin(i); k < end(i); ++k) s = s + a_.values[k] * load_relaxed(x_, a_.rowIndex[k]);
        return s;
    }

    const ThreadArg a_;
    double* const x_;
    [[no_unique_address]] const std::conditional_t<kLower || kUpper, Box, NoBox> box_;
};

template <class ArgType, void* (*kWorker)(void*)>
struct Solver {
    using Arg = ArgType;
    static constexpr DriverWords kWords{
        "\nin dorvel() ... \n", "\nnThread(%i) should be no greater than M(%i)\n", "compute residual......",
        "done: residual (||Ax-b||^2) = %f\n", "\nachieved the minimum residual value\n"};
    static constexpr bool kPermBufFirst = true;
    static void* worker(void* arg) { return kWorker(arg); }

    double value(double sumOfPartials) const { return sumOfPartials; }
    void after_epoch(uint64_t epoch, double value) const {
        if (best != nullptr) best->offer(epoch, value, proto.x);
    }

    Arg proto;
    uint64_t dim;
    BestIterate* best = nullptr;  // none for m_dorvel
};

ThreadArg make_arg(uint64_t M, uint64_t N, const double* values, const uint64_t* rowIndex, const uint64_t* colStart,
                   double stepsize, const double* b, double* x) {
    return ThreadArg{0, 0, M, N, rowIndex, colStart, values, b, x, nullptr, stepsize, 0.0, nullptr};
}

uint64_t solve_unbounded(uint64_t nThread, uint64_t M, uint64_t N, const double* values, const uint64_t* rowIndex,
                         const uint64_t* colStart, double stepsize, double minResidual, const double* b, double* x,
                         uint64_t maxEpoch, HistoryOut history, BestIterate* best) {
    Solver<ThreadArg, dorvel_ThreadFunc> solver;
    solver.dim = M;
    solver.proto = make_arg(M, N, values, rowIndex, colStart, stepsize, b, x);
    solver.best = best;
    return run_epochs(solver, nThread, minResidual, maxEpoch, history);
}

}  // namespace

// Epoch 1 is always kept; a later one when its residual is below the best,
// or a number where the best is NaN. A NaN fails every comparison, so it
// never replaces a best, and among equal residuals the first stays.
void BestIterate::offer(uint64_t epoch, double residual, const double* x) {
    const bool better = epoch_ == 0 || residual < residual_ || (std::isnan(residual_) && !std::isnan(residual));
    if (!better) return;
    std::copy_n(x, n_, x_);
    epoch_ = epoch;
    residual_ = residual;
}

}  // namespace kaczmarz

uint64_t dorvel(uint64_t nThread, uint64_t M, uint64_t N, const double* values, const uint64_t* rowIndex,
                const uint64_t* colStart, double stepsize, double minResidual, const double* b, double* x,
                uint64_t maxEpoch, HistoryOut history) {
    return kaczmarz::solve_unbounded(nThread, M, N, values, rowIndex, colStart, stepsize, minResidual, b, x, maxEpoch,
                                     history, nullptr);
}

void* dorvel_ThreadFunc(void* arg) {
    return run_worker<kaczmarz::Work<false, false>>(static_cast<kaczmarz::ThreadArg*>(arg));
}

uint64_t dorvel_bounded(uint64_t nThread, uint64_t M, uint64_t N, const double* values, const uint64_t* rowIndex,
                        const uint64_t* colStart, double stepsize, double minResidual, const double* b,
                        const double* lowerBound, const double* upperBound, double* x, uint64_t maxEpoch,
                        HistoryOut history, kaczmarz::BestIterate* best) {
    if (lowerBound == nullptr && upperBound == nullptr)
        return kaczmarz::solve_unbounded(nThread, M, N, values, rowIndex, colStart, stepsize, minResidual, b, x,
                                         maxEpoch, history, best);
    kaczmarz::Solver<kaczmarz::BoundedArg, dorvel_bounded_ThreadFunc> solver;
    solver.dim = M;
    solver.proto = kaczmarz::BoundedArg{kaczmarz::make_arg(M, N, values, rowIndex, colStart, stepsize, b, x),
                                        lowerBound, upperBound};
    solver.best = best;
    return run_epochs(solver, nThread, minResidual, maxEpoch, history);
}

// One worker loop per pattern of bounds, so that each clamps only to the
// bounds there are.
void* dorvel_bounded_ThreadFunc(void* arg) {
    using kaczmarz::Work;
    auto* a = static_cast<kaczmarz::BoundedArg*>(arg);
    if (a->lowerBound == nullptr) return run_worker<Work<false, true>>(a);
    if (a->upperBound == nullptr) return run_worker<Work<true, false>>(a);
    return run_worker<Work<true, true>>(a);
}
