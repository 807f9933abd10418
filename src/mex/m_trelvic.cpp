// Gateway of m_trelvic:
//   [x, objHistory] = m_trelvic(nThread, Q, c, objConst, x0, lambda,
//                               lowerBound, upperBound, maxEpoch, minObj)
// The macOS flavour also prints the epoch count after the solve.
#include "flavour.h"
#include "gateway.h"
#include "trelvic.h"

namespace {

enum { IN_NTHREAD, IN_Q, IN_C, IN_OBJCONST, IN_X0, IN_LAMBDA, IN_LOWERBOUND, IN_UPPERBOUND, IN_MAXEPOCH,
       IN_MINOBJ, IN_COUNT };
enum { OUT_X, OUT_HISTORY };

struct Problem {
    uint64_t nThread;
    SquareView Q;
    const double* c;
    double objConst;
    const mxArray* x0;
    double lambda;
    const double* lowerBound;
    const double* upperBound;
    uint64_t maxEpoch;
    double minObj;
};

Problem read_problem(const mxArray* prhs[]) {
    const Inputs in("trelvic", prhs);
    Problem p;
    p.nThread = in.worker_count(in.at(IN_NTHREAD, "nThread"));
    p.Q = in.square_32(in.at(IN_Q, "Q"));
    p.c = in.vector(in.at(IN_C, "c"), p.Q.n);
    p.objConst = in.scalar(in.at(IN_OBJCONST, "objConst"));
    p.x0 = in.full(in.at(IN_X0, "x0"));
    p.lambda = in.scalar(in.at(IN_LAMBDA, "lambda"));
    p.lowerBound = in.optional_bound(in.at(IN_LOWERBOUND, "lowerBound"), p.Q.n);
    p.upperBound = in.optional_bound(in.at(IN_UPPERBOUND, "upperBound"), p.Q.n);
    p.maxEpoch = in.length_32(in.at(IN_MAXEPOCH, "maxEpoch"));
    p.minObj = in.scalar(in.at(IN_MINOBJ, "minObj"));
    return p;
}

// The host's 32-bit creation form takes the low 32 bits of the row count;
// read_problem keeps every length below 2^31, so none is cut short.
mxArray* create_column(uint64_t rows) {
    return mxCreateDoubleMatrix_700(static_cast<int>(static_cast<uint32_t>(rows)), 1, mxREAL);
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    if (nrhs != IN_COUNT) raise("MATLAB:trelvic: 10 inputs required.");
    const Problem p = read_problem(prhs);

    plhs[OUT_X] = create_column(p.Q.n);
    double* x = mxGetPr(plhs[OUT_X]);
    if (!fill_initial_value(p.x0, x, p.Q.n)) raise("MATLAB:error in the initial value.");

    GrowingHistory history(p.maxEpoch, create_column);
    const int32_t nEpoch = trelvic(p.nThread, p.Q.n, p.Q.values, p.c, p.lowerBound, p.upperBound, p.objConst,
                                   p.lambda, p.minObj, p.maxEpoch, x, &history);
    if (kFlavourMacos) mexPrintf("\nnEpoch=%i\n", nEpoch);
    if (nEpoch == 0) raise(kErrorInComputing);
    if (nlhs >= 2) plhs[OUT_HISTORY] = history.copy_out(static_cast<uint64_t>(nEpoch));
    history.destroy();
}
