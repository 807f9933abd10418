/*
 * Cholesky factorisation and the block updates and solves around it, on column-major storage, done
 * either by calls to the host's Fortran BLAS and LAPACK or by plain loops, as
 * ENGINES_PORTABLE_LAPACK selects at compile time. A factor made by potrf_lower is what the
 * triangular and full solves take as L, and both builds read just its lower triangle. The library
 * build also holds OpenBLAS to one thread for the life of an object; the portable loops run on the
 * caller's thread.
 */
#include "lapack.h"

#if defined(ENGINES_PORTABLE_LAPACK)
#include <cmath>
#elif !defined(_WIN32)
#include <dlfcn.h>
#endif

namespace engines::lapack {

#if !defined(ENGINES_PORTABLE_LAPACK)

// MATLAB's libraries take 64-bit integers; Octave's and Debian's 32-bit
// ones. Character arguments carry their lengths at the end, as gfortran
// passes them.
#if defined(ENGINES_LAPACK_ILP64)
using Int = long long;
#else
using Int = int;
#endif

extern "C" {
void dpotrf_(const char* uplo, const Int* n, double* a, const Int* lda, Int* info, size_t);
void dpotrs_(const char* uplo, const Int* n, const Int* nrhs, const double* a, const Int* lda, double* b,
             const Int* ldb, Int* info, size_t);
void dtrsm_(const char* side, const char* uplo, const char* transa, const char* diag, const Int* m, const Int* n,
            const double* alpha, const double* a, const Int* lda, double* b, const Int* ldb, size_t, size_t, size_t,
            size_t);
void dsyrk_(const char* uplo, const char* trans, const Int* n, const Int* k, const double* alpha, const double* a,
            const Int* lda, const double* beta, double* c, const Int* ldc, size_t, size_t);
void dgemm_(const char* transa, const char* transb, const Int* m, const Int* n, const Int* k, const double* alpha,
            const double* a, const Int* lda, const double* b, const Int* ldb, const double* beta, double* c,
            const Int* ldc, size_t, size_t);
}

namespace {
// Fortran takes scalars by address, so the factors need storage: -1 on the product and 1 on the
// target make a subtraction in place.
constexpr double kOne = 1.0, kMinusOne = -1.0;
// The cast is unchecked: with the 32-bit Int, sizes and leading dimensions must stay at or below
// 2147483647.
Int to_int(size_t v) { return static_cast<Int>(v); }
}  // namespace

// A positive info gives the order of the leading block that is not positive definite, a negative
// one an illegal argument; both return false.
bool potrf_lower(size_t n, double* A, size_t lda) {
    const Int nn = to_int(n), ld = to_int(lda);
    Int info = 0;
    dpotrf_("L", &nn, A, &ld, &info, 1);
    return info == 0;
}

void trsm_right_lower_transposed(size_t m, size_t n, const double* L, size_t ldl, double* B, size_t ldb) {
    const Int mm = to_int(m), nn = to_int(n), ll = to_int(ldl), lb = to_int(ldb);
    dtrsm_("R", "L", "T", "N", &mm, &nn, &kOne, L, &ll, B, &lb, 1, 1, 1, 1);
}

void syrk_lower_subtract(size_t n, size_t k, const double* A, size_t lda, double* C, size_t ldc) {
    const Int nn = to_int(n), kk = to_int(k), la = to_int(lda), lc = to_int(ldc);
    dsyrk_("L", "N", &nn, &kk, &kMinusOne, A, &la, &kOne, C, &lc, 1, 1);
}

void gemm_subtract_transposed(size_t m, size_t n, size_t k, const double* A, size_t lda, const double* B,
                              size_t ldb, double* C, size_t ldc) {
    const Int mm = to_int(m), nn = to_int(n), kk = to_int(k), la = to_int(lda), lb = to_int(ldb), lc = to_int(ldc);
    dgemm_("N", "T", &mm, &nn, &kk, &kMinusOne, A, &la, B, &lb, &kOne, C, &lc, 1, 1);
}

void potrs_lower(size_t n, const double* L, size_t ldl, double* b) { potrs_lower_columns(n, 1, L, ldl, b, n); }

// The info of dpotrs reports illegal arguments alone and is dropped here; a failed factorisation
// has to be caught earlier, from potrf_lower's result.
void potrs_lower_columns(size_t n, size_t k, const double* L, size_t ldl, double* B, size_t ldb) {
    const Int nn = to_int(n), kk = to_int(k), ll = to_int(ldl), lb = to_int(ldb);
    Int info = 0;
    dpotrs_("L", &nn, &kk, L, &ll, B, &lb, &info, 1);
}

// OpenBLAS is the one common library whose thread count can be set from
// here: found through the library that provides dgemm, whichever the module
// was loaded with. (On Windows, MATLAB's MKL is left to its own settings.)
#if defined(_WIN32)
SingleThreadedCalls::SingleThreadedCalls() = default;
SingleThreadedCalls::~SingleThreadedCalls() = default;
#else
SingleThreadedCalls::SingleThreadedCalls() {
    Dl_info where;
    if (dladdr(reinterpret_cast<void*>(&dgemm_), &where) == 0 || where.dli_fname == nullptr) return;
    // RTLD_NOLOAD yields a handle only to a library already in the process, so the setting reaches
    // the copy that dgemm_ runs from.
    void* library = dlopen(where.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr) return;
    const auto set = reinterpret_cast<void (*)(int)>(dlsym(library, "openblas_set_num_threads"));
    const auto get = reinterpret_cast<int (*)()>(dlsym(library, "openblas_get_num_threads"));
    // The library stays loaded while the module that links it is.
    dlclose(library);
    if (set == nullptr || get == nullptr) return;
    previous_ = get();
    // With one thread already set, restore_ stays null and the destructor does nothing. So of two
    // nested objects the inner one reads 1 and leaves the restoring to the outer.
    if (previous_ <= 1) return;
    set(1);
    restore_ = set;
}

SingleThreadedCalls::~SingleThreadedCalls() {
    if (restore_ != nullptr) restore_(previous_);
}
#endif

#else  // ENGINES_PORTABLE_LAPACK

namespace {
double& at(double* A, size_t lda, size_t i, size_t j) { return A[i + j * lda]; }
double at(const double* A, size_t lda, size_t i, size_t j) { return A[i + j * lda]; }
}  // namespace

// Works column by column, each entry first reduced by the finished columns to its left. For the
// lower triangle 4, 2, 5: the root is 2, the entry below becomes 2/2 = 1, and the next pivot 5 -
// 1*1 = 4 gives 2.
bool potrf_lower(size_t n, double* A, size_t lda) {
    for (size_t j = 0; j < n; ++j) {
        double pivot = at(A, lda, j, j);
        for (size_t k = 0; k < j; ++k) pivot = pivot - at(A, lda, j, k) * at(A, lda, j, k);
        // Written as a negation so that a NaN pivot fails too; pivot <= 0 would let it through.
        if (!(pivot > 0.0)) return false;
        const double root = std::sqrt(pivot);
        at(A, lda, j, j) = root;
        for (size_t i = j + 1; i < n; ++i) {
            double v = at(A, lda, i, j);
            for (size_t k = 0; k < j; ++k) v = v - at(A, lda, i, k) * at(A, lda, j, k);
            at(A, lda, i, j) = v / root;
        }
    }
    return true;
}

// Column j uses columns 0 to j-1 of B as already solved, so j must ascend. With L's rows (2, 0)
// and (1, 2), the row (4, 6) of B becomes 4/2 = 2, then (6 - 2*1)/2 = 2.
void trsm_right_lower_transposed(size_t m, size_t n, const double* L, size_t ldl, double* B, size_t ldb) {
    for (size_t j = 0; j < n; ++j)
        for (size_t i = 0; i < m; ++i) {
            double v = at(B, ldb, i, j);
            for (size_t k = 0; k < j; ++k) v = v - at(B, ldb, i, k) * at(L, ldl, j, k);
            at(B, ldb, i, j) = v / at(L, ldl, j, j);
        }
}

void syrk_lower_subtract(size_t n, size_t k, const double* A, size_t lda, double* C, size_t ldc) {
    // Starting i at j keeps the strict upper triangle of C unread and unwritten.
    for (size_t j = 0; j < n; ++j)
        for (size_t i = j; i < n; ++i) {
            double v = at(C, ldc, i, j);
            for (size_t t = 0; t < k; ++t) v = v - at(A, lda, i, t) * at(A, lda, j, t);
            at(C, ldc, i, j) = v;
        }
}

void gemm_subtract_transposed(size_t m, size_t n, size_t k, const double* A, size_t lda, const double* B,
                              size_t ldb, double* C, size_t ldc) {
    for (size_t j = 0; j < n; ++j)
        for (size_t i = 0; i < m; ++i) {
            double v = at(C, ldc, i, j);
            for (size_t t = 0; t < k; ++t) v = v - at(A, lda, i, t) * at(B, ldb, j, t);
            at(C, ldc, i, j) = v;
        }
}

// Solves L*y = b downwards, then L'*x = y upwards, both in b. With L's rows (2, 0) and (1, 2), b =
// (8, 12) becomes y = (4, 4), then x = (1, 2).
void potrs_lower(size_t n, const double* L, size_t ldl, double* b) {
    for (size_t i = 0; i < n; ++i) {
        double v = b[i];
        for (size_t k = 0; k < i; ++k) v = v - at(L, ldl, i, k) * b[k];
        b[i] = v / at(L, ldl, i, i);
    }
    // The test comes before the decrement, so the unsigned index ends after row 0 and n = 0 makes
    // no pass.
    for (size_t i = n; i-- > 0;) {
        double v = b[i];
        // Row i of L' is column i of L below the diagonal, hence the swapped indices.
        for (size_t k = i + 1; k < n; ++k) v = v - at(L, ldl, k, i) * b[k];
        b[i] = v / at(L, ldl, i, i);
    }
}

void potrs_lower_columns(size_t n, size_t k, const double* L, size_t ldl, double* B, size_t ldb) {
    for (size_t j = 0; j < k; ++j) potrs_lower(n, L, ldl, B + j * ldb);
}

SingleThreadedCalls::SingleThreadedCalls() = default;
SingleThreadedCalls::~SingleThreadedCalls() = default;

#endif

}  // namespace engines::lapack
