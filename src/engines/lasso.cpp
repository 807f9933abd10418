#include "lasso.h"

#include <cstdio>
#include <string>

#include "lasso_state.h"

namespace engines {

using namespace lasso_tuning;

void LassoEngine::State::print_check(uint64_t epochs, double primal, double relgap, const char* what, Clock::time_point started) {
    if (!settings.name) return;
    front_end::print("%s: epoch %llu  objective %.12g  relgap %.3g  (%s)  %.3f s\n", settings.name,
              static_cast<unsigned long long>(epochs), primal, relgap, what, seconds_since(started));
}

namespace {

// Epochs before the next check: enough that the check costs about
// kCheckShare of them (by the work each does, never the clock, so that a
// run with one worker stays fixed by its inputs), no more than the recent
// rate of decrease of the gap says are needed to reach the target, and at
// most twice the run before.
class CheckPlanner {
public:
    void reset() {
        checked_.assign(1, 0);
        measured_.assign(1, kInf);
    }
    void record(uint64_t epochs, double measure) {
        checked_.push_back(epochs);
        measured_.push_back(measure);
    }
    uint64_t next(double target, double checkWork, double epochWork) const {
        const size_t n = checked_.size();
        const double last = static_cast<double>(n >= 2 ? checked_[n - 1] - checked_[n - 2] : checked_[n - 1]);
        const double byCost =
            std::max(1.0, std::min(2.0 * std::max(last, 1.0), std::ceil(checkWork / (kCheckShare * std::max(epochWork, 1.0)))));
        double k = byCost;
        if (n >= 2 && measured_[n - 1] < measured_[n - 2] && measured_[n - 1] > 0.0 && target > 0.0) {
            const double rate = std::log(measured_[n - 2] / measured_[n - 1]) / (checked_[n - 1] - checked_[n - 2]);
            k = std::max(1.0, std::min(byCost, std::ceil(std::log(measured_[n - 1] / target) / rate)));
        }
        return static_cast<uint64_t>(k);
    }

private:
    std::vector<uint64_t> checked_;
    std::vector<double> measured_;
};

}  // namespace

LassoEngine::LassoEngine(const LassoProblem& problem, const LassoSettings& settings)
    : state_(new State(problem, settings)) {}

LassoEngine::~LassoEngine() { delete state_; }

bool LassoEngine::values_finite() { return state_->values_finite(); }

uint64_t LassoEngine::overflowing_column() { return state_->overflowing_column(); }

namespace {

// One lambda's solve on the engine's state.
class LambdaSolve {
public:
    LambdaSolve(LassoEngine::State& s, double lambda) : s_(s), lambda_(lambda), started_(Clock::now()) {}

    LassoColumn run(double previous) {
        // Workers shed for a lambda that stalled are taken back for the
        // next: the hard end of a path needs them most.
        s_.workers = s_.team.size();
        if (!s_.keptFresh) s_.check_whole();
        take(s_.evaluate_whole(lambda_));
        s_.strong_set(2.0 * lambda_ - previous);
        setTol_ = s_.settings.tol;
        LassoStop stop;
        while (!stopped(&stop)) {
            solve_set(setTol_);
            s_.check_whole();
            take(s_.evaluate_whole(lambda_));
            s_.print_check(epochs_, primal_, relative_gap(primal_, dual_), "whole problem", started_);
            if (!s_.add_violators(lambda_)) setTol_ = std::max(setTol_ * kSetTolStep, kLeastSetTol);
        }
        return {lambda_, primal_, dual_, relative_gap(primal_, dual_), epochs_, stop, seconds_since(started_),
                s_.workers, s_.interceptAtCheck};
    }

private:
    void take(const LassoEngine::State::Gap& gap) {
        primal_ = gap.primal;
        firstOrder_ = gap.firstOrder;
        nan_ = nan_ || std::isnan(gap.primal) || std::isnan(gap.dual);
        dual_ = std::max(dual_, gap.dual);
    }

    // Where the gap closes only at the exact solution: a side without a
    // bound and without a penalty.
    bool first_order_applies() const { return (lambda_ == 0.0 && s_.infiniteSide) || s_.free_unpenalised(); }
    // The whole problem's gap closes where those coordinates' columns are
    // projected out of its dual point (the set's gap does not: it ends on
    // the first-order measure, asked more each round, and once asked all it
    // can be, or with too many of them to project, that measure stops the
    // whole solve too, with no certificate).
    bool whole_first_order_applies() const {
        return first_order_applies() && (!s_.projectionInReach || setTol_ <= kLeastSetTol);
    }

    bool stopped(LassoStop* stop) const {
        if (nan_) *stop = LassoStop::NaN;
        else if (relative_gap(primal_, dual_) <= s_.settings.tol) *stop = LassoStop::Tol;
        else if (whole_first_order_applies() && firstOrder_ <= s_.settings.tol) *stop = LassoStop::FirstOrder;
        else if (epochs_ >= s_.settings.maxEpochs) *stop = LassoStop::MaxEpochs;
        else if (s_.set.empty()) *stop = LassoStop::Stalled;
        else return false;
        return true;
    }

