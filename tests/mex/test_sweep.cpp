// Every input of every module replaced in turn by something it must not be:
// another class, a complex array, another shape, an empty array, NaN, an
// infinity, a negative or a huge value. Each call must end either in an
// error whose text begins with "MATLAB:" or in a well-formed result, never in
// a crash, a hang or a write outside an array (the sanitizer stage runs this
// under AddressSanitizer, which sees such writes), and must leave no host
// array behind.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "module_calls.h"
#include "module_loader.h"
#include "watchdog.h"

namespace {

using namespace std::chrono_literals;
using subhost::Array;
using subhost::Class;

struct Bad {
    std::string what;
    Array array;
};

std::vector<double> filled(size_t count, double v) { return std::vector<double>(count, v); }

void add_other_classes(size_t m, size_t n, std::vector<Bad>* out) {
    const std::pair<Class, const char*> classes[] = {
        {Class::Char, "char"}, {Class::Logical, "logical"}, {Class::Int32, "int32"},
        {Class::Cell, "cell"}, {Class::Struct, "struct"},
    };
    for (const auto& [c, name] : classes) out->push_back({name, subhost::of_class(c, m, n)});
    out->push_back({"complex", subhost::complex_full(m, n)});
}

void add_special_scalars(std::vector<Bad>* out) {
    const std::pair<double, const char*> values[] = {
        {NAN, "NaN"},     {INFINITY, "Inf"},     {-INFINITY, "-Inf"}, {-1.0, "-1"},
        {-0.0, "-0"},     {0.0, "0"},            {0.5, "0.5"},        {1e18, "1e18"},
        {0x1p61, "2^61"}, {0x1p63, "2^63"},      {0x1p64, "2^64"},    {1e300, "1e300"},
        {-1e300, "-1e300"},
    };
    for (const auto& [v, name] : values) out->push_back({std::string("scalar ") + name, subhost::scalar(v)});
}

void add_empties(std::vector<Bad>* out) {
    out->push_back({"empty 0x0", subhost::full(0, 0)});
    out->push_back({"empty 0x1", subhost::full(0, 1)});
    out->push_back({"empty 1x0", subhost::full(1, 0)});
    out->push_back({"sparse 0x0", subhost::sparse(0, 0, {})});
}

// A sparse input: the same pattern holding non-finite or huge values, other
// shapes, no entries, or full storage.
void add_sparse_variants(const mxArray* valid, std::vector<Bad>* out) {
    const size_t m = mxGetM(valid), n = mxGetN(valid);
    const std::vector<size_t> colStart(mxGetJc(valid), mxGetJc(valid) + n + 1);
    const std::vector<size_t> rowIndex(mxGetIr(valid), mxGetIr(valid) + colStart[n]);
    for (const auto& [v, name] : {std::pair{NAN, "NaN"}, {INFINITY, "Inf"}, {1e300, "1e300"}})
        out->push_back({std::string("stored ") + name, subhost::sparse_csc(m, n, colStart, rowIndex, filled(colStart[n], v))});
    out->push_back({"no stored entry", subhost::sparse(m, n, filled(m * n, 0.0))});
    out->push_back({"transposed shape", subhost::sparse(n, m + (m == n), filled(n * (m + (m == n)), 1.0))});
    out->push_back({"one row more", subhost::sparse(m + 1, n, filled((m + 1) * n, 1.0))});
    out->push_back({"full storage", subhost::full(m, n, filled(m * n, 1.0))});
}

// A full input: other shapes and lengths, sparse storage, non-finite or huge
// elements throughout.
void add_full_variants(const mxArray* valid, std::vector<Bad>* out) {
    const size_t m = mxGetM(valid), n = mxGetN(valid), count = m * n;
    const std::vector<double> values = subhost::values(valid);
    out->push_back({"sparse storage", subhost::sparse(m, n, filled(count, 1.0))});
    out->push_back({"transposed", subhost::full(n, m, values)});
    out->push_back({"larger", subhost::full(m + 1, n + 2, filled((m + 1) * (n + 2), 1.0))});
    out->push_back({"2x2", subhost::full(2, 2, {3, 1, 4, 1})});
    if (count > 1) {
        out->push_back({"one element short", subhost::row(std::vector<double>(values.begin(), values.end() - 1))});
        for (const auto& [v, name] : {std::pair{NAN, "NaN"}, {INFINITY, "Inf"}, {-INFINITY, "-Inf"}, {1e300, "1e300"}})
            out->push_back({std::string("all ") + name, subhost::full(m, n, filled(count, v))});
    }
}

std::vector<Bad> bad_values(const mxArray* valid) {
    std::vector<Bad> out;
    add_other_classes(mxGetM(valid), mxGetN(valid), &out);
    add_empties(&out);
    add_special_scalars(&out);
    if (mxIsSparse(valid))
        add_sparse_variants(valid, &out);
    else
        add_full_variants(valid, &out);
    return out;
}

// An error the caller can read, or outputs of the promised shapes, or the
// interrupt the sweep places after its epochs (see Sweep).
void expect_clean_end(const subhost::Result& r, int nlhs, const std::string& where) {
    if (r.interrupted) {
        EXPECT_TRUE(r.outputs.empty()) << where;
        return;
    }
    if (r.raised) {
        EXPECT_EQ(r.error.rfind("MATLAB:", 0), 0u) << where << ": " << r.error;
        return;
    }
    EXPECT_EQ(r.reclaimed, 0u) << where;
    ASSERT_FALSE(r.outputs.empty()) << where;
    ASSERT_NE(r.outputs[0], nullptr) << where;
    EXPECT_EQ(mxGetN(r.outputs[0].get()), 1u) << where;
    if (nlhs < 2) return;
    ASSERT_GE(r.outputs.size(), 2u) << where;
    ASSERT_NE(r.outputs[1], nullptr) << where;
    EXPECT_EQ(mxGetN(r.outputs[1].get()), 1u) << where;
    EXPECT_GE(mxGetM(r.outputs[1].get()), 1u) << where;
}

// A call runs three epochs. A maxEpoch far larger that the module takes
// (1e18) runs until the threshold is met or the user interrupts: the sweep
// places an interrupt from the check before epoch 5 on, which ends such a
// call after four epochs and touches no other.
constexpr uint64_t kEpochs = 3;
constexpr uint64_t kInterruptCheck = kEpochs + 2;

class Sweep : public ::testing::TestWithParam<ModuleKind> {
protected:
    void SetUp() override { subhost::console_echo(false); }
    void TearDown() override { subhost::signal_from_check(0, subhost::Signal::Interrupt); }

