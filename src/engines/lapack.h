// The dense kernels the engines take from the host's BLAS and LAPACK (the
// libraries the module loads into: Octave's own, MATLAB's, or Debian's for
// the substitute host), called on column-major blocks with a leading
// dimension. A build with ENGINES_PORTABLE_LAPACK defined (the Windows
// cross-build: Debian has no LAPACK for MinGW-w64) runs plain loops of the
// same meaning instead; their results differ from a library's in the last
// bits, as two hosts' libraries differ from each other.
#pragma once

#include <cstddef>

namespace engines::lapack {

// The lower Cholesky factor of the n x n block A, in place of its lower
// triangle (the strict upper one untouched); false at a pivot not above 0,
// with A's lower triangle then undefined.
bool potrf_lower(size_t n, double* A, size_t lda);

// B = B * L^-T for the m x n block B and the n x n lower triangle L.
void trsm_right_lower_transposed(size_t m, size_t n, const double* L, size_t ldl, double* B, size_t ldb);

// The lower triangle of the n x n block C less A*A', A n x k.
void syrk_lower_subtract(size_t n, size_t k, const double* A, size_t lda, double* C, size_t ldc);

// C = C - A*B' for C m x n, A m x k, B n x k.
void gemm_subtract_transposed(size_t m, size_t n, size_t k, const double* A, size_t lda, const double* B,
                              size_t ldb, double* C, size_t ldc);

// b = (L*L')^-1 b for the n x n lower factor L.
void potrs_lower(size_t n, const double* L, size_t ldl, double* b);

// B = (L*L')^-1 B for the n x n lower factor L and the n x k block B.
void potrs_lower_columns(size_t n, size_t k, const double* L, size_t ldl, double* B, size_t ldb);

// For as long as one lives, the host's BLAS runs every call on the thread
// that makes it, so that the engine's own workers can each make calls at the
// same time without the library's threads competing with them; the library's
// setting is restored after. A library whose threads cannot be set this way
// (one without threads needs none) is left as it is.
class SingleThreadedCalls {
public:
    SingleThreadedCalls();
    ~SingleThreadedCalls();
    SingleThreadedCalls(const SingleThreadedCalls&) = delete;
    SingleThreadedCalls& operator=(const SingleThreadedCalls&) = delete;

private:
    void (*restore_)(int) = nullptr;
    int previous_ = 0;
};

}  // namespace engines::lapack
