/*
 * Checks the m_dorvel_box module, which solves the same kind of system with optional bounds on
 * each variable and can return the x of its best epoch as a third output. Inputs are built by name
 * in Call, changed per test and passed to a freshly loaded module, except where one load must
 * serve two calls to show that the random sequence continues. Expected results come from
 * dorvel_bounded() called directly, from m_dorvel for calls without bounds, and from a shorter run
 * for the best epoch. These comparisons need one worker and equal generator states at the start.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dorvel.h"
#include "module_loader.h"
#include "reference.h"
#include "refusals.h"
#include "utl.h"

namespace {

using subhost::Array;

// The first seven names are the inputs of m_dorvel in the same order, so a list cut to seven is a
// valid call of that module.
const std::vector<std::string> kSlots = {"nThread",  "At",          "b",          "x0",        "stepsize",
                                         "maxEpoch", "minResidual", "lowerBound", "upperBound"};

// Six equations in four variables, transposed (column i holds equation i),
// and a box that the unbounded solution leaves.
const uint64_t kN = 4, kM = 6;
const std::vector<double> kAt = {1, 0, 2, 0,  0, 3, 0, 1,  1, 1, 0, 0,  0, 0, 4, 1,  2, 0, 0, -1,  0, 1, 1, 1};
const std::vector<double> kB = {1, -1, 2, 0.5, 3, -2};
// Zero lies within each pair of bounds, on the edge for the first, third and fourth variable, so
// the default start from zeros is already inside the box.
const std::vector<double> kLower = {0, -0.5, 0, -1};
const std::vector<double> kUpper = {0.5, 0.5, 1, 0};

struct Call : NamedInputs<Call> {
    static const std::vector<std::string>& slots() { return kSlots; }

    // direct_solve() repeats the stepsize 1, the threshold -1, the 4 epochs and the start from
    // zeros as literals, and parameter_line() the stepsize. A default changed here must be changed
    // there too, or the comparisons no longer describe the same solve.
    Call() {
        set("nThread", subhost::scalar(1));
        set("At", subhost::sparse(kN, kM, kAt));
        set("b", subhost::column(kB));
        set("x0", subhost::full(0, 0));
        set("stepsize", subhost::scalar(1));
        set("maxEpoch", subhost::scalar(4));
        set("minResidual", subhost::scalar(-1));
        set("lowerBound", subhost::column(kLower));
        set("upperBound", subhost::column(kUpper));
    }
};

// Each call loads the module afresh, from the generator's initial state.
subhost::Result call(const std::vector<const mxArray*>& in, int nlhs = 2, const char* module = "m_dorvel_box") {
    subhost::console_echo(false);
    return LoadedModule(module).call(nlhs, in);
}

// Compares the stored bytes, so agreement up to rounding is not enough.
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

std::string parameter_line(int nThread, int maxEpoch, double minResidual) {
    char line[256];
    std::snprintf(line, sizeof line, "\nnThread=%i, M=%i, N=%i, stepsize=%f, maxEpoch=%i, minResidual=%f\n", nThread,
                  int(kM), int(kN), 1.0, maxEpoch, minResidual);
    return line;
}

TEST(DorvelBoxModule, ArgumentCountsAreCheckedFirstInputsBeforeOutputs) {
    const std::string inputs = "MATLAB:dorvel_box: 9 inputs required.";
    const std::string outputs = "MATLAB:dorvel_box: 2 outputs required.";
    const std::string tooMany = "MATLAB:dorvel_box: at most 3 outputs (x, residualHistory, bestX).";
    struct Case {
        int nrhs, nlhs;
        std::string error;
    };
    // Seven inputs, enough for m_dorvel, are refused here: the bounds may be empty but not left
    // out. Where both counts are wrong, as with 8 and 1, the inputs are reported. Too few outputs
    // and too many have different messages, and 3 outputs are missing from the cases because they
    // are accepted.
    const Case cases[] = {{7, 2, inputs}, {8, 2, inputs}, {10, 2, inputs}, {0, 0, inputs},
                          {8, 1, inputs}, {9, 1, outputs}, {9, 4, tooMany}, {9, 0, outputs}};
    for (const Case& c : cases) {
        Call call_;
        call_.set("lowerBound", subhost::column({1}));  // refusable as well: the counts still come first
        std::vector<const mxArray*> in = call_.list();
        // Shortens the list or appends the thread count again. At nine it changes nothing, and the
        // short lower bound is then still among the inputs.
        in.resize(size_t(c.nrhs), in[0]);
        expect_refused_cleanly(call(in, c.nlhs), c.error, std::to_string(c.nrhs) + " in, " + std::to_string(c.nlhs) + " out");
    }
}

TEST(DorvelBoxModule, InvalidInputsAreRefusedBeforeAnythingIsPrintedOrCreated) {
    using subhost::Class;
    using namespace refusal;
    // A scalar bound is not spread over the variables as a scalar x0 is; it counts as one element
    // where four are needed. The class is checked before emptiness: an empty double array means no
    // bound, yet an empty char or sparse array is refused.
    const std::vector<BadInput> cases = {
        {"nThread", [] { return subhost::scalar(0); }, "must be at least 1."},
        {"At", [] { return subhost::full(kN, kM, kAt); }, kNotSparse},
        {"b", [] { return subhost::column({1, -1, 2, 0.5, 3}); }, "must have at least 6 elements."},
        {"x0", [] { return subhost::of_class(Class::Int32, 1, 1); }, kNotFull},
        {"stepsize", [] { return subhost::full(1, 0); }, kEmpty},
        {"maxEpoch", [] { return subhost::scalar(NAN); }, kNotCount},
        {"minResidual", [] { return subhost::of_class(Class::Struct, 1, 1); }, kNotFull},
        {"lowerBound", [] { return subhost::column({0, 0, 0}); }, "must have at least 4 elements."},
        {"lowerBound", [] { return subhost::scalar(0); }, "must have at least 4 elements."},
        {"lowerBound", [] { return subhost::sparse(kN, 1, {0, 0, 0, 0}); }, kNotFull},
        {"lowerBound", [] { return subhost::complex_full(kN, 1); }, kNotFull},
        {"lowerBound", [] { return subhost::of_class(Class::Char, 0, 0); }, kNotFull},
        {"upperBound", [] { return subhost::row({1, 1, 1}); }, "must have at least 4 elements."},
        {"upperBound", [] { return subhost::of_class(Class::Logical, kN, 1); }, kNotFull},
        {"upperBound", [] { return subhost::sparse(0, 0, {}); }, kNotFull},
    };
    const size_t live = subhost::live_arrays();
    for (const BadInput& c : cases) {
        Call in;
        in.set(c.name, c.make());
        expect_refused_cleanly(call(in.list()), refusal_text("dorvel_box", position_of(kSlots, c.name), c), c.name);
    }
    // Neither the inputs, which end with each round, nor anything made by a refused call may
    // remain.
    EXPECT_EQ(subhost::live_arrays(), live);
}

// The one-worker result of the solver itself, from a given generator state.
std::vector<double> direct_solve(unsigned seed, const std::vector<double>& lower, const std::vector<double>& upper,
                                 std::vector<double>* history) {
    const Csc At = Csc::from_dense(kN, kM, kAt);
    // Zeros match the empty x0 of the default call. The solver overwrites them with the solution.
    std::vector<double> x(kN, 0.0);
    history->assign(4, 0.0);
    g_seed = seed;
    // An empty vector is turned into nullptr explicitly, the solver's sign for no bound on that
    // side, because data() of an empty vector need not be null. The result is the number of epochs
    // run, to which the history is then cut.
    const uint64_t nEpoch = dorvel_bounded(1, kM, kN, At.values.data(), At.rowIndex.data(), At.colStart.data(), 1.0,
                                           -1.0, kB.data(), lower.empty() ? nullptr : lower.data(),
                                           upper.empty() ? nullptr : upper.data(), x.data(), 4, history->data());
    history->resize(nEpoch);
    return x;
}

TEST(DorvelBoxModule, OneWorkerMatchesTheSolverAcrossCalls) {
    std::vector<double> h1, h2;
    const std::vector<double> x1 = direct_solve(0, kLower, kUpper, &h1);
    // The argument is read before the function sets the generator again, so this solve starts
    // where the first one stopped.
    const std::vector<double> x2 = direct_solve(unsigned(g_seed), kLower, kUpper, &h2);
    subhost::console_echo(false);
    // One load serves both calls. The call() helper would load the module anew and give the first
    // result twice.
    LoadedModule module("m_dorvel_box");
    const Call c;
    const subhost::Result first = module.call(2, c.list());
    const subhost::Result second = module.call(2, c.list());
    ASSERT_FALSE(first.raised) << first.error;
    ASSERT_FALSE(second.raised) << second.error;
    EXPECT_TRUE(same_bits(subhost::values(first.outputs[0].get()), x1));
    EXPECT_TRUE(same_bits(subhost::values(first.outputs[1].get()), h1));
    EXPECT_TRUE(same_bits(subhost::values(second.outputs[0].get()), x2)) << "a second call continues the sequence";
    EXPECT_TRUE(same_bits(subhost::values(second.outputs[1].get()), h2));
    // There is no tolerance: a variable held at its bound must equal it exactly, and one step of
    // rounding outside the box would fail.
    for (size_t j = 0; j < kN; ++j) EXPECT_TRUE(x1[j] >= kLower[j] && x1[j] <= kUpper[j]) << j;
    EXPECT_TRUE(first.console.starts_with(parameter_line(1, 4, -1) + "\nin dorvel() ... \n")) << first.console;
}

// Bounds that are empty in any shape are none, and a call without bounds is
// m_dorvel's: the same bits and console text. Bounds longer than N are read
// for their first N values.
TEST(DorvelBoxModule, BoundShapesAndTheCallWithoutBounds) {
    const Call base;
    std::vector<const mxArray*> plain = base.list();
    // Cuts off the two bounds. The pointers belong to base, which therefore has to stay alive for
    // the call.
    plain.resize(7);
    const subhost::Result unbounded = call(plain, 2, "m_dorvel");
    ASSERT_FALSE(unbounded.raised) << unbounded.error;
    struct Case {
        Array lower, upper;
        bool bounded;
    };
    // The infinite lower bound limits nothing, so it must give the unbounded result. The surplus
    // 99 and -99 would form a box nothing fits into if they were used. The 2 x 2 and 1 x 4 arrays
    // hold the usual bounds in column order: for a bound the number of elements counts, whereas an
    // x0 of 2 x 2 is ignored.
    std::vector<Case> cases;
    cases.push_back({subhost::full(0, 0), subhost::full(0, 0), false});
    cases.push_back({subhost::full(0, kN), subhost::full(kN, 0), false});
    cases.push_back({subhost::column(std::vector<double>(kN, -INFINITY)), subhost::full(0, 0), false});
    cases.push_back({subhost::column({0, -0.5, 0, -1, 99}), subhost::row({0.5, 0.5, 1, 0, -99, -99}), true});
    cases.push_back({subhost::full(2, 2, kLower), subhost::full(1, 4, kUpper), true});
    std::vector<double> h;
    const std::vector<double> boxed = direct_solve(0, kLower, kUpper, &h);
    for (size_t k = 0; k < cases.size(); ++k) {
        Call c;
        // The arrays are moved out of the case, so after this line only its bounded flag may be
        // used.
        c.set("lowerBound", std::move(cases[k].lower)).set("upperBound", std::move(cases[k].upper));
        const subhost::Result r = call(c.list());
        ASSERT_FALSE(r.raised) << k << ": " << r.error;
        EXPECT_EQ(mxGetM(r.outputs[0].get()), kN);
        EXPECT_EQ(mxGetN(r.outputs[0].get()), 1u);
        EXPECT_EQ(mxGetN(r.outputs[1].get()), 1u);
        const std::vector<double> x = subhost::values(r.outputs[0].get());
        if (cases[k].bounded) {
            EXPECT_TRUE(same_bits(x, boxed)) << k;
        } else {
            EXPECT_TRUE(same_bits(x, subhost::values(unbounded.outputs[0].get()))) << k;
            EXPECT_TRUE(same_bits(subhost::values(r.outputs[1].get()), subhost::values(unbounded.outputs[1].get())));
            // Equal text means that the module says nothing of its own about bounds that are
            // absent or have no effect.
            EXPECT_EQ(r.console, unbounded.console);
        }
        EXPECT_EQ(r.reclaimed, 0u);
    }
}

TEST(DorvelBoxModule, SolvesThatRunNoEpochEndInAnError) {
    for (int nlhs : {2, 3})
        for (double nThread : {1.0, 7.0}) {
            Call c;
            // One thread is paired with 0 epochs and 7 threads with 4, so each solve fails for one
            // reason alone: nothing to run, or more threads than the 6 equations.
            c.set("nThread", subhost::scalar(nThread)).set("maxEpoch", subhost::scalar(nThread == 1.0 ? 0 : 4));
            const subhost::Result r = call(c.list(), nlhs);
            EXPECT_TRUE(r.raised);
            EXPECT_EQ(r.error, "MATLAB:error in computing.");
            // The number equals the outputs asked for: 2 arrays without bestX and 3 with it.
            EXPECT_EQ(r.reclaimed, uint64_t(nlhs)) << "x, the temporary history (and bestX) are left to the host";
        }
}

// The epoch MATLAB's [~, k] = min(h) names: the first of the least values
// (the histories here hold no NaN).
size_t first_least(const std::vector<double>& h) {
    // The strict comparison keeps the earlier of two equal values, and the result counts from 1:
    // {5, 2, 3, 2} gives 2. The history must hold at least one value, since an empty one would
    // also give 1.
    size_t k = 0;
    for (size_t e = 1; e < h.size(); ++e)
        if (h[e] < h[k]) k = e;
    return k + 1;
}

// A third output is x after the best epoch: the x that a call of as many
// epochs as that one returns, from the same generator state (a fresh load).
// x, the history and the console text are those of the two-output call. With
// bounds and without, where the last epoch is worse than the best.
TEST(DorvelBoxModule, ThirdOutputIsTheXOfTheEpochOfLeastResidual) {
    struct Case {
        const char* name;
        bool bounded;
        double stepsize;
    };
    for (const Case& c : {Case{"in the box", true, 1.0}, Case{"no bound", false, 1.9}}) {
        Call in;
        in.set("maxEpoch", subhost::scalar(12)).set("stepsize", subhost::scalar(c.stepsize));
        if (!c.bounded) in.set("lowerBound", subhost::full(0, 0)).set("upperBound", subhost::full(0, 0));
        // Both calls load the module afresh and so draw the same random sequence; asking for the
        // third output must not change the draws or the text.
        const subhost::Result two = call(in.list(), 2);
        const subhost::Result three = call(in.list(), 3);
        ASSERT_FALSE(two.raised || three.raised) << c.name << ": " << two.error << three.error;
        ASSERT_EQ(three.outputs.size(), 3u);
        EXPECT_TRUE(same_bits(subhost::values(three.outputs[0].get()), subhost::values(two.outputs[0].get())));
        const std::vector<double> h = subhost::values(three.outputs[1].get());
        EXPECT_TRUE(same_bits(h, subhost::values(two.outputs[1].get())));
        EXPECT_EQ(three.console, two.console);
        EXPECT_EQ(mxGetM(three.outputs[2].get()), kN);
        EXPECT_EQ(mxGetN(three.outputs[2].get()), 1u);

        const size_t epoch = first_least(h);
        // Without this the best x could be the last x, and a module that returned the last one
        // twice would pass.
        ASSERT_LT(h[epoch - 1], h.back()) << c.name << ": the fixture needs a last epoch worse than the best";
        // The count from 1 serves directly as the number of epochs: if the seventh value is the
        // least, a run of 7 epochs ends with the x that the longer run had at that point.
        in.set("maxEpoch", subhost::scalar(double(epoch)));
        const subhost::Result upTo = call(in.list(), 2);
        ASSERT_FALSE(upTo.raised) << upTo.error;
        EXPECT_TRUE(same_bits(subhost::values(three.outputs[2].get()), subhost::values(upTo.outputs[0].get())))
            << c.name << ", epoch " << epoch;
    }
}

TEST(DorvelBoxModuleFile, ExportsOnlyMexFunction) {
    LoadedModule module("m_dorvel_box");
    const DynamicSymbols symbols = dynamic_symbols(module.path());
    ASSERT_FALSE(symbols.text.empty()) << "the symbol table could not be read (on Linux readelf is needed)";
    // mexFunction is the entry a host looks up, so no other function needs to be visible from
    // outside.
    ASSERT_EQ(symbols.definedFunctions.size(), 1u);
    EXPECT_NE(symbols.definedFunctions[0].find(exported_entry("mexFunction", "MEX")), std::string::npos);
    for (const char* name : {"mxGetIr", "mxGetJc", "mxCreateDoubleMatrix"})
        EXPECT_NE(symbols.text.find(imported_entry(name, "v7.3")), std::string::npos) << name;
    // The module must load by itself, with no further library placed next to it.
    EXPECT_TRUE(symbols.foreignLibraries.empty());
}

}  // namespace