    // A small solvable call with two workers and three epochs, every
    // optional input present, so that each has a value to replace.
    static Problem problem(const ModuleKind& kind) {
        std::mt19937_64 rng(11);
        Problem p;
        do p = kind.random(rng, ProblemSizes{8, 3});
        while (kind.dim(p) < 2 || kind.unknowns(p) < 2);
        p.nThread = 2;
        p.maxEpoch = kEpochs;
        p.x0.assign(kind.unknowns(p), 0.5);
        p.lower.assign(kind.unknowns(p), -1.0);
        p.upper.assign(kind.unknowns(p), 1.0);
        return p;
    }
};

TEST_P(Sweep, EveryInputReplacedInTurnEndsInAnErrorOrAResult) {
    const ModuleKind& kind = GetParam();
    const LoadedModule module(kind.name);
    const std::vector<Array> valid = kind.arrays(problem(kind));
    const Watchdog watchdog(kind.name + ": bad-input sweep", 600s);
    int tried = 0;

    for (size_t slot = 0; slot < valid.size(); ++slot) {
        for (const Bad& bad : bad_values(valid[slot].get())) {
            std::vector<const mxArray*> in = pointers(valid);
            in[slot] = bad.array.get();
            const std::string where = kind.name + " input " + std::to_string(slot + 1) + " (" + kind.inputs[slot] +
                                      ") as " + bad.what;
            const size_t live = subhost::live_arrays();
            {
                subhost::signal_from_check(kInterruptCheck, subhost::Signal::Interrupt);
                const subhost::Result r = module.call(kind.nlhs, in);
                expect_clean_end(r, kind.nlhs, where);
            }
            EXPECT_EQ(subhost::live_arrays(), live) << where;
            ++tried;
        }
    }
    // Wrong counts of inputs and outputs, down to none at all.
    const std::vector<const mxArray*> all = pointers(valid);
    for (size_t count : {size_t(0), all.size() - 1, all.size() + 1}) {
        std::vector<const mxArray*> in(all.begin(), all.begin() + std::min(count, all.size()));
        while (in.size() < count) in.push_back(all[0]);
        expect_clean_end(module.call(kind.nlhs, in), kind.nlhs, kind.name + " with " + std::to_string(count) + " inputs");
        ++tried;
    }
    for (int nlhs : {0, 1, 2, 3}) {
        expect_clean_end(module.call(nlhs, all), nlhs, kind.name + " with " + std::to_string(nlhs) + " outputs");
        ++tried;
    }
    std::printf("%s: %d bad calls tried\n", kind.name.c_str(), tried);
}

INSTANTIATE_TEST_SUITE_P(AllModules, Sweep, ::testing::ValuesIn(module_kinds()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
