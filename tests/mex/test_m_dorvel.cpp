/*
 * Drives the m_dorvel module as a host would and checks its refusals, outputs, console text and
 * exported symbols. Call holds a valid set of named inputs; a test replaces the few it is about
 * and passes the list to a loaded module. Results are compared with fixed values, with other calls
 * or with dorvel() called directly. The last two rely on the random generator: a fresh load begins
 * from its initial state and further calls of the same load continue the sequence, so the number
 * and order of calls matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dorvel.h"
#include "module_loader.h"
#include "refusals.h"
#include "reference.h"
#include "utl.h"

namespace {

using subhost::Array;

// This is the positional order of the inputs. The position of a name in it also goes into the
// expected refusal text, so reordering the list changes both the calls and the messages.
const std::vector<std::string> kSlots = {"nThread", "At", "b", "x0", "stepsize", "maxEpoch", "minResidual"};

// Six equations in four variables, as the module takes them: the 4 x 6
// transpose, column i holding equation i. M and N differ so that the
// parameter line shows which is which.
const uint64_t kN = 4, kM = 6;
const std::vector<double> kAt = {1, 0, 2, 0,  0, 3, 0, 1,  1, 1, 0, 0,  0, 0, 4, 1,  2, 0, 0, -1,  0, 1, 1, 1};
const std::vector<double> kB = {1, -1, 2, 0.5, 3, -2};

struct Call : NamedInputs<Call> {
    static const std::vector<std::string>& slots() { return kSlots; }

    // Each slot gets a valid value, so a test sets just what it is about. The empty x0 means a
    // start from zeros. A squared norm cannot be at or below -1, so the default minResidual never
    // stops a solve and all 4 epochs run.
    Call() {
        set("nThread", subhost::scalar(1));
        set("At", subhost::sparse(kN, kM, kAt));
        set("b", subhost::column(kB));
        set("x0", subhost::full(0, 0));
        set("stepsize", subhost::scalar(1));
        set("maxEpoch", subhost::scalar(4));
        set("minResidual", subhost::scalar(-1));
    }
};

class DorvelModule : public ::testing::Test {
protected:
    void SetUp() override { subhost::console_echo(false); }
    // Each call loads the module afresh: every call starts from the
    // generator's initial state, so results of different calls compare.
    static subhost::Result call(const Call& c, int nlhs = 2) { return LoadedModule("m_dorvel").call(nlhs, c.list()); }
    // Takes the bare list, for calls whose number of inputs is wrong and which a Call cannot
    // express.
    static subhost::Result call(const std::vector<const mxArray*>& in, int nlhs) {
        return LoadedModule("m_dorvel").call(nlhs, in);
    }
};

// The line printed ahead of the solver's own text. The counts are the integers left after
// truncation, and %f gives six decimals: a stepsize of 1.5 appears as 1.500000 and a threshold of
// 1e6 as 1000000.000000.
std::string parameter_line(int nThread, int M, int N, double stepsize, int maxEpoch, double minResidual) {
    char line[256];
    std::snprintf(line, sizeof line, "\nnThread=%i, M=%i, N=%i, stepsize=%f, maxEpoch=%i, minResidual=%f\n", nThread, M,
                  N, stepsize, maxEpoch, minResidual);
    return line;
}

// Gives one line for each epoch that ran, while the total in brackets stays the number asked for:
// a solve stopped after the first of 4 epochs shows (1/4). The residuals are taken from the
// returned history, so console and history are checked against each other.
std::string epoch_lines(const std::vector<double>& history, int maxEpoch) {
    std::string text;
    for (size_t e = 0; e < history.size(); ++e) {
        char line[160];
        std::snprintf(line, sizeof line, "begin epoch(%i/%i)......compute residual......done: residual (||Ax-b||^2) = %f\n",
                      int(e + 1), maxEpoch, history[e]);
        text += line;
    }
    return text;
}

// For results that must be reproduced exactly: there is no tolerance for rounding, and even a zero
// of the other sign counts as a difference.
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST_F(DorvelModule, ArgumentCountsAreCheckedFirstInputsBeforeOutputs) {
    const std::string inputs = "MATLAB:dorvel: 7 inputs required.";
    const std::string outputs = "MATLAB:dorvel: 2 outputs required.";
    struct Case {
        int nrhs, nlhs;
        bool badInputs;  // a refusable input as well: the counts still come first
        std::string error;
    };
    // With 6 inputs and 1 output both counts are wrong and the message is the one about inputs,
    // which fixes the order of the two checks. The accepted pair, 7 and 2, is left out.
    const Case cases[] = {
        {6, 2, false, inputs}, {8, 2, false, inputs},  {0, 2, false, inputs}, {6, 1, false, inputs},
        {8, 0, false, inputs}, {7, 1, false, outputs}, {7, 3, false, outputs}, {7, 0, false, outputs},
        {7, 1, true, outputs}, {6, 2, true, inputs},
    };
    const size_t live = subhost::live_arrays();
    for (const Case& c : cases) {
        Call call;
        if (c.badInputs) call.set("nThread", subhost::scalar(NAN)).set("At", subhost::full(kN, kM, kAt));
        std::vector<const mxArray*> in = call.list();
        const mxArray* extra = in[0];
        // Cuts the list for 6 or 0 inputs and lengthens it for 8 with the thread count repeated.
        // The 7-input cases keep the list as it is.
        in.resize(size_t(c.nrhs), extra);
        expect_refused_cleanly(this->call(in, c.nlhs), c.error,
                               std::to_string(c.nrhs) + " in, " + std::to_string(c.nlhs) + " out");
    }
    EXPECT_EQ(subhost::live_arrays(), live);
}

TEST_F(DorvelModule, InvalidInputsAreRefusedBeforeAnythingIsPrintedOrCreated) {
    using subhost::Class;
    using namespace refusal;
    // The arrays are made by functions, one case at a time, so none exists yet when the live
    // arrays are counted. For the counts, the sign is checked before truncation: -0.5 is no count,
    // although it would truncate to zero, while 0.9 is a count that becomes 0 and fails the
    // minimum of 1. Both 2e19 and 1.9e19 lie above 2^64, about 1.845e19, and are no counts either;
    // 2^61 does fit in 64 bits and meets the separate limit on epochs instead.
    const std::vector<BadInput> cases = {
        {"nThread", [] { return subhost::of_class(Class::Char, 1, 1); }, kNotFull},
        {"nThread", [] { return subhost::complex_full(1, 1); }, kNotFull},
        {"nThread", [] { return subhost::sparse(1, 1, {2}); }, kNotFull},
        {"nThread", [] { return subhost::full(0, 0); }, kEmpty},
        {"nThread", [] { return subhost::scalar(NAN); }, kNotCount},
        {"nThread", [] { return subhost::scalar(INFINITY); }, kNotCount},
        {"nThread", [] { return subhost::scalar(-1); }, kNotCount},
        {"nThread", [] { return subhost::scalar(2e19); }, kNotCount},
        {"nThread", [] { return subhost::scalar(0); }, "must be at least 1."},
        {"nThread", [] { return subhost::scalar(0.9); }, "must be at least 1."},
        {"At", [] { return subhost::full(kN, kM, kAt); }, kNotSparse},
        {"At", [] { return subhost::of_class(Class::Logical, kN, kM); }, kNotSparse},
        {"At", [] { return subhost::of_class(Class::Cell, kN, kM); }, kNotSparse},
        {"b", [] { return subhost::column({1, -1, 2, 0.5, 3}); }, "must have at least 6 elements."},
        {"b", [] { return subhost::full(0, 0); }, "must have at least 6 elements."},
        {"b", [] { return subhost::complex_full(kM, 1); }, kNotFull},
        {"b", [] { return subhost::sparse(kM, 1, {1, 1, 1, 1, 1, 1}); }, kNotFull},
        {"x0", [] { return subhost::of_class(Class::Int32, 1, 1); }, kNotFull},
        {"x0", [] { return subhost::sparse(kN, 1, {1, 1, 1, 1}); }, kNotFull},
        {"x0", [] { return subhost::complex_full(kN, 1); }, kNotFull},
        {"stepsize", [] { return subhost::full(1, 0); }, kEmpty},
        {"stepsize", [] { return subhost::of_class(Class::Char, 1, 3); }, kNotFull},
        {"maxEpoch", [] { return subhost::scalar(NAN); }, kNotCount},
        {"maxEpoch", [] { return subhost::scalar(-INFINITY); }, kNotCount},
        {"maxEpoch", [] { return subhost::scalar(-0.5); }, kNotCount},
        {"maxEpoch", [] { return subhost::scalar(1.9e19); }, kNotCount},
        {"maxEpoch", [] { return subhost::scalar(0x1p61); }, "must be below 2^60."},
        {"maxEpoch", [] { return subhost::of_class(Class::Double, 0, 1); }, kEmpty},
        {"minResidual", [] { return subhost::full(0, 3); }, kEmpty},
        {"minResidual", [] { return subhost::of_class(Class::Struct, 1, 1); }, kNotFull},
    };
    const size_t live = subhost::live_arrays();
    for (const BadInput& c : cases) {
        Call call;
        call.set(c.name, c.make());
        // The expected text is built from the function name, the position of the slot and the
        // case, so a refusal that blames another input fails the test.
        expect_refused_cleanly(this->call(call), refusal_text("dorvel", position_of(kSlots, c.name), c), c.name);
    }
    // Each Call has released its inputs by now, so a higher number would mean that a refused call
    // left an array behind.
    EXPECT_EQ(subhost::live_arrays(), live);
}

TEST_F(DorvelModule, StartingPointShapes) {
    // With stepsize 0 the solution output is the starting point as filled in.
    Call c;
    c.set("stepsize", subhost::scalar(0)).set("maxEpoch", subhost::scalar(1));
    const std::vector<double> start = {0.5, -1, 2, 0.25};
    const std::vector<double> zeros(kN, 0.0);
    struct Case {
        size_t m, n;
        std::vector<double> values, expected;
    };
    // A 1 x 1 value fills all four variables, and a row or column of exactly N values is copied.
    // The other shapes give zeros without an error, even 2 x 2, which holds four values: the shape
    // decides, not the number of elements.
    const Case cases[] = {
        {0, 0, {}, zeros},
        {1, 1, {2.5}, std::vector<double>(kN, 2.5)},
        {1, kN, start, start},
        {kN, 1, start, start},
        {1, kN + 1, {1, 2, 3, 4, 5}, zeros},
        {kN + 1, 1, {1, 2, 3, 4, 5}, zeros},
        {kN, 2, {1, 2, 3, 4, 5, 6, 7, 8}, zeros},
        {2, 2, {1, 2, 3, 4}, zeros},
        {1, 3, {1, 2, 3}, zeros},
        {0, kN, {}, zeros},
        {kN, 0, {}, zeros},
    };
    for (const Case& k : cases) {
        const subhost::Result r = call(Call(c).set("x0", subhost::full(k.m, k.n, k.values)));
        ASSERT_FALSE(r.raised) << k.m << "x" << k.n << ": " << r.error;
        EXPECT_EQ(mxGetM(r.outputs[0].get()), kN);
        EXPECT_EQ(mxGetN(r.outputs[0].get()), 1u);
        EXPECT_TRUE(same_bits(subhost::values(r.outputs[0].get()), k.expected)) << k.m << "x" << k.n;
        // The solver's first text must follow the parameter line directly, which leaves no room
        // for a warning about an ignored x0.
        EXPECT_TRUE(r.console.starts_with(parameter_line(1, kM, kN, 0.0, 1, -1.0) + "\nin dorvel() ... \n"))
            << "no message about the shape";
        EXPECT_EQ(r.reclaimed, 0u);
    }

    // One variable: the 1 x 1 starting point is the scalar, which is also its copy.
    Call one;
    // At is 1 x 3 here, so N is 1 and M is 3. The right-hand side is a row, which is accepted as
    // well as a column.
    one.set("At", subhost::sparse(1, 3, {1, 2, -1})).set("b", subhost::row({1, 2, 3}));
    one.set("stepsize", subhost::scalar(0)).set("x0", subhost::scalar(0.75));
    const subhost::Result r = call(one);
    ASSERT_FALSE(r.raised) << r.error;
    EXPECT_EQ(subhost::values(r.outputs[0].get()), std::vector<double>{0.75});
}

// 2.7 becomes 2 threads and 10.9 becomes 10 epochs. The default threshold cannot stop the solve,
// so the last epoch line reads 10/10 and the history has exactly ten rows.
TEST_F(DorvelModule, FractionalCountsAreTruncated) {
    const subhost::Result r =
        call(Call().set("nThread", subhost::scalar(2.7)).set("maxEpoch", subhost::scalar(10.9)));
    ASSERT_FALSE(r.raised) << r.error;
    EXPECT_TRUE(r.console.starts_with(parameter_line(2, kM, kN, 1.0, 10, -1.0)));
    EXPECT_NE(r.console.find("\n2 threads are solving the problem ...\n"), std::string::npos);
    EXPECT_NE(r.console.find("begin epoch(10/10)"), std::string::npos);
    EXPECT_EQ(mxGetM(r.outputs[1].get()), 10u);
    EXPECT_EQ(mxGetN(r.outputs[1].get()), 1u);
}

TEST_F(DorvelModule, SolvesThatRunNoEpochEndInAnError) {
    struct Case {
        double nThread, maxEpoch;
        std::string solveText;
    };
    // The first two cases ask for no epoch, the second because 0.5 truncates to 0. The third has
    // more threads than the 6 equations, so the solver gives up before it announces its threads
    // and prints no closing line.
    const Case cases[] = {
        {1, 0, "\nin dorvel() ... \n\n1 threads are solving the problem ...\n\nfinish\n"},
        {3, 0.5, "\nin dorvel() ... \n\n3 threads are solving the problem ...\n\nfinish\n"},
        {7, 4, "\nin dorvel() ... \n\nnThread(7) should be no greater than M(6)\n"},
    };
    for (const Case& c : cases) {
        const subhost::Result r =
            call(Call().set("nThread", subhost::scalar(c.nThread)).set("maxEpoch", subhost::scalar(c.maxEpoch)));
        EXPECT_TRUE(r.raised);
        EXPECT_EQ(r.error, "MATLAB:error in computing.");
        // The whole console text is compared, which also shows that nothing is printed after the
        // solver has returned without an epoch.
        EXPECT_EQ(r.console, parameter_line(int(c.nThread), kM, kN, 1.0, int(c.maxEpoch), -1.0) + c.solveText);
        EXPECT_EQ(r.reclaimed, 2u) << "output 1 and the temporary history are left to the host";
    }
}

TEST_F(DorvelModule, StopAtTheThresholdGivesOneRowPerEpochRun) {
    Call c;
    c.set("maxEpoch", subhost::scalar(30));
    const subhost::Result all = call(c);
    ASSERT_FALSE(all.raised) << all.error;
    const std::vector<double> h = subhost::values(all.outputs[1].get());
    ASSERT_EQ(h.size(), 30u);
    // The residual of this inconsistent system goes up and down, so the stop
    // comes at the first epoch whose value is not above the threshold.
    for (size_t at : {0u, 3u, 15u}) {
        const double threshold = h[at];
        // Finds the number of epochs the stop should take. The search ends at the latest at k = at
        // + 1, where the value equals the threshold. With at = 3, a second value already at or
        // below the fourth gives k = 2, and the history must then have two rows.
        size_t k = 1;
        while (h[k - 1] > threshold) ++k;
        // One worker and a fresh load repeat the same sequence as the long solve, so the shorter
        // history must be its beginning, bit for bit. With more workers that would not have to
        // hold.
        const subhost::Result r = call(Call(c).set("minResidual", subhost::scalar(threshold)));
        ASSERT_FALSE(r.raised) << r.error;
        const std::vector<double> stopped = subhost::values(r.outputs[1].get());
        ASSERT_EQ(stopped.size(), k);
        EXPECT_TRUE(same_bits(stopped, std::vector<double>(h.begin(), h.begin() + k)));
        EXPECT_LE(stopped.back(), threshold);
        EXPECT_TRUE(r.console.ends_with("\nachieved the minimum residual value\n\nfinish\n"));
        EXPECT_EQ(r.reclaimed, 0u);
    }
}

// The two solves stand in blocks of their own so that their inputs and results are gone before the
// live arrays are counted at the end.
TEST_F(DorvelModule, ConsoleTextAndOutputsOfASmallSolve) {
    const size_t live = subhost::live_arrays();
    {
        Call c;
        c.set("nThread", subhost::scalar(2)).set("maxEpoch", subhost::scalar(2)).set("stepsize", subhost::scalar(1.5));
        const subhost::Result r = call(c);
        ASSERT_FALSE(r.raised) << r.error;
        ASSERT_EQ(r.outputs.size(), 2u);
        EXPECT_EQ(r.reclaimed, 0u) << "the temporary history is destroyed by the module";
        EXPECT_EQ(mxGetM(r.outputs[0].get()), kN);
        EXPECT_EQ(mxGetN(r.outputs[0].get()), 1u);
        EXPECT_EQ(mxGetN(r.outputs[1].get()), 1u);
        const std::vector<double> h = subhost::values(r.outputs[1].get());
        ASSERT_EQ(h.size(), 2u);
        EXPECT_EQ(r.console, parameter_line(2, 6, 4, 1.5, 2, -1.0) +
                                 "\nin dorvel() ... \n\n2 threads are solving the problem ...\n" + epoch_lines(h, 2) +
                                 "\nfinish\n");
    }
    {
        // The threshold of 1e6 is far above any residual of this small system, so the first epoch
        // ends the solve. The history shrinks to one row while the epoch line still counts to 4.
        const subhost::Result r = call(Call().set("minResidual", subhost::scalar(1e6)));
        ASSERT_FALSE(r.raised) << r.error;
        const std::vector<double> h = subhost::values(r.outputs[1].get());
        ASSERT_EQ(h.size(), 1u);
        EXPECT_EQ(r.console, parameter_line(1, 6, 4, 1.0, 4, 1e6) +
                                 "\nin dorvel() ... \n\n1 threads are solving the problem ...\n" + epoch_lines(h, 4) +
                                 "\nachieved the minimum residual value\n\nfinish\n");
        EXPECT_EQ(r.reclaimed, 0u);
    }
    EXPECT_EQ(subhost::live_arrays(), live);
}

// The same call made directly on the solver from a given generator state.
std::vector<double> direct_solve(unsigned seed, std::vector<double>* history, const std::vector<double>& x0,
                                 uint64_t maxEpoch, double stepsize) {
    const Csc At = Csc::from_dense(kN, kM, kAt);
    // The solver works on x in place, so the caller's starting point is copied first and can be
    // used again.
    std::vector<double> x = x0;
    // The solver writes one value per epoch into this buffer, so it must have room for maxEpoch
    // values before the call. Afterwards it is cut to the epochs that ran.
    history->assign(maxEpoch, 0.0);
    // The state must be set before each solve, as the solver leaves it advanced. This is the test
    // program's own generator; the loaded module keeps a separate one.
    g_seed = seed;
    const uint64_t nEpoch = dorvel(1, kM, kN, At.values.data(), At.rowIndex.data(), At.colStart.data(), stepsize, -1.0,
                                   kB.data(), x.data(), maxEpoch, history->data());
    history->resize(nEpoch);
    return x;
}

TEST(DorvelModuleState, OneWorkerMatchesTheDirectSolveAcrossCallsAndReloads) {
    subhost::console_echo(false);
    const std::vector<double> x0 = {0.5, -1, 2, 0.25};
    std::vector<double> h1, h2;
    const std::vector<double> x1 = direct_solve(0, &h1, x0, 4, 0.8);
    // Read before the next direct solve overwrites it. This is the state in which the module
    // should find itself at its second call.
    const uint64_t after1 = g_seed;
    const std::vector<double> x2 = direct_solve(unsigned(after1), &h2, x0, 4, 0.8);
    Call c;
    c.set("x0", subhost::row(x0)).set("stepsize", subhost::scalar(0.8));
    // The second round shows that unloading resets the generator: if the state survived, its first
    // call would give a continuation of the sequence instead of x1.
    for (int load = 0; load < 2; ++load) {
        {
            // The block ends the module's life before the check that it is no longer mapped. The
            // results are declared after the module and so are destroyed before it unloads.
            LoadedModule module("m_dorvel");
            const subhost::Result first = module.call(2, c.list());
            const subhost::Result second = module.call(2, c.list());
            ASSERT_FALSE(first.raised) << first.error;
            ASSERT_FALSE(second.raised) << second.error;
            EXPECT_TRUE(same_bits(subhost::values(first.outputs[0].get()), x1));
            EXPECT_TRUE(same_bits(subhost::values(first.outputs[1].get()), h1));
            EXPECT_TRUE(same_bits(subhost::values(second.outputs[0].get()), x2)) << "a second call continues the sequence";
            EXPECT_TRUE(same_bits(subhost::values(second.outputs[1].get()), h2));
        }
        EXPECT_FALSE(module_is_mapped("m_dorvel")) << "the module must really unload";
    }
}

TEST(DorvelModuleFile, ExportsOnlyMexFunctionAndImportsThe64BitForms) {
    LoadedModule module("m_dorvel");
    const DynamicSymbols symbols = dynamic_symbols(module.path());
    // Stops here if the table is empty, since the search for UNIQUE below would otherwise succeed
    // without having looked at anything.
    ASSERT_FALSE(symbols.text.empty()) << "the symbol table could not be read (on Linux readelf is needed)";
    ASSERT_EQ(symbols.definedFunctions.size(), 1u);
    EXPECT_NE(symbols.definedFunctions[0].find(exported_entry("mexFunction", "MEX")), std::string::npos)
        << symbols.definedFunctions[0];
    // The v7.3 entries are the forms with 64-bit sizes and indices. Linked to the older ones, the
    // module would read the index arrays of a sparse matrix with the wrong width.
    for (const char* name : {"mxGetIr", "mxGetJc", "mxCreateDoubleMatrix"})
        EXPECT_NE(symbols.text.find(imported_entry(name, "v7.3")), std::string::npos) << name;
    // On Linux a symbol of unique binding can keep a library loaded after dlclose, and the
    // generator state would then outlive the unload.
    EXPECT_EQ(symbols.text.find("UNIQUE"), std::string::npos);
    // The first element is read just when the check fails, and then the list has one.
    EXPECT_TRUE(symbols.foreignLibraries.empty()) << symbols.foreignLibraries[0] << " would have to lie beside it";
}

}  // namespace
