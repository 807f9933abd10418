// Eight doubles at a time, for the loops over Q that the compiler's
// vectorizer leaves scalar at -O2: each lane does one row's arithmetic in the
// row's own order (the build contracts no product into a fused multiply-add),
// so the bits are those of the scalar loop.
#pragma once

#include <cstdint>
#include <cstring>

// On Linux x86-64 with GCC, a function so marked gets AVX-512 and AVX2
// versions as well, the one the processor runs chosen when the module
// loads; elsewhere the vectors are lowered to the target's own. Not under
// ThreadSanitizer: the loader runs the choosers of a program linked with
// them before that runtime is up.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__) && \
    !defined(__SANITIZE_THREAD__)
#define ENGINES_WIDE_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define ENGINES_WIDE_CLONES
#endif

namespace engines {

typedef double Lanes __attribute__((vector_size(8 * sizeof(double))));
typedef long long LaneMask __attribute__((vector_size(8 * sizeof(double))));
constexpr uint64_t kLanes = 8;

// Loads and stores by reference: a vector this wide passed by value has
// another ABI with AVX-512 than without.
struct Row8 {
    Lanes v;
    explicit Row8(const double* from) { std::memcpy(&v, from, sizeof v); }
};
inline void store_lanes(double* to, const Lanes& v) { std::memcpy(to, &v, sizeof v); }

}  // namespace engines
