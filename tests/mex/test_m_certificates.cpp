// The gateways of the certificates, m_lasso_gap, m_qp_residual and
// m_check_pair, loaded as a host loads them: each refuses a wrong count of
// inputs or outputs with its own usage line before anything is read, and an
// accepted call gives the certify core's results, bit for bit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "certify.h"
#include "module_loader.h"
#include "reference.h"
#include "refusals.h"

namespace {

// A 3 x 2 system, its transpose, and a point inside the box [-1, 1].
const uint64_t kM = 3, kN = 2;
// Column one is (1, 0, 2) and column two is (0, 3, -1), so the rows of A are (1, 0), (0, 3) and
// (2, -1). Those rows are the columns of kAt below, and the two lists must change together: the
// pair check expects At to be the transpose, and the gap test compares with a transpose computed
// from kA.
const std::vector<double> kA = {1, 0, 2, 0, 3, -1};  // column by column
const std::vector<double> kAt = {1, 0, 0, 3, 2, -1};
const std::vector<double> kB = {1, -2, 0.5};
const std::vector<double> kX = {0.25, -0.5};
// Symmetric, so reading it by rows or by columns gives the same Q.
const std::vector<double> kQ = {4, 1, 1, 3};
const std::vector<double> kC = {1, -1};

// inputs is an exact count, while mostOutputs is an upper limit: a call asking for any number of
// outputs from zero up to it is accepted. usage is the error text expected for every wrong count,
// so it has to follow the module's wording to the letter.
struct Module {
    const char* name;
    size_t inputs;
    int mostOutputs;
    std::string usage;
};

const Module kGap = {"m_lasso_gap", 8, 4,
                     "MATLAB:lasso_gap: 8 inputs and at most 4 outputs required: [primal, dual, g, scale] = "
                     "m_lasso_gap(nThread, A, At, b, x, lambda, lowerBound, upperBound)."};
const Module kResidual = {"m_qp_residual", 7, 3,
                          "MATLAB:qp_residual: 7 inputs and at most 3 outputs required: [residual, objective, g] = "
                          "m_qp_residual(nThread, Q, c, x, lambda, lowerBound, upperBound)."};
const Module kPair = {"m_check_pair", 3, 2,
                      "MATLAB:check_pair: 3 inputs and at most 2 outputs required: [finite, transposed] = "
                      "m_check_pair(nThread, A, At)."};

// Members are initialised in the order of declaration, so A must stay above At, which is computed
// from it. The gateways are given the hand-written kAt instead, while the direct call of the core
// uses this computed At.
struct Data {
    Csc A = Csc::from_dense(kM, kN, kA);
    Csc At = A.transpose();
    std::vector<double> lower = {-1, -1}, upper = {1, 1};
};

// The inputs stand in the order of the usage line. The thread count 3 and lambda 0.5 appear again
// as literals in the direct call of lasso_gap, so a change here has to be made there too.
std::vector<subhost::Array> gap_call(const Data& d) {
    std::vector<subhost::Array> in;
    in.push_back(subhost::scalar(3));
    in.push_back(subhost::sparse(kM, kN, kA));
    in.push_back(subhost::sparse(kN, kM, kAt));
    in.push_back(subhost::column(kB));
    in.push_back(subhost::column(kX));
    in.push_back(subhost::scalar(0.5));
    in.push_back(subhost::column(d.lower));
    in.push_back(subhost::column(d.upper));
    return in;
}

// The upper bound is an empty 0 x 0 array, which means no bound on that side: the direct call this
// is compared with passes nullptr for it.
std::vector<subhost::Array> residual_call(const Data& d) {
    std::vector<subhost::Array> in;
    in.push_back(subhost::scalar(2));
    in.push_back(subhost::full(kN, kN, kQ));
    in.push_back(subhost::column(kC));
    in.push_back(subhost::column(kX));
    in.push_back(subhost::scalar(0.5));
    in.push_back(subhost::column(d.lower));
    in.push_back(subhost::full(0, 0));
    return in;
}

std::vector<subhost::Array> pair_call() {
    std::vector<subhost::Array> in;
    in.push_back(subhost::scalar(2));
    in.push_back(subhost::sparse(kM, kN, kA));
    in.push_back(subhost::sparse(kN, kM, kAt));
    return in;
}

// The pointers own nothing, so the arrays must live until the call returns. A temporary, as in
// pointers(gap_call(d)), lasts long enough because it is destroyed at the end of the full
// expression that contains the call.
std::vector<const mxArray*> pointers(const std::vector<subhost::Array>& arrays) {
    std::vector<const mxArray*> out;
    for (const subhost::Array& a : arrays) out.push_back(a.get());
    return out;
}

subhost::Result call(const Module& m, int nlhs, const std::vector<const mxArray*>& in) {
    subhost::console_echo(false);
    return LoadedModule(m.name).call(nlhs, in);
}

// Each module with its own accepted call: one input fewer or more, no input,
// or one output more than it has, is refused with its usage line; so is the
// call of one module's form made to another (the lasso gap's call without
// At once read as the QP residual's, and refused for its Q).
TEST(CertificateModules, WrongCountsAreRefusedWithTheModulesUsageLine) {
    const Data d;
    struct Case {
        const Module* module;
        std::vector<subhost::Array> valid;
    };
    std::vector<Case> cases;
    cases.push_back({&kGap, gap_call(d)});
    cases.push_back({&kResidual, residual_call(d)});
    cases.push_back({&kPair, pair_call()});
    for (const Case& c : cases) {
        const std::vector<const mxArray*> valid = pointers(c.valid);
        ASSERT_EQ(valid.size(), c.module->inputs);
        std::vector<const mxArray*> fewer = valid, more = valid;
        fewer.pop_back();
        // The surplus input is a valid one repeated, so the count is all that is wrong with the
        // call.
        more.push_back(valid[0]);
        const std::string name = c.module->name;
        expect_refused_cleanly(call(*c.module, 1, fewer), c.module->usage, name + ": one input fewer");
        expect_refused_cleanly(call(*c.module, 1, more), c.module->usage, name + ": one input more");
        expect_refused_cleanly(call(*c.module, 0, {}), c.module->usage, name + ": no input");
        expect_refused_cleanly(call(*c.module, c.module->mostOutputs + 1, valid), c.module->usage,
                               name + ": one output more");
        for (int nlhs = 0; nlhs <= c.module->mostOutputs; ++nlhs) {
            const subhost::Result r = call(*c.module, nlhs, valid);
            EXPECT_FALSE(r.raised) << name << ", " << nlhs << " outputs: " << r.error;
            EXPECT_EQ(r.reclaimed, 0u) << name;
        }
        // The input counts 8, 7 and 3 all differ, so the accepted inputs of another module are a
        // wrong count for this one.
        for (const Case& other : cases) {
            if (other.module == c.module) continue;
            expect_refused_cleanly(call(*c.module, 1, pointers(other.valid)), c.module->usage,
                                   name + " called with " + other.module->name + "'s inputs");
        }
    }
    std::vector<subhost::Array> gapWithoutAt = gap_call(d);
    // Index 2 is At. Seven inputs remain, the count the QP residual accepts, with the sparse A in
    // the place of Q.
    gapWithoutAt.erase(gapWithoutAt.begin() + 2);
    expect_refused_cleanly(call(kGap, 2, pointers(gapWithoutAt)), kGap.usage, "the gap without At");
}

// The bytes are compared, so 0.0 and -0.0 differ while two NaNs of the same bits agree, the
// reverse of what == says. The size test comes first, which keeps memcmp from reading past the
// shorter vector.
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// The view borrows the arrays of c and copies nothing, so c must outlive it.
SparseView view(const Csc& c) { return SparseView{c.m, c.n, c.values.data(), c.rowIndex.data(), c.colStart.data()}; }

// Every output of a call with all of them is the core's, with the call's thread count.
TEST(CertificateModules, OutputsAreTheCoresBitForBit) {
    const Data d;
    const certify::Box box{d.lower.data(), d.upper.data()};

    const subhost::Result gap = call(kGap, 4, pointers(gap_call(d)));
    ASSERT_FALSE(gap.raised) << gap.error;
    // The core fills both buffers, r with M values and g with N. The gateway has no output for r,
    // so it is not compared.
    std::vector<double> r(kM), g(kN);
    const certify::LassoGap want = certify::lasso_gap(3, view(d.A), view(d.At), kB.data(), kX.data(), 0.5, box,
                                                      r.data(), g.data());
    EXPECT_TRUE(same_bits(subhost::values(gap.outputs[0].get()), {want.primal}));
    EXPECT_TRUE(same_bits(subhost::values(gap.outputs[1].get()), {want.dual}));
    EXPECT_TRUE(same_bits(subhost::values(gap.outputs[2].get()), g));
    EXPECT_TRUE(same_bits(subhost::values(gap.outputs[3].get()), {want.scale}));

    const subhost::Result residual = call(kResidual, 3, pointers(residual_call(d)));
    ASSERT_FALSE(residual.raised) << residual.error;
    std::vector<double> qg(kN);
    const certify::QpResidual qp = certify::qp_residual(2, SquareView{kN, kQ.data()}, kC.data(), kX.data(), 0.5,
                                                        certify::Box{d.lower.data(), nullptr}, qg.data());
    EXPECT_TRUE(same_bits(subhost::values(residual.outputs[0].get()), {qp.residual}));
    EXPECT_TRUE(same_bits(subhost::values(residual.outputs[1].get()), {qp.objective}));
    EXPECT_TRUE(same_bits(subhost::values(residual.outputs[2].get()), qg));

    const subhost::Result pair = call(kPair, 2, pointers(pair_call()));
    ASSERT_FALSE(pair.raised) << pair.error;
    EXPECT_EQ(subhost::values(pair.outputs[0].get()), std::vector<double>{1.0});
    EXPECT_EQ(subhost::values(pair.outputs[1].get()), std::vector<double>{1.0});
}

}  // namespace