    // Epochs on the set, checked on it, until its gap is at most tol, the
    // epochs run out or P is NaN.
    void solve_set(double tol) {
        CheckPlanner planner;
        planner.reset();
        uint64_t chunk = 1;
        double estimate = primal_;
        double lastPrimal = kInf, leastGap = kInf;
        int sinceLeast = 0;
        while (true) {
            const uint64_t k = std::min(chunk, s_.settings.maxEpochs - epochs_);
            for (uint64_t e = 0; e < k; ++e) {
                estimate = estimate + s_.epoch(lambda_);
                s_.objective.push_back(estimate);
                ++epochs_;
            }
            const LassoEngine::State::SetGap set = s_.check_set(lambda_);
            s_.print_check(epochs_, set.primal, set.relgap, coordinates().c_str(), started_);
            planner.record(epochs_, set.relgap);
            estimate = set.primal;
            if (std::isnan(set.primal)) return;
            sinceLeast = set.relgap < leastGap ? 0 : sinceLeast + 1;
            leastGap = std::min(leastGap, set.relgap);
            if (s_.workers > 1 && (set.primal > lastPrimal + kRiseShare * std::fabs(lastPrimal) ||
                                   sinceLeast >= kStalledChecks)) {
                s_.workers = std::max(1u, s_.workers / 2);
                sinceLeast = 0;
            }
            lastPrimal = set.primal;
            if (set.relgap <= tol || (first_order_applies() && set.firstOrder <= tol) ||
                epochs_ >= s_.settings.maxEpochs)
                return;
            const double stored = static_cast<double>(s_.set.total());
            chunk = planner.next(tol, stored + static_cast<double>(s_.M + s_.set.size()), 2.0 * stored);
        }
    }

    std::string coordinates() const {
        char text[64];
        std::snprintf(text, sizeof text, "%llu of %llu coordinates", static_cast<unsigned long long>(s_.set.size()),
                      static_cast<unsigned long long>(s_.N));
        return text;
    }

    LassoEngine::State& s_;
    double lambda_;
    Clock::time_point started_;
    uint64_t epochs_ = 0;
    double setTol_ = 0.0;
    double primal_ = kInf, dual_ = -kInf, firstOrder_ = kInf;
    bool nan_ = false;
};

const char* stop_name(LassoStop stop) {
    switch (stop) {
        case LassoStop::Tol: return "tol";
        case LassoStop::MaxEpochs: return "maxepochs";
        case LassoStop::NaN: return "nan";
        case LassoStop::FirstOrder: return "firstorder";
        case LassoStop::Stalled: return "stalled";
    }
    return "";
}

// Over the penalised coordinates, alpha taken as at least kLeastTopAlpha
// (lasso.h): with alpha = 1 each term is push_out itself.
constexpr double kLeastTopAlpha = 1e-3;
double lambda_max(const LassoEngine::State& s) {
    const double alpha = std::max(s.problem.alpha, kLeastTopAlpha);
    double top = 0.0;
    for (uint64_t j = 0; j < s.N; ++j) {
        if (s.factor[j] == 0.0) continue;
        const double push = push_out(s.g[j], s.z[j], s.lower[j], s.upper[j]);
        top = std::max(top, push / (alpha * s.factor[j] + s.weight2[j] * std::fabs(s.z[j])));
    }
    return top;
}

std::vector<double> lambdas_of(const LassoSequence& sequence, double lambdaMax) {
    if (sequence.count > 0) return std::vector<double>(sequence.given, sequence.given + sequence.count);
    const uint64_t count = sequence.generated;
    std::vector<double> lambda(count, lambdaMax);
    const double last = std::log10(sequence.ratio);
    for (uint64_t k = 1; k < count; ++k)
        lambda[k] = lambdaMax * std::pow(10.0, k + 1 == count ? last : last * static_cast<double>(k) / (count - 1));
    return lambda;
}

// lambda_max from x = z, with r, g and the sums kept for z.
double top_from_z(LassoEngine::State& s) {
    s.prepare_columns();
    s.x = s.z;
    s.check_whole();
    return lambda_max(s);
}

}  // namespace

std::vector<double> LassoEngine::lambdas(const LassoSequence& sequence) {
    return lambdas_of(sequence, top_from_z(*state_));
}

LassoPath LassoEngine::path(const LassoSequence& sequence, const double* x0,
                            const std::function<void(uint64_t k, const double* x)>& solution) {
    State& s = *state_;
    const double lambdaMax = top_from_z(s);

    LassoPath result;
    result.lambdaMax = lambdaMax;
    const std::vector<double> lambda = lambdas_of(sequence, lambdaMax);
    double previous = lambdaMax;
    bool belowMax = false;
    for (uint64_t k = 0; k < lambda.size(); ++k) {
        if (lambda[k] < lambdaMax && !belowMax) {
            belowMax = true;
            // From the solution before, its gradient holds: the strong rule
            // may use it. From elsewhere only the violators join.
            if (s.start_from(x0)) previous = lambda[k];
        }
        LambdaSolve solve(s, lambda[k]);
        const LassoColumn column = solve.run(previous);
        result.columns.push_back(column);
        solution(k, s.x.data());
        if (s.settings.name && s.settings.lambdaLines) {
            uint64_t nonZeros = 0;
            for (double v : s.x) nonZeros += v != 0.0;
            front_end::print("%s: lambda %llu of %llu = %.6g: %s after %llu epochs, relative gap %.3g, %llu non-zeros\n",
                      s.settings.name, static_cast<unsigned long long>(k + 1),
                      static_cast<unsigned long long>(lambda.size()), lambda[k], stop_name(column.stop),
                      static_cast<unsigned long long>(column.epochs), column.relgap,
                      static_cast<unsigned long long>(nonZeros));
        }
        previous = lambda[k];
    }
    result.objective = std::move(s.objective);
    s.objective.clear();
    return result;
}

}  // namespace engines
