// The modules as the fuzz harness knows them: one entry each, with its call
// forms in this flavour and their cores, fed with the data of an accepted
// call read as the module's documentation says (not as its gateway reads it).
#include <cmath>
#include <stdexcept>

#include "certify.h"
#include "dorvel.h"
#include "qp.h"
#include "flavour.h"
#include "fuzz_call.h"
#include "lasso.h"
#include "lasso_folds.h"
#include "sp_trelvic.h"
#include "trelvic.h"

namespace fuzz {
namespace {

struct SparseData {
    uint64_t m, n;
    const double* values;
    const uint64_t* rowIndex;
    const uint64_t* colStart;
};

// The inputs of an accepted call by slot name.
class Accepted {
public:
    Accepted(const Form& form, const std::vector<const mxArray*>& in) : form_(form), in_(in) {}

    const mxArray* at(const std::string& name) const {
        for (size_t i = 0; i < form_.slots.size(); ++i)
            if (name == form_.slots[i].name) return in_[i];
        throw std::logic_error("no slot " + name);
    }
    bool has(const std::string& name) const {
        for (const Slot& s : form_.slots)
            if (name == s.name) return true;
        return false;
    }
    double first(const std::string& name) const { return mxGetPr(at(name))[0]; }
    // A count: its first element, truncated.
    uint64_t count(const std::string& name) const { return uint64_t(first(name)); }
    const double* data(const std::string& name) const { return mxGetPr(at(name)); }
    // Null for a bound with either dimension 0.
    const double* bound(const std::string& name) const {
        const mxArray* a = at(name);
        return mxGetM(a) == 0 || mxGetN(a) == 0 ? nullptr : mxGetPr(a);
    }
    certify::Box box() const { return {bound("lowerBound"), bound("upperBound")}; }
    SparseData sparse(const std::string& name) const {
        const mxArray* a = at(name);
        return {mxGetM(a), mxGetN(a), mxGetPr(a), reinterpret_cast<const uint64_t*>(mxGetIr(a)),
                reinterpret_cast<const uint64_t*>(mxGetJc(a))};
    }
    // x0: [] is zeros, a scalar every entry, n values as a row or a column
    // a copy; any other shape zeros (the forms that refuse it never get here).
    std::vector<double> start(uint64_t n) const {
        const mxArray* a = at("x0");
        const uint64_t m0 = mxGetM(a), n0 = mxGetN(a);
        if (m0 == 1 && n0 == 1) return std::vector<double>(n, mxGetPr(a)[0]);
        if ((m0 == 1 && n0 == n) || (m0 == n && n0 == 1)) return std::vector<double>(mxGetPr(a), mxGetPr(a) + n);
        return std::vector<double>(n, 0.0);
    }

private:
    const Form& form_;
    const std::vector<const mxArray*>& in_;
};

CoreRun finish(std::vector<double> x, const VectorHistory& history, uint64_t nEpoch) {
    return {{std::move(x), history.first(nEpoch)}, subhost::console_take()};
}

// A solver's outputs: x and the history.
const std::vector<Output> kSolution = {Output::Unknowns, Output::History};

// --- m_sp_trelvic: A is M x N; x has N entries.

std::vector<Slot> sparse_slots() {
    std::vector<Slot> slots = {{"nThread", Role::Workers},    {"A", Role::Sparse},
                               {"At", Role::Transpose},       {"b", Role::Vector, Dim::Rows},
                               {"reserved", Role::Scalar},    {"lambda", Role::Scalar},
                               {"x0", Role::Start, Dim::Cols}, {"lowerBound", Role::Lower, Dim::Cols},
                               {"upperBound", Role::Upper, Dim::Cols}, {"maxEpoch", Role::Epochs},
                               {"minObj", Role::Threshold}};
    // The 9-input form has neither reserved nor lambda.
    if (kFlavourMacos) slots.erase(slots.begin() + 4, slots.begin() + 6);
    return slots;
}

uint64_t sparse_unknowns(const std::vector<const mxArray*>& in) { return mxGetN(in[1]); }

CoreRun sparse_core(const std::vector<const mxArray*>& in);

// --- m_trelvic: Q is p x p; x has p entries.

const std::vector<Slot> kDenseSlots = {
    {"nThread", Role::Workers},         {"Q", Role::Square},
    {"c", Role::Vector, Dim::Rows},     {"objConst", Role::Scalar},
    {"x0", Role::Start, Dim::Rows},     {"lambda", Role::Scalar},
    {"lowerBound", Role::Lower, Dim::Rows}, {"upperBound", Role::Upper, Dim::Rows},
    {"maxEpoch", Role::Epochs},         {"minObj", Role::Threshold}};

uint64_t dense_unknowns(const std::vector<const mxArray*>& in) { return mxGetN(in[1]); }

CoreRun dense_core(const std::vector<const mxArray*>& in);

// --- m_dorvel: At is N x M, one column per equation; x has N entries.

const std::vector<Slot> kKaczmarzSlots = {{"nThread", Role::Workers},        {"At", Role::Sparse},
                                          {"b", Role::Vector, Dim::Cols},    {"x0", Role::Start, Dim::Rows},
                                          {"stepsize", Role::Scalar},        {"maxEpoch", Role::Epochs},
                                          {"minResidual", Role::Threshold}};

uint64_t kaczmarz_unknowns(const std::vector<const mxArray*>& in) { return mxGetM(in[1]); }

CoreRun kaczmarz_core(const std::vector<const mxArray*>& in);

// --- m_dorvel_box: m_dorvel's inputs, then bounds on the N variables.

std::vector<Slot> box_slots() {
    std::vector<Slot> slots = kKaczmarzSlots;
    slots.push_back({"lowerBound", Role::Lower, Dim::Rows});
    slots.push_back({"upperBound", Role::Upper, Dim::Rows});
    return slots;
}

// Its third output, asked for or not, is x after the best epoch.
const std::vector<Output> kBoxOutputs = {Output::Unknowns, Output::History, Output::Unknowns};

CoreRun box_core(const std::vector<const mxArray*>& in);

// --- m_lasso_gap (A is M x N, x and g have N entries), m_qp_residual (Q is
// p x p, x and g have p entries) and m_check_pair (A and At). Their results
// depend on the data and nThread alone, so their cores take the call's
// nThread.

const std::vector<Slot> kGapSlots = {{"nThread", Role::Workers},         {"A", Role::Sparse},
                                     {"At", Role::Transpose},            {"b", Role::Vector, Dim::Rows},
                                     {"x", Role::Vector, Dim::Cols},     {"lambda", Role::Scalar},
                                     {"lowerBound", Role::Lower, Dim::Cols}, {"upperBound", Role::Upper, Dim::Cols}};

const std::vector<Slot> kResidualSlots = {{"nThread", Role::Workers},     {"Q", Role::Square},
                                          {"c", Role::Vector, Dim::Rows}, {"x", Role::Vector, Dim::Rows},
                                          {"lambda", Role::Scalar},       {"lowerBound", Role::Lower, Dim::Rows},
                                          {"upperBound", Role::Upper, Dim::Rows}};

const std::vector<Slot> kPairSlots = {{"nThread", Role::Workers}, {"A", Role::Sparse}, {"At", Role::Transpose}};

// The primal is +Inf for an x outside the bounds, and the residual divides
// by Q's diagonal, which a mutation may leave 0: neither is bound to be finite.
const std::vector<Output> kGapOutputs = {Output::Unbounded, Output::Scalar, Output::Unknowns, Output::Scalar};
const std::vector<Output> kResidualOutputs = {Output::Unbounded, Output::Scalar, Output::Unknowns};
const std::vector<Output> kPairOutputs = {Output::Scalar, Output::Scalar};

// --- m_lasso: A is M x N; the path's outputs. One lambda (the Scalar) is
// a path of one; the ratio's Scalar may fall above 1, where it is refused.

const std::vector<Slot> kLassoSlots = {
    {"nThread", Role::Workers},          {"A", Role::Sparse},
    {"At", Role::Transpose},             {"b", Role::Vector, Dim::Rows},
    {"lambda", Role::Scalar},            {"numLambda", Role::Epochs},
    {"lambdaMinRatio", Role::Scalar},    {"x0", Role::Start, Dim::Cols},
    {"lowerBound", Role::Lower, Dim::Cols}, {"upperBound", Role::Upper, Dim::Cols},
    {"tol", Role::Threshold},            {"maxEpochs", Role::Epochs},
    {"display", Role::Scalar},           {"alpha", Role::Scalar},
    {"penaltyFactor", Role::Lower, Dim::Cols}, {"intercept", Role::Switch},
    {"standardize", Role::Switch},       {"weights", Role::Upper, Dim::Rows}};
const std::vector<Output> kLassoOutputs = {Output::Scalar, Output::Unbounded, Output::Column, Output::Column,
                                           Output::Column, Output::Column,    Output::Column, Output::Table};

CoreRun lasso_core(const std::vector<const mxArray*>& in);

// --- m_lasso_folds: m_lasso's inputs and the fold of each row; its outputs
// but the objective. Its fits run one worker each whatever nThread is (or
// not at all, with one thread), so its core is compared on every call.

std::vector<Slot> folds_slots() {
    std::vector<Slot> slots = kLassoSlots;
    slots.push_back({"foldId", Role::Folds, Dim::Rows});
    return slots;
}
const std::vector<Output> kFoldsOutputs = {Output::Scalar, Output::Unbounded, Output::Column,
                                           Output::Column, Output::Column,    Output::Column, Output::Table};

CoreRun folds_core(const std::vector<const mxArray*>& in);

CoreRun gap_core(const std::vector<const mxArray*>& in);
CoreRun residual_core(const std::vector<const mxArray*>& in);
CoreRun pair_core(const std::vector<const mxArray*>& in);

// --- m_qp: Q is p x p; x has p entries. Its result is the same for every
// nThread, so its core, on one worker, is compared on every call. Its
// progress lines carry the time, so the core's console is not compared.

const std::vector<Slot> kQpSlots = {
    {"nThread", Role::Workers},          {"Q", Role::Square},
    {"c", Role::Vector, Dim::Rows},      {"x0", Role::Start, Dim::Rows},
    {"lambda", Role::Scalar},            {"lowerBound", Role::Lower, Dim::Rows},
    {"upperBound", Role::Upper, Dim::Rows}, {"objConst", Role::Scalar},
    {"tol", Role::Threshold},            {"maxEpoch", Role::Epochs},
    {"progress", Role::Scalar}};

const std::vector<Output> kQpOutputs = {Output::Unknowns, Output::Trace, Output::Scalar, Output::Scalar,
                                        Output::Scalar};

CoreRun qp_core(const std::vector<const mxArray*>& in);

const std::vector<Module>& modules() {
    static const std::vector<Module> table = {
        {"m_sp_trelvic", "sp_trelvic", {{sparse_slots(), kSolution, sparse_unknowns, sparse_core}}},
        {"m_trelvic", "trelvic", {{kDenseSlots, kSolution, dense_unknowns, dense_core}}},
        {"m_dorvel", "dorvel", {{kKaczmarzSlots, kSolution, kaczmarz_unknowns, kaczmarz_core}}},
        {"m_dorvel_box", "dorvel_box", {{box_slots(), kBoxOutputs, kaczmarz_unknowns, box_core}}},
        {"m_lasso_gap", "lasso_gap", {{kGapSlots, kGapOutputs, sparse_unknowns, gap_core, true}}},
        {"m_qp_residual", "qp_residual", {{kResidualSlots, kResidualOutputs, dense_unknowns, residual_core, true}}},
        {"m_check_pair", "check_pair", {{kPairSlots, kPairOutputs, sparse_unknowns, pair_core, true}}},
        {"m_qp", "qp", {{kQpSlots, kQpOutputs, dense_unknowns, qp_core, true}}},
        {"m_lasso", "lasso", {{kLassoSlots, kLassoOutputs, sparse_unknowns, lasso_core}}},
        {"m_lasso_folds", "lasso_folds", {{folds_slots(), kFoldsOutputs, sparse_unknowns, folds_core, true}}},
    };
    return table;
}

// The one call form of the module of that name.
const Form& only_form(const std::string& name) {
    for (const Module& module : modules()) {
        if (module.name == name) return module.forms.front();
    }
    throw std::logic_error("no module " + name);
}

CoreRun sparse_core(const std::vector<const mxArray*>& in) {
    const Accepted a(only_form("m_sp_trelvic"), in);
    const SparseData A = a.sparse("A"), At = a.sparse("At");
    std::vector<double> x = a.start(A.n);
    VectorHistory history;
    subhost::console_take();
    const double lambda = a.has("lambda") ? a.first("lambda") : 0.0;
    const double reserved = a.has("reserved") ? a.first("reserved") : 0.0;
    const int32_t nEpoch = sp_trelvic(1, A.m, A.n, A.values, A.rowIndex, A.colStart, reserved, lambda,
                                      a.first("minObj"), At.values, At.rowIndex, At.colStart, a.data("b"),
                                      a.bound("lowerBound"), a.bound("upperBound"), a.count("maxEpoch"), x.data(),
                                      &history);
    return finish(std::move(x), history, uint64_t(nEpoch));
}

CoreRun dense_core(const std::vector<const mxArray*>& in) {
    const Accepted a(only_form("m_trelvic"), in);
    const uint64_t p = mxGetN(a.at("Q"));
    std::vector<double> x = a.start(p);
    VectorHistory history;
    subhost::console_take();
    const int32_t nEpoch = trelvic(1, p, a.data("Q"), a.data("c"), a.bound("lowerBound"), a.bound("upperBound"),
                                   a.first("objConst"), a.first("lambda"), a.first("minObj"), a.count("maxEpoch"),
                                   x.data(), &history);
    return finish(std::move(x), history, uint64_t(nEpoch));
}

CoreRun kaczmarz_core(const std::vector<const mxArray*>& in) {
    const Accepted a(only_form("m_dorvel"), in);
    const SparseData At = a.sparse("At");
    std::vector<double> x = a.start(At.m);
    VectorHistory history;
    subhost::console_take();
    const uint64_t nEpoch = dorvel(1, At.n, At.m, At.values, At.rowIndex, At.colStart, a.first("stepsize"),
                                   a.first("minResidual"), a.data("b"), x.data(), a.count("maxEpoch"), &history);
    return finish(std::move(x), history, nEpoch);
}

CoreRun box_core(const std::vector<const mxArray*>& in) {
    const Accepted a(only_form("m_dorvel_box"), in);
    const SparseData At = a.sparse("At");
    std::vector<double> x = a.start(At.m), bestX(At.m);
    kaczmarz::BestIterate best(bestX.data(), At.m);
    VectorHistory history;
    subhost::console_take();
    const uint64_t nEpoch = dorvel_bounded(1, At.n, At.m, At.values, At.rowIndex, At.colStart, a.first("stepsize"),
                                           a.first("minResidual"), a.data("b"), a.bound("lowerBound"),
                                           a.bound("upperBound"), x.data(), a.count("maxEpoch"), &history, &best);
    CoreRun run = finish(std::move(x), history, nEpoch);
    run.outputs.push_back(std::move(bestX));
    return run;
}

SparseView view(const SparseData& s) { return {s.m, s.n, s.values, s.rowIndex, s.colStart}; }

CoreRun gap_core(const std::vector<const mxArray*>& in) {
    const Accepted a(only_form("m_lasso_gap"), in);
    const SparseView A = view(a.sparse("A")), At = view(a.sparse("At"));
    std::vector<double> r(A.m), g(A.n);
    const certify::LassoGap gap = certify::lasso_gap(a.count("nThread"), A, At, a.data("b"), a.data("x"),
                                                     a.first("lambda"), a.box(), r.data(), g.data());
    return {{{gap.primal}, {gap.dual}, std::move(g), {gap.scale}}, {}};
}

CoreRun residual_core(const std::vector<const mxArray*>& in) {
    const Accepted a(only_form("m_qp_residual"), in);
    const SquareView Q{mxGetN(a.at("Q")), a.data("Q")};
    std::vector<double> g(Q.n);
    const certify::QpResidual r =
        certify::qp_residual(a.count("nThread"), Q, a.data("c"), a.data("x"), a.first("lambda"), a.box(), g.data());
    return {{{r.residual}, {r.objective}, std::move(g)}, {}};
}

double truth(bool v) { return v ? 1.0 : 0.0; }

CoreRun pair_core(const std::vector<const mxArray*>& in) {
    const Accepted a(only_form("m_check_pair"), in);
    const certify::PairCheck c = certify::check_pair(a.count("nThread"), view(a.sparse("A")), view(a.sparse("At")));
    return {{{truth(c.finite)}, {truth(c.transposed)}}, {}};
}

CoreRun qp_core(const std::vector<const mxArray*>& in) {
    const Accepted a(only_form("m_qp"), in);
    const uint64_t p = mxGetN(a.at("Q"));
    std::vector<double> x = a.start(p);
    const engines::qp::Problem problem{p,          a.data("Q"),         a.data("c"),        a.first("lambda"),
                                       a.bound("lowerBound"), a.bound("upperBound"), a.first("objConst")};
    engines::qp::Settings settings;
    settings.tol = a.first("tol");
    settings.maxEpochs = a.count("maxEpoch");
    engines::WorkerTeam team(1);
    const engines::qp::Result r = engines::qp::solve(team, problem, settings, x.data());
    return {{std::move(x), r.objective, {r.residual}, {double(r.reason)}, {r.curvature}}, {}};
}

// The path as m_lasso documents it, on the engine with one worker: the
// check of A, and of At where it is given, and of its columns' norms, then
// the solve.
CoreRun lasso_core(const std::vector<const mxArray*>& in) {
    const Accepted a(only_form("m_lasso"), in);
    const SparseView A = view(a.sparse("A"));
    const mxArray* lambda = a.at("lambda");
    engines::LassoSettings settings;
    settings.tol = a.first("tol");
    settings.maxEpochs = a.count("maxEpochs");
    const uint64_t display = a.count("display");
    settings.name = display == 1 ? "trelvic_lasso" : display == 2 ? "trelvic_path" : nullptr;
    settings.lambdaLines = display == 2;
    subhost::console_take();
    engines::LassoEngine engine(
        {A, a.data("b"), a.bound("lowerBound"), a.bound("upperBound"), a.first("alpha"), a.bound("penaltyFactor"),
         a.first("intercept") == 1.0, a.first("standardize") == 1.0, a.bound("weights")},
        settings);
    // At [] (an empty full array): A's values alone are checked.
    const mxArray* at = a.at("At");
    double check = 0.0;
    if (mxGetNumberOfElements(at) == 0 && !mxIsSparse(at)) {
        check = engine.values_finite() ? 0.0 : 1.0;
    } else {
        const certify::PairCheck pair = certify::check_pair(1, A, view(a.sparse("At")));
        check = !pair.finite ? 1.0 : !pair.transposed ? 2.0 : 0.0;
    }
    if (check != 0.0) return {{{check}, {NAN}, {}, {}, {}, {}, {}}, subhost::console_take()};
    // A column whose squared norm overflows: refused by its number.
    const uint64_t overflowing = engine.overflowing_column();
    if (overflowing < A.n) return {{{3.0}, {double(overflowing + 1)}, {}, {}, {}, {}, {}}, subhost::console_take()};
    std::vector<double> rows, cols, values;
    const std::vector<double> x0 = a.start(A.n);
    const engines::LassoPath path = engine.path(
        {mxGetPr(lambda), mxGetNumberOfElements(lambda), a.count("numLambda"), a.first("lambdaMinRatio")}, x0.data(),
        [&](uint64_t k, const double* x) {
            for (uint64_t j = 0; j < A.n; ++j) {
                if (x[j] == 0.0) continue;
                rows.push_back(double(j + 1));
                cols.push_back(double(k + 1));
                values.push_back(x[j]);
            }
        });
    std::vector<double> intercepts;
    for (const engines::LassoColumn& c : path.columns) intercepts.push_back(c.intercept);
    return {{{0.0}, {path.lambdaMax}, rows, cols, values, intercepts, path.objective}, subhost::console_take()};
}

// The m_lasso problem of an accepted call of m_lasso or m_lasso_folds.
engines::LassoProblem lasso_problem(const Accepted& a) {
    return {view(a.sparse("A")),  a.data("b"),
            a.bound("lowerBound"), a.bound("upperBound"),
            a.first("alpha"),      a.bound("penaltyFactor"),
            a.first("intercept") == 1.0, a.first("standardize") == 1.0,
            a.bound("weights")};
}

// m_lasso_folds as documented: nothing but status 4 where the fits are too
// large to share nThread threads; m_lasso's checks on all rows; then each
// fit by the engine on one worker, one after another, on the rows the core
// gathers itself: all of them along m_lasso's own sequence, then those
// outside fold k along it times their share of the rows (of the weight,
// with weights); status 4 too where a fold's rows make a column's squared
// norm overflow or hold no weight.
CoreRun folds_core(const std::vector<const mxArray*>& in) {
    const Accepted a(only_form("m_lasso_folds"), in);
    const engines::LassoProblem all = lasso_problem(a);
    const uint64_t m = all.A.m, n = all.A.n;
    uint64_t count = 0;
    for (uint64_t i = 0; i < m; ++i) count = std::max(count, uint64_t(a.data("foldId")[i]));
    const CoreRun inTurn{{{4.0}, {NAN}, {}, {}, {}, {}}, {}};
    if (engines::plan_fits(all.A.stored(), count + 1, unsigned(std::min<uint64_t>(a.count("nThread"), 1024)))
            .concurrent <= 1)
        return inTurn;
    engines::LassoSettings settings;
    settings.tol = a.first("tol");
    settings.maxEpochs = a.count("maxEpochs");
    const mxArray* at = a.at("At");
    std::vector<double> lambda;
    {
        engines::LassoEngine engine(all, settings);
        double check = 0.0;
        if (mxGetNumberOfElements(at) == 0 && !mxIsSparse(at)) {
            check = engine.values_finite() ? 0.0 : 1.0;
        } else {
            const certify::PairCheck pair = certify::check_pair(1, all.A, view(a.sparse("At")));
            check = !pair.finite ? 1.0 : !pair.transposed ? 2.0 : 0.0;
        }
        if (check != 0.0) return {{{check}, {NAN}, {}, {}, {}, {}}, {}};
        const uint64_t j = engine.overflowing_column();
        if (j < n) return {{{3.0}, {double(j + 1)}, {}, {}, {}, {}}, {}};
        const mxArray* given = a.at("lambda");
        lambda = engine.lambdas(
            {mxGetPr(given), mxGetNumberOfElements(given), a.count("numLambda"), a.first("lambdaMinRatio")});
    }
    const std::vector<double> x0 = a.start(n);
    std::vector<double> rows, cols, values, intercepts;
    double lambdaMax = NAN;
    for (uint64_t f = 0; f <= count; ++f) {
        // Fold f's rows left out (none for f = 0), the others numbered in
        // order, every stored entry of theirs kept as it is.
        std::vector<double> b, weights, stored;
        std::vector<uint64_t> number(m), rowIndex, colStart{0};
        double kept = 0.0, total = 0.0;
        uint64_t fitRows = 0;
        const auto held = [&](uint64_t i) { return f > 0 && uint64_t(a.data("foldId")[i]) == f; };
        for (uint64_t i = 0; i < m; ++i) {
            if (all.weights) total = total + all.weights[i];
            if (held(i)) continue;
            number[i] = fitRows++;
            b.push_back(all.b[i]);
            if (all.weights) {
                weights.push_back(all.weights[i]);
                kept = kept + all.weights[i];
            }
        }
        for (uint64_t j = 0; j < n; ++j) {
            for (uint64_t k = all.A.colStart[j]; k < all.A.colStart[j + 1]; ++k) {
                if (held(all.A.rowIndex[k])) continue;
                rowIndex.push_back(number[all.A.rowIndex[k]]);
                stored.push_back(all.A.values[k]);
            }
            colStart.push_back(stored.size());
        }
        engines::LassoProblem p = all;
        p.A = {fitRows, n, stored.data(), rowIndex.data(), colStart.data()};
        p.b = b.data();
        p.weights = all.weights ? weights.data() : nullptr;
        if (all.weights && !(kept > 0.0)) return inTurn;
        const double share = all.weights ? kept / total : double(fitRows) / double(m);
        std::vector<double> scaled = lambda;
        if (f > 0)
            for (double& l : scaled) l = l * share;
        engines::LassoEngine engine(p, settings);
        if (engine.overflowing_column() < n) return inTurn;
        const engines::LassoPath path = engine.path({scaled.data(), scaled.size(), 0, 1.0}, x0.data(),
                                                    [&](uint64_t k, const double* x) {
                                                        for (uint64_t j = 0; j < n; ++j) {
                                                            if (x[j] == 0.0) continue;
                                                            rows.push_back(double(j + 1));
                                                            cols.push_back(double(f * lambda.size() + k + 1));
                                                            values.push_back(x[j]);
                                                        }
                                                    });
        for (const engines::LassoColumn& c : path.columns) intercepts.push_back(c.intercept);
        if (f == 0) lambdaMax = path.lambdaMax;
    }
    return {{{0.0}, {lambdaMax}, rows, cols, values, intercepts}, {}};
}

}  // namespace

const Module& target_module() {
    for (const Module& m : modules())
        if (m.name == FUZZ_MODULE) return m;
    throw std::logic_error("no fuzz table entry for " FUZZ_MODULE);
}

}  // namespace fuzz
