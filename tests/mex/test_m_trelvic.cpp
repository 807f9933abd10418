/*
 * Checks the MEX module m_trelvic, the dense form of the solve, by loading it and comparing
 * errors, console text, outputs and live arrays with what a caller should see. Call supplies ten
 * valid inputs by name and a test overrides the ones it concerns. The DenseModule fixture reloads
 * the module for a call, which restarts its random sequence; the DenseModuleState test keeps one
 * load for two calls and compares both bit for bit with trelvic called directly. The last test
 * reads the binary's symbol table, because the way the module creates arrays is what limits the
 * history length.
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
#include "refusals.h"
#include "trelvic.h"
#include "utl.h"

namespace {

using subhost::Array;

// One order serves both flavours here, so the tests need no case for a missing name; only the
// console text differs between them.
const std::vector<std::string>& slot_names() {
    static const std::vector<std::string> names = {"nThread", "Q",          "c",          "objConst", "x0",
                                                   "lambda",  "lowerBound", "upperBound", "maxEpoch", "minObj"};
    return names;
}

// A 4 x 4 symmetric problem with a dominant diagonal: each one-worker epoch
// lowers F.
const uint64_t kP = 4;
// Being symmetric, the matrix reads the same by row and by column. The tightest row is the last,
// where the diagonal 2 stands against 1 + 0 + 0.5 = 1.5. Keep the dominance when changing values:
// the early-stop test needs a falling objective.
const std::vector<double> kQ = {4, 1, 0, -1,  1, 3, -1, 0,  0, -1, 5, 0.5,  -1, 0, 0.5, 2};
const std::vector<double> kC = {1, -2, 0.5, 3};
const double kObjConst = 0.5;
const double kLambda = 0.1;

// The baseline input set. Variations are made on a copy, as in Call(c).set(...), so c stays usable
// for the next comparison. The limit of -1e300 is low enough that no run stops early unless a test
// sets minObj itself, and maxEpoch 4 is the row count the output test expects.
struct Call : NamedInputs<Call> {
    static const std::vector<std::string>& slots() { return slot_names(); }

    Call() {
        set("nThread", subhost::scalar(1));
        set("Q", subhost::full(kP, kP, kQ));
        set("c", subhost::column(kC));
        set("objConst", subhost::scalar(kObjConst));
        set("x0", subhost::full(0, 0));
        set("lambda", subhost::scalar(kLambda));
        set("lowerBound", subhost::full(0, 0));
        set("upperBound", subhost::full(0, 0));
        set("maxEpoch", subhost::scalar(4));
        set("minObj", subhost::scalar(-1e300));
    }
};

// The line the macOS flavour prints after every solve, failed ones included.
std::string epoch_count_line(int nEpoch) { return kFlavourMacos ? "\nnEpoch=" + std::to_string(nEpoch) + "\n" : ""; }

// Gives tests independent, repeatable calls. A test about state that survives between calls has to
// hold its own LoadedModule instead.
class DenseModule : public ::testing::Test {
protected:
    void SetUp() override { subhost::console_echo(false); }
    // Each call loads the module afresh, so it starts from the generator's
    // initial state and results of different calls compare.
    static subhost::Result call(const Call& c, int nlhs = 2) { return LoadedModule("m_trelvic").call(nlhs, c.list()); }
};

// at() throws when the output is missing, so a call that raised an error unexpectedly fails the
// test instead of reading out of range.
std::vector<double> x_of(const subhost::Result& r) { return subhost::values(r.outputs.at(0).get()); }
std::vector<double> history_of(const subhost::Result& r) { return subhost::values(r.outputs.at(1).get()); }

// Compares representations, not values: -0.0 and 0.0 count as different and identical NaNs as
// equal. Unequal sizes are settled before memcmp runs.
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST_F(DenseModule, WrongInputCountIsRefusedBeforeAnythingElse) {
    const Call c;
    const std::vector<const mxArray*> all = c.list();
    const size_t live = subhost::live_arrays();
    // No input at all, one too few and one too many.
    for (size_t count : {size_t(0), size_t(9), size_t(11)}) {
        std::vector<const mxArray*> in = all;
        // Cuts the list for 0 and 9; for 11 it repeats the first pointer, so no array is created
        // that would upset the live count.
        in.resize(count, all[0]);
        expect_refused_cleanly(LoadedModule("m_trelvic").call(2, in), "MATLAB:trelvic: 10 inputs required.",
                               std::to_string(count) + " inputs");
    }
    EXPECT_EQ(subhost::live_arrays(), live);
}

TEST_F(DenseModule, InvalidInputsAreRefusedBeforeAnythingIsCreated) {
    using subhost::Class;
    using namespace refusal;
    // The limit follows from the array creation call with 32-bit dimensions, since the history has
    // maxEpoch rows. 2^31 itself is the smallest value refused.
    const std::string tooLong = "must be below 2^31.";
    // Some cases pin the order or the reach of a check. A 1 x 16 Q has as many elements as a 4 x 4
    // one and is still not square. An empty char array is refused as a bound although an empty
    // double one means "absent", so the class is checked as well. c has no absent form, so 0x0 is
    // simply too short. For maxEpoch, 1e19 still fits in 64 bits and meets the 2^31 limit, whereas
    // 2e19 exceeds 2^64 and is no count.
    const std::vector<BadInput> cases = {
        {"nThread", [] { return subhost::of_class(Class::Char, 1, 1); }, kNotFull},
        {"nThread", [] { return subhost::full(0, 0); }, "must not be empty."},
        {"nThread", [] { return subhost::scalar(NAN); }, kNotCount},
        {"nThread", [] { return subhost::scalar(INFINITY); }, kNotCount},
        {"nThread", [] { return subhost::scalar(-1); }, kNotCount},
        {"nThread", [] { return subhost::scalar(0); }, "must be at least 1."},
        {"nThread", [] { return subhost::scalar(0.5); }, "must be at least 1."},
        {"Q", [] { return subhost::sparse(kP, kP, kQ); }, kNotFull},
        {"Q", [] { return subhost::complex_full(kP, kP); }, kNotFull},
        {"Q", [] { return subhost::of_class(Class::Cell, kP, kP); }, kNotFull},
        {"Q", [] { return subhost::full(kP, kP - 1); }, "must be square."},
        {"Q", [] { return subhost::full(1, kP * kP, kQ); }, "must be square."},
        {"c", [] { return subhost::column({1, 2, 3}); }, "must have at least 4 elements."},
        {"c", [] { return subhost::full(0, 0); }, "must have at least 4 elements."},
        {"c", [] { return subhost::of_class(Class::Logical, kP, 1); }, kNotFull},
        {"objConst", [] { return subhost::full(0, 1); }, "must not be empty."},
        {"objConst", [] { return subhost::of_class(Class::Int32, 1, 1); }, kNotFull},
        {"x0", [] { return subhost::of_class(Class::Int32, 1, 1); }, kNotFull},
        {"x0", [] { return subhost::sparse(kP, 1, {1, 0, 0, 1}); }, kNotFull},
        {"lambda", [] { return subhost::full(1, 0); }, "must not be empty."},
        {"lambda", [] { return subhost::complex_full(1, 1); }, kNotFull},
        {"lowerBound", [] { return subhost::row({0, 0, 0}); }, "must have at least 4 elements."},
        {"lowerBound", [] { return subhost::of_class(Class::Char, 0, 0); }, kNotFull},
        {"upperBound", [] { return subhost::complex_full(kP, 1); }, kNotFull},
        {"upperBound", [] { return subhost::of_class(Class::Struct, 1, 4); }, kNotFull},
        {"maxEpoch", [] { return subhost::scalar(-0.5); }, kNotCount},
        {"maxEpoch", [] { return subhost::scalar(NAN); }, kNotCount},
        {"maxEpoch", [] { return subhost::of_class(Class::Double, 0, 1); }, "must not be empty."},
        // Lengths the 32-bit creation form would cut: 2^32 + 3 would give a
        // history of 3 entries for a solve that may write 2^32 + 3.
        {"maxEpoch", [] { return subhost::scalar(2147483648.0); }, tooLong},
        {"maxEpoch", [] { return subhost::scalar(4294967299.0); }, tooLong},
        {"maxEpoch", [] { return subhost::scalar(1e19); }, tooLong},
        {"maxEpoch", [] { return subhost::scalar(2e19); }, kNotCount},
        {"minObj", [] { return subhost::full(0, 0); }, "must not be empty."},
    };
    // Taken before the loop, in which the makers run, so a bad array that outlives its case shows
    // up as a difference.
    const size_t live = subhost::live_arrays();
    for (const BadInput& c : cases) {
        Call call;
        call.set(c.name, c.make());
        // The local call hides the fixture's function, hence this->. The expected text names the
        // input by its position in slot_names().
        expect_refused_cleanly(this->call(call), refusal_text("trelvic", position_of(slot_names(), c.name), c), c.name);
    }
    EXPECT_EQ(subhost::live_arrays(), live);
}

TEST_F(DenseModule, ValidEdgesOfTheCheckedInputsAreAccepted) {
    // More elements than needed, any orientation, and fractional counts.
    Call c;
    // c has a fifth element and the lower bound is 2 x 3, six elements for four variables: the
    // checks ask for a minimum count, not a shape. The fractions are cut, not rounded, so 2.9
    // gives 2 threads and 3.7 gives 3 epochs.
    c.set("c", subhost::row({1, -2, 0.5, 3, 99}))
        .set("lowerBound", subhost::full(2, 3, std::vector<double>(6, -10)))
        .set("nThread", subhost::scalar(2.9))
        .set("maxEpoch", subhost::scalar(3.7));
    const subhost::Result r = call(c);
    ASSERT_FALSE(r.raised) << r.error;
    EXPECT_NE(r.console.find("\n2 threads are solving the problem ...\n"), std::string::npos);
    EXPECT_EQ(history_of(r).size(), 3u);
}

TEST_F(DenseModule, InitialValueShapes) {
    Call c;
    // A single epoch keeps the influence of the start visible. After many epochs different starts
    // could end close together and the comparisons would say little.
    c.set("maxEpoch", subhost::scalar(1));
    const std::vector<double> start = {0.5, -1, 2, 0.25};
    const subhost::Result asRow = call(Call(c).set("x0", subhost::row(start)));
    const subhost::Result asColumn = call(Call(c).set("x0", subhost::column(start)));
    ASSERT_FALSE(asRow.raised);
    ASSERT_FALSE(asColumn.raised);
    EXPECT_EQ(mxGetM(asRow.outputs[0].get()), kP);
    EXPECT_EQ(mxGetN(asRow.outputs[0].get()), 1u);
    EXPECT_TRUE(same_bits(x_of(asRow), x_of(asColumn)));
    // Guards the check above: if a given start and the default one led to the same x, row and
    // column would agree even with x0 ignored.
    EXPECT_FALSE(same_bits(x_of(asRow), x_of(call(c)))) << "the start must matter for this check to mean anything";

    const subhost::Result empty = call(Call(c).set("x0", subhost::full(0, 0)));
    const subhost::Result zeros = call(Call(c).set("x0", subhost::scalar(0)));
    EXPECT_TRUE(same_bits(x_of(empty), x_of(zeros)));
    // A scalar start is spread over the variables, so 0.75 must behave exactly like a column of
    // four times 0.75.
    const subhost::Result single = call(Call(c).set("x0", subhost::scalar(0.75)));
    const subhost::Result spread = call(Call(c).set("x0", subhost::column({0.75, 0.75, 0.75, 0.75})));
    EXPECT_TRUE(same_bits(x_of(single), x_of(spread)));

    // Of the empty shapes only 0x0 is accepted, so 0x1, 1x0, 0x4 and 4x0 are errors. 2x2 has four
    // elements without being a vector, and 1x3 and 5x1 miss the length.
    for (auto [m, n] : {std::pair{0, 1}, {1, 0}, {0, 4}, {4, 0}, {2, 2}, {1, 3}, {5, 1}}) {
        const subhost::Result r = call(Call(c).set("x0", subhost::full(m, n)));
        EXPECT_TRUE(r.raised);
        EXPECT_EQ(r.error, "MATLAB:error in the initial value.") << m << "x" << n;
        // An empty console shows that the refusal came before the solver printed its opening line.
        EXPECT_EQ(r.console, "");
        EXPECT_EQ(r.reclaimed, 1u) << "output 1 exists when the initial value is refused";
    }
}

TEST_F(DenseModule, EmptyBoundsOfEitherShapeAreAbsent) {
    Call c;
    // The start at 50 is far outside the 0.1 cap used below, and lambda 0 switches off that term,
    // so the comparison is about the bounds alone.
    c.set("x0", subhost::scalar(50)).set("lambda", subhost::scalar(0));
    const subhost::Result free = call(c);
    ASSERT_FALSE(free.raised);
    // The empty shapes that x0 refuses are accepted for bounds and must give the same bits as a
    // run with both bounds at 0x0.
    for (auto [m, n] : {std::pair{0, 0}, {0, 4}, {4, 0}, {0, 1}, {1, 0}}) {
        const subhost::Result r =
            call(Call(c).set("lowerBound", subhost::full(m, n)).set("upperBound", subhost::full(m, n)));
        ASSERT_FALSE(r.raised) << r.error;
        EXPECT_TRUE(same_bits(x_of(r), x_of(free))) << m << "x" << n;
    }
    const subhost::Result capped = call(Call(c).set("upperBound", subhost::row({0.1, 0.1, 0.1, 0.1})));
    // "raised" means lifted by the lower bound here, not an error as in Result::raised. The bounds
    // are given once as a row and once as a column, so both orientations are used.
    const subhost::Result raised = call(Call(c).set("lowerBound", subhost::column({2, 2, 2, 2})));
    for (double v : x_of(capped)) EXPECT_LE(v, 0.1);
    for (double v : x_of(raised)) EXPECT_GE(v, 2.0);
}

TEST_F(DenseModule, OutputsAndTheTemporaryHistory) {
    const Call c;
    // A caller asking for nothing still gets output 1, as MATLAB needs it for ans. The history has
    // no receiver in either case, so the module must destroy it.
    for (int nlhs : {0, 1}) {
        const subhost::Result r = call(c, nlhs);
        ASSERT_FALSE(r.raised);
        EXPECT_EQ(r.outputs.size(), 1u) << "output 1 is assigned whatever the caller asked for";
        EXPECT_EQ(mxGetM(r.outputs[0].get()), kP);
        EXPECT_EQ(r.reclaimed, 0u) << "the temporary history is destroyed by the module";
    }
    const subhost::Result two = call(c, 2);
    ASSERT_EQ(two.outputs.size(), 2u);
    EXPECT_EQ(mxGetM(two.outputs[1].get()), 4u);
    EXPECT_EQ(mxGetN(two.outputs[1].get()), 1u);
    EXPECT_EQ(two.reclaimed, 0u);
}

TEST_F(DenseModule, StopByMinObjGivesOneRowPerEpochRun) {
    Call c;
    // Starting at 5 leaves the objective room to fall over the first epochs, so that a limit taken
    // from the history is first met at the intended one.
    c.set("maxEpoch", subhost::scalar(30)).set("x0", subhost::scalar(5));
    const subhost::Result full = call(c);
    const std::vector<double> h = history_of(full);
    ASSERT_EQ(h.size(), 30u);
    EXPECT_EQ(full.console.find("achieved"), std::string::npos);
    for (int k : {1, 3}) {
        // The limit is the value the reference run had after epoch k. Same start, same generator
        // state and one worker repeat that run, so k = 1 must stop after one row and k = 3 after
        // three, provided the objective fell until then.
        const subhost::Result r = call(Call(c).set("minObj", subhost::scalar(h[k - 1])));
        ASSERT_FALSE(r.raised);
        const std::vector<double> stopped = history_of(r);
        ASSERT_EQ(stopped.size(), size_t(k));
        EXPECT_LE(stopped.back(), h[k - 1]);
        // Searches for the messages as one piece, which also fixes their order: the reason for
        // stopping, then "finish", then the macOS count line.
        EXPECT_NE(r.console.find("\nachieved the minimum object value\n\nfinish\n" + epoch_count_line(k)),
                  std::string::npos);
    }
}

TEST_F(DenseModule, FailedSolvesRaiseAfterTheSolveHasSpoken) {
    // A limit of 0 epochs passes the input checks. The solver opens and closes without an epoch
    // line, and the module turns the count of 0 into an error.
    const subhost::Result none = call(Call().set("maxEpoch", subhost::scalar(0)));
    EXPECT_TRUE(none.raised);
    EXPECT_EQ(none.error, "MATLAB:error in computing.");
    EXPECT_EQ(none.console, "\nin trelvic() ... \n\n1 threads are solving the problem ...\n\nfinish\n" + epoch_count_line(0));
    EXPECT_EQ(none.reclaimed, 2u) << "output 1 and the temporary history are left to the host";

    // The upper limit on threads is the solver's, not an input check: 5 exceeds p = 4. That is why
    // the opening line is printed and two arrays already exist when the error is raised.
    const subhost::Result tooMany = call(Call().set("nThread", subhost::scalar(5)));
    EXPECT_TRUE(tooMany.raised);
    EXPECT_EQ(tooMany.error, "MATLAB:error in computing.");
    EXPECT_EQ(tooMany.console,
              "\nin trelvic() ... \n\nnThread(5) should be no greater than p(4)\n" + epoch_count_line(0));
    EXPECT_EQ(tooMany.reclaimed, 2u);

    // An empty Q is square, 0 x 0, and the four elements of c are more than the zero needed, so
    // the inputs are accepted. With p = 0 even one thread is too many, and the solver gives up.
    const subhost::Result nothing = call(Call().set("Q", subhost::full(0, 0)).set("x0", subhost::full(0, 0)));
    EXPECT_TRUE(nothing.raised);
    EXPECT_EQ(nothing.console, "\nin trelvic() ... \n\nnThread(1) should be no greater than p(0)\n" + epoch_count_line(0));
}

TEST_F(DenseModule, ConsoleTextOfASmallSolve) {
    Call c;
    c.set("nThread", subhost::scalar(2)).set("maxEpoch", subhost::scalar(2));
    const subhost::Result r = call(c);
    ASSERT_FALSE(r.raised);
    // The expected objectives come from the returned history, so the text can be compared in full
    // without relying on fixed results of a two-worker run.
    const std::vector<double> h = history_of(r);
    char text[512];
    std::snprintf(text, sizeof text,
                  "\nin trelvic() ... \n\n2 threads are solving the problem ...\n"
                  "begin epoch(1/2)......compute object......done: obj = %f\n"
                  "begin epoch(2/2)......compute object......done: obj = %f\n"
                  "\nfinish\n%s",
                  h[0], h[1], kFlavourMacos ? "\nnEpoch=2\n" : "");
    EXPECT_EQ(r.console, text);
}

// One solve through the module and one direct, from the same generator state.
std::vector<double> direct_solve(unsigned seed, const std::vector<double>& x0, std::vector<double>* history,
                                 uint64_t maxEpoch) {
    // The solve overwrites x in place, so it works on a copy and the caller can use the same start
    // again.
    std::vector<double> x = x0;
    history->assign(maxEpoch, 0.0);
    // Sets the generator of the direct solve, not that of the loaded module, which begins from its
    // own initial state. Afterwards g_seed holds the point the solve reached.
    g_seed = seed;
    // Mirrors the defaults of Call, with null pointers for the empty bounds. If a default changes
    // there, it must change here too.
    trelvic(1, kP, kQ.data(), kC.data(), nullptr, nullptr, kObjConst, kLambda, -1e300, maxEpoch, x.data(),
            history->data());
    return x;
}

TEST(DenseModuleState, OneWorkerMatchesTheDirectSolveAcrossCallsAndReloads) {
    subhost::console_echo(false);
    const std::vector<double> start = {0.5, -1, 2, 0.25};
    std::vector<double> h1, h2;
    // Seed 0 corresponds to the state of a newly loaded module, so this solve predicts the first
    // call after a load.
    const std::vector<double> x1 = direct_solve(0, start, &h1, 4);
    const uint64_t after1 = g_seed;
    // Uses the same start but the advanced generator, so x2 tests that the module carries its
    // sequence on and does not restart it.
    const std::vector<double> x2 = direct_solve(unsigned(after1), start, &h2, 4);
    Call c;
    c.set("x0", subhost::row(start));
    // Two rounds show that a reload begins again at x1; a module that stayed in memory would go on
    // from x2.
    for (int load = 0; load < 2; ++load) {
        {
            // Its scope closes before the mapping check below, which would otherwise find the
            // module still loaded.
            LoadedModule module("m_trelvic");
            const subhost::Result first = module.call(2, c.list());
            const subhost::Result second = module.call(2, c.list());
            ASSERT_FALSE(first.raised);
            EXPECT_TRUE(same_bits(x_of(first), x1));
            EXPECT_TRUE(same_bits(history_of(first), h1));
            EXPECT_TRUE(same_bits(x_of(second), x2)) << "a second call continues the sequence";
            EXPECT_TRUE(same_bits(history_of(second), h2));
        }
        EXPECT_FALSE(module_is_mapped("m_trelvic")) << "the module must really unload";
    }
}

TEST(DenseModuleFile, ExportsOnlyMexFunctionAndCreatesThrough32BitDimensions) {
    LoadedModule module("m_trelvic");
    const DynamicSymbols symbols = dynamic_symbols(module.path());
    ASSERT_FALSE(symbols.text.empty()) << "the symbol table could not be read (on Linux readelf is needed)";
    ASSERT_EQ(symbols.definedFunctions.size(), 1u);
    EXPECT_NE(symbols.definedFunctions[0].find(exported_entry("mexFunction", "MEX")), std::string::npos)
        << symbols.definedFunctions[0];
    // The _700 entry takes 32-bit dimensions, and the next check makes sure the 64-bit one is not
    // used. The refusal of maxEpoch from 2^31 upwards depends on this choice, so the two must
    // change together.
    EXPECT_NE(symbols.text.find("mxCreateDoubleMatrix_700"), std::string::npos);
    EXPECT_EQ(symbols.text.find(imported_entry("mxCreateDoubleMatrix", "")), std::string::npos)
        << "no array made with 64-bit dimensions";
    // Symbols with the GNU unique binding make the Linux loader keep the library mapped after
    // closing, and the generator state would then survive a reload.
    EXPECT_EQ(symbols.text.find("UNIQUE"), std::string::npos);
    EXPECT_TRUE(symbols.foreignLibraries.empty()) << symbols.foreignLibraries[0] << " would have to lie beside it";
}

}  // namespace
