#include "lasso_folds.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "front_end.h"

namespace engines {

using namespace fold_tuning;

FitPlan plan_fits(uint64_t stored, uint64_t fits, unsigned threads) {
    const uint64_t byCopies = std::max<uint64_t>(1, kStoredInFlight / std::max<uint64_t>(stored, 1));
    const uint64_t concurrent = std::max<uint64_t>(1, std::min<uint64_t>({fits, threads, byCopies}));
    const uint64_t worth = std::max<uint64_t>(1, (stored + kStoredPerFitWorker - 1) / kStoredPerFitWorker);
    const uint64_t workers = std::max<uint64_t>(1, std::min<uint64_t>(threads / concurrent, worth));
    return {static_cast<unsigned>(concurrent), static_cast<unsigned>(workers)};
}

namespace {

constexpr uint64_t kHeld = ~uint64_t{0};

// A's rows outside one fold, numbered in order, with their parts of b and
// of the weights, and their share of the rows (of the weight, with weights).
struct Rows {
    uint64_t m = 0;
    std::vector<double> values, b, weights;
    std::vector<uint64_t> rowIndex, colStart{0};
    double share = 1.0;

    SparseView view(uint64_t n) const { return {m, n, values.data(), rowIndex.data(), colStart.data()}; }
};

// The share as trelvic_cv takes it: kept/M, or the sum of the kept
// weights over the sum of all, each summed in row order.
double share_of(const LassoProblem& p, const Rows& rows) {
    if (!p.weights) return static_cast<double>(rows.m) / static_cast<double>(p.A.m);
    double kept = 0.0, total = 0.0;
    for (double v : rows.weights) kept = kept + v;
    for (uint64_t i = 0; i < p.A.m; ++i) total = total + p.weights[i];
    return kept / total;
}

Rows rows_outside(const LassoProblem& p, const LassoFolds& folds, uint64_t fold) {
    Rows rows;
    std::vector<uint64_t> renumbered(p.A.m, kHeld);
    for (uint64_t i = 0; i < p.A.m; ++i) {
        if (folds.fold[i] == fold) continue;
        renumbered[i] = rows.m++;
        rows.b.push_back(p.b[i]);
        if (p.weights) rows.weights.push_back(p.weights[i]);
    }
    // Sized once: a copy grown by doubling would hold up to twice its
    // entries for a moment, beyond what the plan allows for.
    uint64_t kept = 0;
    for (uint64_t k = 0; k < p.A.stored(); ++k) kept += renumbered[p.A.rowIndex[k]] != kHeld;
    rows.rowIndex.reserve(kept);
    rows.values.reserve(kept);
    rows.colStart.reserve(p.A.n + 1);
    for (uint64_t j = 0; j < p.A.n; ++j) {
        for (uint64_t k = p.A.colStart[j]; k < p.A.colStart[j + 1]; ++k) {
            const uint64_t i = renumbered[p.A.rowIndex[k]];
            if (i == kHeld) continue;
            rows.rowIndex.push_back(i);
            rows.values.push_back(p.A.values[k]);
        }
        rows.colStart.push_back(rows.values.size());
    }
    if (p.A.m > 0) rows.share = share_of(p, rows);
    return rows;
}

// Hands the fits out to threads of their own and waits for them on the
// calling thread, which alone talks to the front end.
class FoldRunner {
public:
    FoldRunner(const LassoProblem& problem, const LassoFolds& folds, const std::vector<double>& lambda,
               const double* x0, const LassoSettings& settings, FitPlan plan)
        : problem_(problem), folds_(folds), lambda_(lambda), x0_(x0), settings_(settings), plan_(plan),
          fits_(folds.count + 1) {
        settings_.workers = plan.workers;
        settings_.name = nullptr;
    }

    std::vector<LassoFit> run() {
        {
            // Cancels and joins whatever runs when an exception passes.
            const Joiner joiner(*this);
            start_threads();
            if (threads_.empty()) serve(nullptr);
            else wait_for_fits();
        }
        if (failure_) std::rethrow_exception(failure_);
        return std::move(fits_);
    }

private:
    struct Joiner {
        explicit Joiner(FoldRunner& r) : runner(r) {}
        ~Joiner() {
            runner.cancel_.store(true, std::memory_order_relaxed);
            for (std::thread& t : runner.threads_) t.join();
        }
        FoldRunner& runner;
    };

