// What the gateways of m_lasso_gap, m_qp_residual and m_check_pair share:
// their scalar outputs and the reading of a box, over the certify core.
#pragma once

#include <cstdint>

#include "certify.h"
#include "gateway.h"

namespace certify_gateway {

inline mxArray* scalar_array(double v) {
    mxArray* a = mxCreateDoubleMatrix(1, 1, mxREAL);
    mxGetPr(a)[0] = v;
    return a;
}

// 1 or 0, as doubles: the host operations the modules use create no logical arrays.
inline mxArray* truth_array(bool v) { return scalar_array(v ? 1.0 : 0.0); }

inline certify::Box read_box(const Inputs& in, int lower, int upper, uint64_t n) {
    return certify::Box{in.optional_bound(in.at(lower, "lowerBound"), n),
                        in.optional_bound(in.at(upper, "upperBound"), n)};
}

}  // namespace certify_gateway
