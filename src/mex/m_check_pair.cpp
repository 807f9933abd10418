// Gateway of m_check_pair, the check of a sparse A and the At given with it
// that the functions make before a solve:
//   [finite, transposed] = m_check_pair(nThread, A, At)
// whether every stored value of A and At is finite, and whether At passes
// for A's transpose: its sizes, its stored count and one probe. Both are 1
// or 0, as doubles.
#include "certify_gateway.h"

namespace {

enum { IN_NTHREAD, IN_A, IN_AT, kInputCount };
enum { OUT_FINITE, OUT_TRANSPOSED, kMostOutputs };

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    using certify_gateway::truth_array;
    if (nrhs != kInputCount || nlhs > kMostOutputs)
        raise("MATLAB:check_pair: 3 inputs and at most 2 outputs required: [finite, transposed] = "
              "m_check_pair(nThread, A, At).");
    const Inputs in("check_pair", prhs);
    const uint64_t nThread = in.worker_count(in.at(IN_NTHREAD, "nThread"));
    const SparseView A = in.sparse(in.at(IN_A, "A"));
    const SparseView At = in.sparse(in.at(IN_AT, "At"));
    const certify::PairCheck c = certify::check_pair(nThread, A, At);
    plhs[OUT_FINITE] = truth_array(c.finite);
    if (nlhs > OUT_TRANSPOSED) plhs[OUT_TRANSPOSED] = truth_array(c.transposed);
}