    // As many as the plan says, fewer where the system refuses more.
    void start_threads() {
        threads_.reserve(plan_.concurrent);
        for (unsigned t = 0; t < plan_.concurrent; ++t) {
            try {
                const std::lock_guard<std::mutex> lock(mutex_);
                threads_.emplace_back([this] { serve_then_report(); });
                ++running_;
            } catch (const std::system_error&) {
                break;
            }
        }
    }

    void serve_then_report() {
        try {
            serve(&cancel_);
        } catch (const LassoCancelled&) {
        } catch (...) {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (!failure_) failure_ = std::current_exception();
            cancel_.store(true, std::memory_order_relaxed);
        }
        const std::lock_guard<std::mutex> lock(mutex_);
        if (--running_ == 0) done_.notify_all();
    }

    // Fits in turn, the next one not taken, until none is left. cancel is
    // null on the calling thread, whose solves ask the front end.
    void serve(const std::atomic<bool>* cancel) {
        LassoSettings settings = settings_;
        settings.cancel = cancel;
        for (uint64_t f = next_.fetch_add(1); f < fits_.size(); f = next_.fetch_add(1)) {
            if (cancel && cancel->load(std::memory_order_relaxed)) return;
            fit(f, settings);
        }
    }

    void fit(uint64_t f, const LassoSettings& settings) {
        if (f == 0) return solve(problem_, lambda_, settings, fits_[0]);
        const Rows rows = rows_outside(problem_, folds_, f - 1);
        // Rows of no weight leave nothing to fit.
        if (problem_.weights && !(rows.share > 0.0)) {
            fits_[f].unsolved = true;
            return;
        }
        LassoProblem kept = problem_;
        kept.A = rows.view(problem_.A.n);
        kept.b = rows.b.data();
        kept.weights = problem_.weights ? rows.weights.data() : nullptr;
        std::vector<double> scaled = lambda_;
        for (double& l : scaled) l = l * rows.share;
        solve(kept, scaled, settings, fits_[f]);
    }

    void solve(const LassoProblem& problem, const std::vector<double>& lambda, const LassoSettings& settings,
               LassoFit& out) const {
        LassoEngine engine(problem, settings);
        if (engine.overflowing_column() < problem.A.n) {
            out.unsolved = true;
            return;
        }
        out.path = engine.path({lambda.data(), lambda.size(), 0, 1.0}, x0_, [&](uint64_t, const double* x) {
            for (uint64_t j = 0; j < problem.A.n; ++j) {
                if (x[j] == 0.0) continue;
                out.index.push_back(j);
                out.value.push_back(x[j]);
            }
            out.start.push_back(out.index.size());
        });
    }

    // Until every thread has run out of fits, the front end asked about
    // signals every kSignalPoll and once after the last fit: acting on one
    // may throw, which the Joiner lets pass once every thread is joined.
    void wait_for_fits() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (running_ > 0) {
            if (done_.wait_for(lock, kSignalPoll, [&] { return running_ == 0; })) break;
            lock.unlock();
            if (front_end::signal_pending()) front_end::act_on_signal();
            lock.lock();
        }
        lock.unlock();
        if (front_end::signal_pending()) front_end::act_on_signal();
    }

    const LassoProblem& problem_;
    const LassoFolds& folds_;
    const std::vector<double>& lambda_;
    const double* x0_;
    LassoSettings settings_;
    FitPlan plan_;
    std::vector<LassoFit> fits_;
    std::vector<std::thread> threads_;
    std::atomic<uint64_t> next_{0};
    std::atomic<bool> cancel_{false};
    std::mutex mutex_;
    std::condition_variable done_;
    unsigned running_ = 0;
    std::exception_ptr failure_;
};

}  // namespace

std::vector<LassoFit> fit_folds(const LassoProblem& problem, const LassoFolds& folds,
                                const std::vector<double>& lambda, const double* x0, const LassoSettings& settings,
                                FitPlan plan) {
    return FoldRunner(problem, folds, lambda, x0, settings, plan).run();
}

}  // namespace engines
