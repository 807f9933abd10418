// Straightforward re-computations for the exact tests: the draws and
// permutations a single worker sees, derived from the C library's rand_r on a
// local state (from a plain step-by-step generator where the C library has
// none), following the stated algorithm rather than the module code; and
// their seeded random inputs.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <random>
#include <vector>

#if defined(_WIN32)
// Windows has no rand_r: the generator as its description reads, one 32-bit
// step at a time, taking bits 16 to 26, 16 to 25 and 16 to 25 of the steps.
inline int ref_rand_r(unsigned int* state) {
    uint64_t next = *state, value = 0;
    const unsigned widths[] = {11, 10, 10};
    for (unsigned width : widths) {
        next = (next * 1103515245u + 12345u) % 4294967296u;
        value = value * (uint64_t(1) << width) + (next / 65536) % (uint64_t(1) << width);
    }
    *state = static_cast<unsigned int>(next);
    return static_cast<int>(value);
}
#else
inline int ref_rand_r(unsigned int* state) { return rand_r(state); }
#endif

struct RefGenerator {
    unsigned int state = 0;

    uint64_t draw(uint64_t n) {
        const int v = ref_rand_r(&state);
        return static_cast<uint64_t>(static_cast<double>(v) * 0x1p-31 * static_cast<double>(n));
    }

    // Steps over `draws` draws, whatever their bounds.
    void skip(uint64_t draws) {
        for (uint64_t i = 0; i < draws; ++i) ref_rand_r(&state);
    }

    // Fisher-Yates from the top down over start .. start+count-1.
    std::vector<uint64_t> permutation(uint64_t start, uint64_t count) {
        std::vector<uint64_t> p(count);
        for (uint64_t k = 0; k < count; ++k) p[k] = start + k;
        for (uint64_t i = count; i-- > 0;) {
            const uint64_t j = draw(i + 1);
            std::swap(p[i], p[j]);
        }
        return p;
    }
};

// Compressed columns of a dense column-major m x n matrix (zeros not stored).
struct Csc {
    uint64_t m = 0, n = 0;
    std::vector<uint64_t> colStart{0};
    std::vector<uint64_t> rowIndex;
    std::vector<double> values;

    static Csc from_dense(uint64_t m, uint64_t n, const std::vector<double>& dense) {
        Csc c;
        c.m = m;
        c.n = n;
        for (uint64_t j = 0; j < n; ++j) {
            for (uint64_t i = 0; i < m; ++i) {
                if (dense[i + j * m] == 0.0) continue;
                c.rowIndex.push_back(i);
                c.values.push_back(dense[i + j * m]);
            }
            c.colStart.push_back(c.values.size());
        }
        return c;
    }

    Csc transpose() const {
        std::vector<double> dense(m * n, 0.0), t(m * n, 0.0);
        for (uint64_t j = 0; j < n; ++j)
            for (uint64_t k = colStart[j]; k < colStart[j + 1]; ++k) dense[rowIndex[k] + j * m] = values[k];
        for (uint64_t i = 0; i < m; ++i)
            for (uint64_t j = 0; j < n; ++j) t[j + i * n] = dense[i + j * m];
        return from_dense(n, m, t);
    }
};

// n values drawn uniformly from [-range, range], the same for the same seed.
inline std::vector<double> random_vector(uint64_t n, unsigned seed, double range = 2.0) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-range, range);
    std::vector<double> v(n);
    for (double& e : v) e = u(rng);
    return v;
}
