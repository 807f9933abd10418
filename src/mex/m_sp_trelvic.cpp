// Gateway of m_sp_trelvic:
//   [x, objHistory] = m_sp_trelvic(nThread, A, At, b, reserved, lambda, x0,
//                                  lowerBound, upperBound, maxEpoch, minObj)
// and, in the macOS flavour, the 9-input form without reserved and lambda.
#include "flavour.h"
#include "gateway.h"
#include "sp_trelvic.h"

namespace {

// Positions in prhs of the inputs of one call form, so that read_problem is written once for both
// forms. count is the exact nrhs accepted, countError the message otherwise.
struct Slots {
    int count;
    const char* countError;
    int nThread, A, At, b, reserved, lambda, x0, lowerBound, upperBound, maxEpoch, minObj;
};
// Marks an input the form lacks; it must be tested before the slot is used as an index into prhs.
constexpr int kAbsent = -1;
constexpr Slots kElevenInputs{11, "MATLAB:trelvic: 11 inputs required.", 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
// Without reserved and lambda the later inputs move down by two: x0 is at 4 here and at 6 in the
// longer form.
constexpr Slots kNineInputs{9, "MATLAB:trelvic: 9 inputs required.", 0, 1, 2, 3, kAbsent, kAbsent, 4, 5, 6, 7, 8};
// Fixed at compile time, so one build accepts one form alone.
constexpr Slots IN = kFlavourMacos ? kNineInputs : kElevenInputs;
enum { OUT_X, OUT_HISTORY };

struct Problem {
    uint64_t nThread;
    SparseView A, At;
    const double* b;
    // This zero and lambda's are what the solver gets when the form has no such input.
    double reserved = 0.0;
    double lambda = 0.0;
    const mxArray* x0;
    const double* lowerBound;
    const double* upperBound;
    uint64_t maxEpoch;
    double minObj;
};

Problem read_problem(const mxArray* prhs[]) {
    const Inputs in("sp_trelvic", prhs);
    Problem p;
    p.nThread = in.worker_count(in.at(IN.nThread, "nThread"));
    p.A = in.sparse(in.at(IN.A, "A"));
    const Input at = in.at(IN.At, "At");
    p.At = in.sparse(at);
    if (p.At.m != p.A.n || p.At.n != p.A.m) in.refuse(at, "must be N-by-M, the transpose of input 2 (A)");
    // A transpose keeps the number of stored entries, so unequal counts rule At out without
    // reading a value.
    if (p.At.stored() != p.A.stored()) in.refuse(at, "must hold as many stored entries as input 2 (A)");
    p.b = in.vector(in.at(IN.b, "b"), p.A.m);
    if (IN.reserved != kAbsent) p.reserved = in.scalar(in.at(IN.reserved, "reserved"));
    if (IN.lambda != kAbsent) p.lambda = in.scalar(in.at(IN.lambda, "lambda"));
    p.x0 = in.full(in.at(IN.x0, "x0"));
    p.lowerBound = in.optional_bound(in.at(IN.lowerBound, "lowerBound"), p.A.n);
    p.upperBound = in.optional_bound(in.at(IN.upperBound, "upperBound"), p.A.n);
    p.maxEpoch = in.length(in.at(IN.maxEpoch, "maxEpoch"));
    p.minObj = in.scalar(in.at(IN.minObj, "minObj"));
    return p;
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    if (nrhs != IN.count) raise(IN.countError);
    const Problem p = read_problem(prhs);
    const uint64_t N = p.A.n;

    // The solver works in the output array itself: x0 is written into it first, then sp_trelvic
    // gets the same memory.
    plhs[OUT_X] = mxCreateDoubleMatrix(N, 1, mxREAL);
    double* x = mxGetPr(plhs[OUT_X]);
    if (!fill_initial_value(p.x0, x, N)) raise("MATLAB:error in the initial value.");

    GrowingHistory history(p.maxEpoch);
    const int32_t nEpoch =
        sp_trelvic(p.nThread, p.A.m, N, p.A.values, p.A.rowIndex, p.A.colStart, p.reserved, p.lambda,
                   p.minObj, p.At.values, p.At.rowIndex, p.At.colStart, p.b, p.lowerBound, p.upperBound,
                   p.maxEpoch, x, &history);
    mexPrintf("\nnEpoch=%i\n", nEpoch);
    // Zero epochs counts as failure; the line above has then already printed nEpoch=0.
    if (nEpoch == 0) raise(kErrorInComputing);
    // plhs has a second slot only when two outputs are requested. The copy takes nEpoch entries
    // and must precede destroy.
    if (nlhs >= 2) plhs[OUT_HISTORY] = history.copy_out(static_cast<uint64_t>(nEpoch));
    history.destroy();
}
