/*
 * Drives the loaded MEX module m_sp_trelvic from the host side and checks what a caller can
 * observe: error text, console text, output shapes and values, and the number of arrays left
 * alive. Call holds a complete valid input set, and a test replaces the few slots it is about
 * before passing the list on. The SparseModule fixture loads the module anew for a call, so two
 * runs are comparable; the SparseModuleState tests handle the loading themselves to study what
 * persists between calls. Expected numbers come from a second run or from calling sp_trelvic
 * directly rather than from stored constants. The input list differs by flavour, so inputs are
 * addressed by name.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "flavour.h"
#include "module_loader.h"
#include "reference.h"
#include "refusals.h"
#include "sp_trelvic.h"
#include "utl.h"

namespace {

using subhost::Array;

// The inputs in the order of this flavour's call form.
std::vector<std::string> slot_names() {
    // Without reserved and lambda the inputs after b move up by two: x0 is fifth here and seventh
    // in the longer form. Expected messages therefore take the position from this list instead of
    // a fixed number.
    if (kFlavourMacos) return {"nThread", "A", "At", "b", "x0", "lowerBound", "upperBound", "maxEpoch", "minObj"};
    return {"nThread", "A", "At", "b", "reserved", "lambda", "x0", "lowerBound", "upperBound", "maxEpoch", "minObj"};
}

// A 5 x 4 problem with a known transpose.
const uint64_t kM = 5, kN = 4;
// Stored by column: element (i, j) sits at i + j * kM, so the first five numbers are column 0,
// which is (1, 0, 2, 0, 1). Eleven of the twenty values are nonzero.
const std::vector<double> kA = {1, 0, 2, 0, 1,  0, 3, 0, 1, 0,  1, 1, 0, 0, 2,  0, 0, 4, 1, 1};
std::vector<double> transposed(const std::vector<double>& a, uint64_t m, uint64_t n) {
    std::vector<double> t(m * n);
    // Element (i, j) of an m x n matrix moves to (j, i) of an n x m one. With kA, the 2 at row 2,
    // column 0 goes from index 2 to index 0 + 2 * 4 = 8.
    for (uint64_t i = 0; i < m; ++i)
        for (uint64_t j = 0; j < n; ++j) t[j + i * n] = a[i + j * m];
    return t;
}

// A valid call to start from. Tests write Call(c).set(...) to vary a copy, and reuse c afterwards
// as the unchanged baseline.
struct Call : NamedInputs<Call> {
    static std::vector<std::string> slots() { return slot_names(); }

    // reserved and lambda are set in both forms, also where slot_names() lacks them, so one
    // constructor serves both. maxEpoch 4 and minObj -1 are relied on further down: the history
    // tests expect four rows, and direct_solve() passes the same -1. The 0x0 arrays stand for a
    // start at zero and for absent bounds.
    Call() {
        set("nThread", subhost::scalar(1));
        set("A", subhost::sparse(kM, kN, kA));
        set("At", subhost::sparse(kN, kM, transposed(kA, kM, kN)));
        set("b", subhost::column({1, -1, 2, 0.5, 3}));
        set("reserved", subhost::scalar(0));
        set("lambda", subhost::scalar(0.1));
        set("x0", subhost::full(0, 0));
        set("lowerBound", subhost::full(0, 0));
        set("upperBound", subhost::full(0, 0));
        set("maxEpoch", subhost::scalar(4));
        set("minObj", subhost::scalar(-1));
    }
};

// Base for the tests that need independent calls. Tests that want state to carry over from one
// call to the next must not go through call().
class SparseModule : public ::testing::Test {
protected:
    // Echo is off to keep the test log readable; the text is still captured in Result::console,
    // which several tests compare.
    void SetUp() override { subhost::console_echo(false); }
    // Each call loads the module afresh, so it starts from the generator's
    // initial state and results of different calls compare.
    static subhost::Result call(const Call& c, int nlhs = 2) { return LoadedModule("m_sp_trelvic").call(nlhs, c.list()); }
};

// Tries one input too few and one too many: 8 and 10 for the nine-input form, 10 and 12 for the
// eleven-input form.
TEST_F(SparseModule, WrongInputCountIsRefusedBeforeAnythingElse) {
    const Call c;
    const std::vector<const mxArray*> all = c.list();
    // Read after c has built its arrays, so these are part of the baseline and the comparison at
    // the end sees just what the refused calls left behind.
    const size_t live = subhost::live_arrays();
    for (int delta : {-1, 1}) {
        std::vector<const mxArray*> in = all;
        // The extra input is the first pointer again, not a new array, so the live count is not
        // disturbed by the test itself.
        if (delta < 0) in.pop_back(); else in.push_back(all[0]);
        expect_refused_cleanly(LoadedModule("m_sp_trelvic").call(2, in),
                               kFlavourMacos ? "MATLAB:trelvic: 9 inputs required." : "MATLAB:trelvic: 11 inputs required.",
                               std::to_string(in.size()) + " inputs");
    }
    EXPECT_EQ(subhost::live_arrays(), live);
}

// Replaces one input of an otherwise valid call at a time, so a refusal can be traced to that
// input, and the message must carry its position.
TEST_F(SparseModule, InvalidInputsAreRefusedBeforeAnythingIsCreated) {
    using subhost::Class;
    using namespace refusal;
    // The makers are functions so that the arrays come into being inside the loop, after the live
    // count is read. Some neighbouring values separate two checks: 0.5 threads is an acceptable
    // count that truncates to 0, hence "at least 1", while -0.5 is no count at all. 2e19 lies
    // above 2^64, about 1.8e19, and fails as a count; 2^61 fits and fails the 2^60 limit instead.
    // The all-ones At has the right shape but 20 stored entries against 11 in A.
    const std::vector<BadInput> cases = {
        {"nThread", [] { return subhost::of_class(Class::Char, 1, 1); }, kNotFull},
        {"nThread", [] { return subhost::full(0, 0); }, "must not be empty."},
        {"nThread", [] { return subhost::scalar(NAN); }, kNotCount},
        {"nThread", [] { return subhost::scalar(INFINITY); }, kNotCount},
        {"nThread", [] { return subhost::scalar(-1); }, kNotCount},
        {"nThread", [] { return subhost::scalar(2e19); }, kNotCount},
        {"nThread", [] { return subhost::scalar(0.5); }, "must be at least 1."},
        {"nThread", [] { return subhost::sparse(1, 1, {1}); }, kNotFull},
        {"A", [] { return subhost::full(kM, kN, kA); }, "must be a real sparse double matrix."},
        {"A", [] { return subhost::of_class(Class::Logical, kM, kN); }, "must be a real sparse double matrix."},
        {"At", [] { return subhost::sparse(kM, kN, kA); }, "must be N-by-M, the transpose of input 2 (A)."},
        {"At", [] { return subhost::sparse(kN, kM, std::vector<double>(kM * kN, 1.0)); },
         "must hold as many stored entries as input 2 (A)."},
        {"At", [] { return subhost::of_class(Class::Cell, kN, kM); }, "must be a real sparse double matrix."},
        {"b", [] { return subhost::column({1, 2, 3, 4}); }, "must have at least 5 elements."},
        {"b", [] { return subhost::complex_full(kM, 1); }, kNotFull},
        {"b", [] { return subhost::sparse(kM, 1, {1, 1, 1, 1, 1}); }, kNotFull},
        {"x0", [] { return subhost::of_class(Class::Int32, 1, 1); }, kNotFull},
        {"lowerBound", [] { return subhost::row({0, 0, 0}); }, "must have at least 4 elements."},
        {"upperBound", [] { return subhost::of_class(Class::Struct, 1, 4); }, kNotFull},
        {"maxEpoch", [] { return subhost::scalar(-0.5); }, kNotCount},
        {"maxEpoch", [] { return subhost::scalar(0x1p61); }, "must be below 2^60."},
        {"maxEpoch", [] { return subhost::of_class(Class::Double, 0, 1); }, "must not be empty."},
        {"minObj", [] { return subhost::full(1, 0); }, "must not be empty."},
        {"reserved", [] { return subhost::full(0, 0); }, "must not be empty."},
        {"lambda", [] { return subhost::of_class(Class::Char, 1, 3); }, kNotFull},
    };
    const size_t live = subhost::live_arrays();
    for (const BadInput& c : cases) {
        // position_of gives 0 for a name outside the list, which happens for reserved and lambda
        // in the macOS form.
        if (position_of(slot_names(), c.name) == 0) continue;  // not an input of this form
        Call call;
        call.set(c.name, c.make());
        // this-> is needed because the local variable call hides the fixture's function of the
        // same name.
        expect_refused_cleanly(this->call(call), refusal_text("sp_trelvic", position_of(slot_names(), c.name), c),
                               c.name);
    }
    EXPECT_EQ(subhost::live_arrays(), live);
}

// Covers the accepted forms of x0, a vector of either orientation, 0x0 and a scalar, and then the
// shapes that must be refused.
TEST_F(SparseModule, InitialValueShapes) {
    Call c;
    c.set("maxEpoch", subhost::scalar(1));
    const std::vector<double> start = {0.5, -1, 2, 0.25};
    const subhost::Result asRow = call(Call(c).set("x0", subhost::row(start)));
    const subhost::Result asColumn = call(Call(c).set("x0", subhost::column(start)));
    ASSERT_FALSE(asRow.raised);
    ASSERT_FALSE(asColumn.raised);
    // The solution comes back as a 4 x 1 column even though this start was given as a row.
    EXPECT_EQ(mxGetM(asRow.outputs[0].get()), kN);
    EXPECT_EQ(mxGetN(asRow.outputs[0].get()), 1u);
    EXPECT_EQ(subhost::values(asRow.outputs[0].get()), subhost::values(asColumn.outputs[0].get()));
    const subhost::Result empty = call(Call(c).set("x0", subhost::full(0, 0)));
    const subhost::Result zeros = call(Call(c).set("x0", subhost::scalar(0)));
    EXPECT_EQ(subhost::values(empty.outputs[0].get()), subhost::values(zeros.outputs[0].get()));
    // 2x2 holds the right four elements but is no vector; 0x4 and 4x0 are empty, yet only 0x0
    // means "start at zero"; 1x3 and 5x1 have the wrong length.
    for (auto [m, n] : {std::pair{2, 2}, {0, 4}, {4, 0}, {1, 3}, {5, 1}}) {
        const subhost::Result r = call(Call(c).set("x0", subhost::full(m, n)));
        EXPECT_TRUE(r.raised);
        EXPECT_EQ(r.error, "MATLAB:error in the initial value.") << m << "x" << n;
        EXPECT_EQ(r.reclaimed, 1u) << "output 1 exists when the initial value is refused";
    }
}

TEST_F(SparseModule, EmptyBoundsOfEitherShapeAreAbsent) {
    Call c;
    // Starting at 50 puts x far above the 0.1 cap tried at the end, so the cap has something to
    // pull down.
    c.set("x0", subhost::scalar(50));
    const subhost::Result free = call(c);
    // Bounds are more lenient than x0: 0x4 and 4x0 are refused there but mean "no bound" here.
    // Equal results with the unbounded run show that the empty arrays had no effect.
    for (auto [m, n] : {std::pair{0, 0}, {0, 4}, {4, 0}}) {
        const subhost::Result r = call(Call(c).set("lowerBound", subhost::full(m, n)).set("upperBound", subhost::full(m, n)));
        ASSERT_FALSE(r.raised) << r.error;
        EXPECT_EQ(subhost::values(r.outputs[0].get()), subhost::values(free.outputs[0].get()));
    }
    const subhost::Result capped = call(Call(c).set("upperBound", subhost::row({0.1, 0.1, 0.1, 0.1})));
    for (double v : subhost::values(capped.outputs[0].get())) EXPECT_LE(v, 0.1);
}

// With one output requested the module still needs room for the history and has to free it itself,
// so nothing may be left for the host to reclaim. With two, the history is handed over as a 4 x 1
// column.
TEST_F(SparseModule, OutputsAndTheTemporaryHistory) {
    const Call c;
    const subhost::Result one = call(c, 1);
    ASSERT_FALSE(one.raised);
    EXPECT_EQ(one.outputs.size(), 1u);
    EXPECT_EQ(one.reclaimed, 0u) << "the temporary history is destroyed by the module";
    const subhost::Result two = call(c, 2);
    ASSERT_EQ(two.outputs.size(), 2u);
    EXPECT_EQ(mxGetM(two.outputs[1].get()), 4u);
    EXPECT_EQ(mxGetN(two.outputs[1].get()), 1u);
    EXPECT_EQ(two.reclaimed, 0u);
}

TEST_F(SparseModule, StopByMinObjGivesOneRowPerEpochRun) {
    Call c;
    c.set("maxEpoch", subhost::scalar(50));
    // minObj is still -1 here, so the run goes through its 50 epochs and yields the reference
    // history.
    const subhost::Result full = call(c);
    const std::vector<double> h = subhost::values(full.outputs[1].get());
    ASSERT_EQ(h.size(), 50u);
    for (int k : {1, 3}) {
        // Takes the objective reached after epoch k as the new limit. The fresh load and single
        // worker repeat the same sequence, so the run meets the limit at epoch k: for k = 3 it is
        // h[2], and the history must have 3 rows, not 50. This needs the earlier entries to lie
        // above h[k - 1].
        const subhost::Result r = call(Call(c).set("minObj", subhost::scalar(h[k - 1])));
        ASSERT_FALSE(r.raised);
        const std::vector<double> stopped = subhost::values(r.outputs[1].get());
        ASSERT_EQ(stopped.size(), size_t(k));
        EXPECT_LE(stopped.back(), h[k - 1]);
        EXPECT_NE(r.console.find("\nachieved the minimum object value\n"), std::string::npos);
        EXPECT_NE(r.console.find("\nnEpoch=" + std::to_string(k) + "\n"), std::string::npos);
    }
}

TEST_F(SparseModule, FailedSolvesPrintTheirCountAndRaise) {
    // Zero is a valid count, so the input checks let it pass; the solve then runs no epoch, and
    // the error follows its closing text. Two arrays, the solution and the history, are left to
    // the host.
    const subhost::Result none = call(Call().set("maxEpoch", subhost::scalar(0)));
    EXPECT_TRUE(none.raised);
    EXPECT_EQ(none.error, "MATLAB:error in computing.");
    EXPECT_TRUE(none.console.ends_with("\nfinish\n\nnEpoch=0\n")) << none.console;
    EXPECT_EQ(none.reclaimed, 2u);

    // The input checks ask for at least 1 thread and set no upper limit. Five workers for p = 4
    // columns are turned down by the solver, after its opening line and before any epoch.
    const subhost::Result tooMany = call(Call().set("nThread", subhost::scalar(5)));
    EXPECT_TRUE(tooMany.raised);
    EXPECT_EQ(tooMany.error, "MATLAB:error in computing.");
    EXPECT_EQ(tooMany.console, "\nin sp_trelvic() ... \n\nnThread(5) should be no greater than p(4)\n\nnEpoch=0\n");
}

TEST_F(SparseModule, FractionalWorkerCountIsTruncated) {
    const subhost::Result r = call(Call().set("nThread", subhost::scalar(2.9)));
    ASSERT_FALSE(r.raised);
    EXPECT_NE(r.console.find("\n2 threads are solving the problem ...\n"), std::string::npos);
}

// One solve through the module and one direct, from the same generator state.
std::vector<double> direct_solve(unsigned seed, std::vector<double>* history, uint64_t maxEpoch, double lambda) {
    // Built from the same dense values as Call's A, so both routes solve the same problem.
    const Csc A = Csc::from_dense(kM, kN, kA);
    const Csc At = A.transpose();
    const std::vector<double> b = {1, -1, 2, 0.5, 3};
    std::vector<double> x(kN, 0.0);
    // Must have maxEpoch entries before the solve, which writes through the raw pointer.
    history->assign(maxEpoch, 0.0);
    // Fixes where the random sequence starts. The solve advances g_seed, and the caller reads it
    // afterwards to continue from there.
    g_seed = seed;
    // The literals have to agree with Call's defaults, or the bitwise comparison fails: one
    // worker, limit -1, zeros for the 0x0 start and null pointers for the 0x0 bounds.
    sp_trelvic(1, kM, kN, A.values.data(), A.rowIndex.data(), A.colStart.data(), 0.0, lambda, -1, At.values.data(),
               At.rowIndex.data(), At.colStart.data(), b.data(), nullptr, nullptr, maxEpoch, x.data(), history->data());
    return x;
}

// Stricter than ==: 0.0 and -0.0 differ here, while NaNs with the same bits match. The size test
// comes first so memcmp cannot read past the shorter vector.
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(SparseModuleState, OneWorkerMatchesTheDirectSolveAcrossCallsAndReloads) {
    subhost::console_echo(false);
    // The macOS form has no lambda input, and its result is expected to equal a direct solve with
    // 0.
    const double lambda = kFlavourMacos ? 0.0 : 0.1;
    std::vector<double> h1, h2;
    const std::vector<double> x1 = direct_solve(0, &h1, 4, lambda);
    const uint64_t after1 = g_seed;
    // Starts where the first solve left the generator, which predicts the module's second call
    // within one load.
    const std::vector<double> x2 = direct_solve(unsigned(after1), &h2, 4, lambda);
    // The second round must give x1 again, which it can only do if unloading discarded the
    // advanced generator state.
    for (int load = 0; load < 2; ++load) {
        {
            // The inner block ends the module's lifetime before the check that it is no longer
            // mapped.
            LoadedModule module("m_sp_trelvic");
            const subhost::Result first = module.call(2, Call().list());
            const subhost::Result second = module.call(2, Call().list());
            ASSERT_FALSE(first.raised);
            EXPECT_TRUE(same_bits(subhost::values(first.outputs[0].get()), x1));
            EXPECT_TRUE(same_bits(subhost::values(first.outputs[1].get()), h1));
            EXPECT_TRUE(same_bits(subhost::values(second.outputs[0].get()), x2)) << "a second call continues the sequence";
            EXPECT_TRUE(same_bits(subhost::values(second.outputs[1].get()), h2));
        }
        EXPECT_FALSE(module_is_mapped("m_sp_trelvic")) << "the module must really unload";
    }
}

TEST(SparseModuleState, ReservedLeavesTheResultUnchanged) {
    if (kFlavourMacos) GTEST_SKIP() << "no reserved input in this form";
    subhost::console_echo(false);
    std::vector<std::vector<double>> results;
    // NaN is the telling value, since arithmetic that used it would carry it into the result. A
    // new load per value gives the three runs the same starting state.
    for (double reserved : {0.0, -7.5, std::nan("")}) {
        LoadedModule module("m_sp_trelvic");
        const subhost::Result r = module.call(2, Call().set("reserved", subhost::scalar(reserved)).list());
        ASSERT_FALSE(r.raised);
        results.push_back(subhost::values(r.outputs[0].get()));
        const std::vector<double> h = subhost::values(r.outputs[1].get());
        // Appends the history to the solution so that one comparison covers both.
        results.back().insert(results.back().end(), h.begin(), h.end());
    }
    EXPECT_TRUE(same_bits(results[0], results[1]));
    EXPECT_TRUE(same_bits(results[0], results[2]));
}

// Compares the complete console text of a two-worker run. The objectives are formatted from the
// returned history, so the test also ties the printed values to the returned ones.
TEST(SparseModuleState, ConsoleTextOfASmallSolve) {
    subhost::console_echo(false);
    LoadedModule module("m_sp_trelvic");
    Call c;
    c.set("nThread", subhost::scalar(2)).set("maxEpoch", subhost::scalar(2));
    const subhost::Result r = module.call(2, c.list());
    ASSERT_FALSE(r.raised);
    const std::vector<double> h = subhost::values(r.outputs[1].get());
    char text[512];
    std::snprintf(text, sizeof text,
                  "\nin sp_trelvic() ... \n\n2 threads are solving the problem ...\n"
                  "begin epoch(1/2)......compute object......done: obj = %f\n"
                  "begin epoch(2/2)......compute object......done: obj = %f\n"
                  "\nfinish\n\nnEpoch=2\n",
                  h[0], h[1]);
    EXPECT_EQ(r.console, text);
}

TEST(SparseModuleFile, ExportsOnlyMexFunctionAndImportsThe64BitForms) {
    LoadedModule module("m_sp_trelvic");
    const DynamicSymbols symbols = dynamic_symbols(module.path());
    ASSERT_FALSE(symbols.text.empty()) << "the symbol table could not be read (on Linux readelf is needed)";
    // An assertion that stops the test, because the next check reads element 0.
    ASSERT_EQ(symbols.definedFunctions.size(), 1u);
    EXPECT_NE(symbols.definedFunctions[0].find(exported_entry("mexFunction", "MEX")), std::string::npos)
        << symbols.definedFunctions[0];
    for (const char* name : {"mxGetIr", "mxGetJc", "mxCreateDoubleMatrix"})
        EXPECT_NE(symbols.text.find(imported_entry(name, "v7.3")), std::string::npos) << name;
    // UNIQUE is how readelf shows the GNU unique binding. The Linux loader keeps a library with
    // such a symbol mapped after it is closed, which would break the unloading that other tests
    // depend on.
    EXPECT_EQ(symbols.text.find("UNIQUE"), std::string::npos);
    // The message reads element 0 only on failure, when the list has one.
    EXPECT_TRUE(symbols.foreignLibraries.empty()) << symbols.foreignLibraries[0] << " would have to lie beside it";
}

}  // namespace
