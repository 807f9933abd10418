// Dense Cholesky factoring and solving for the engines' small systems (the
// QP's Newton steps, the Lasso's Gram matrix of unpenalised columns).
#pragma once

#include <cmath>
#include <cstddef>

namespace engines {

// The lower Cholesky factor L of the m x m matrix A (column by column), in
// place of A's lower triangle; false at a pivot not above leastPivot.
inline bool cholesky(double* A, size_t m, double leastPivot = 0.0) {
    for (size_t j = 0; j < m; ++j) {
        double pivot = A[j + j * m];
        for (size_t k = 0; k < j; ++k) pivot = pivot - A[j + k * m] * A[j + k * m];
        if (!(pivot > leastPivot)) return false;
        const double root = std::sqrt(pivot);
        A[j + j * m] = root;
        for (size_t i = j + 1; i < m; ++i) {
            double v = A[i + j * m];
            for (size_t k = 0; k < j; ++k) v = v - A[i + k * m] * A[j + k * m];
            A[i + j * m] = v / root;
        }
    }
    return true;
}

// b = (L L')^-1 b for the factor of cholesky.
inline void solve_with_factor(const double* L, size_t m, double* b) {
    for (size_t i = 0; i < m; ++i) {
        double v = b[i];
        for (size_t k = 0; k < i; ++k) v = v - L[i + k * m] * b[k];
        b[i] = v / L[i + i * m];
    }
    for (size_t i = m; i-- > 0;) {
        double v = b[i];
        for (size_t k = i + 1; k < m; ++k) v = v - L[k + i * m] * b[k];
        b[i] = v / L[i + i * m];
    }
}

}  // namespace engines
