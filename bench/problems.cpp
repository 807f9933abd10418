#include "problems.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

namespace bench {
namespace {

// mt19937_64 is fixed by the standard, unlike the library's distributions,
// so the uniforms and normals are derived here: same data on every platform.
class Rng {
public:
    explicit Rng(uint64_t seed) : engine_(seed) {}
    double uniform() { return static_cast<double>(engine_() >> 11) * 0x1p-53; }
    uint64_t below(uint64_t n) { return static_cast<uint64_t>(uniform() * static_cast<double>(n)); }
    double normal() {  // Box-Muller, one value per pair
        const double u1 = 1.0 - uniform();
        const double u2 = uniform();
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    }

private:
    std::mt19937_64 engine_;
};

struct Triplet {
    uint64_t row, col;
    double value;
};

// Compressed columns from triplets, entries of a column in increasing row.
Csc compress(uint64_t rows, uint64_t cols, std::vector<Triplet> t) {
    std::sort(t.begin(), t.end(), [](const Triplet& a, const Triplet& b) {
        return a.col != b.col ? a.col < b.col : a.row < b.row;
    });
    Csc m;
    m.rows = rows;
    m.cols = cols;
    m.colStart.assign(cols + 1, 0);
    m.rowIndex.reserve(t.size());
    m.values.reserve(t.size());
    for (const Triplet& e : t) {
        ++m.colStart[e.col + 1];
        m.rowIndex.push_back(e.row);
        m.values.push_back(e.value);
    }
    for (uint64_t j = 0; j < cols; ++j) m.colStart[j + 1] += m.colStart[j];
    return m;
}

}  // namespace

Csc transpose(const Csc& m) {
    std::vector<Triplet> t;
    t.reserve(m.stored());
    for (uint64_t j = 0; j < m.cols; ++j)
        for (uint64_t k = m.colStart[j]; k < m.colStart[j + 1]; ++k) t.push_back({j, m.rowIndex[k], m.values[k]});
    return compress(m.cols, m.rows, std::move(t));
}

namespace {

// `count` distinct indices below n, in increasing order.
std::vector<uint64_t> distinct_indices(Rng& rng, uint64_t n, uint64_t count) {
    std::vector<uint64_t> picked;
    while (picked.size() < count) {
        const uint64_t j = rng.below(n);
        if (std::find(picked.begin(), picked.end(), j) == picked.end()) picked.push_back(j);
    }
    std::sort(picked.begin(), picked.end());
    return picked;
}

// Rows of random sparsity, `perRow` Gaussian entries each, as triplets.
std::vector<Triplet> random_rows(Rng& rng, uint64_t rows, uint64_t cols, uint64_t perRow) {
    std::vector<Triplet> t;
    t.reserve(rows * perRow);
    for (uint64_t r = 0; r < rows; ++r)
        for (uint64_t j : distinct_indices(rng, cols, perRow)) t.push_back({r, j, rng.normal()});
    return t;
}

// y = A*x, each entry summed in storage order of At's column.
std::vector<double> multiply_rows(const Csc& At, const std::vector<double>& x) {
    std::vector<double> y(At.cols, 0.0);
    for (uint64_t r = 0; r < At.cols; ++r) {
        double s = 0.0;
        for (uint64_t k = At.colStart[r]; k < At.colStart[r + 1]; ++k) s += At.values[k] * x[At.rowIndex[k]];
        y[r] = s;
    }
    return y;
}

// The 4 x 4 block of G'G at columns i0.., j0.. (G is n x p column-major,
// columns contiguous): sixteen independent sums keep the FP units busy.
void gram_block(const double* G, uint64_t n, uint64_t i0, uint64_t j0, double out[4][4]) {
    double s[4][4] = {};
    const double* gi[4];
    const double* gj[4];
    for (int a = 0; a < 4; ++a) {
        gi[a] = G + (i0 + a) * n;
        gj[a] = G + (j0 + a) * n;
    }
    for (uint64_t k = 0; k < n; ++k)
        for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 4; ++b) s[a][b] += gi[a][k] * gj[b][k];
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) out[a][b] = s[a][b];
}

// Q = G'G/n + shift*I over the upper block triangle, mirrored, so that Q is
// exactly symmetric. Block rows are dealt out round-robin for balance.
std::vector<double> gram(const std::vector<double>& G, uint64_t n, uint64_t p, double shift, unsigned threads) {
    if (p % 4 != 0) {
        std::fprintf(stderr, "gram: p must be a multiple of 4\n");
        std::abort();
    }
    std::vector<double> Q(p * p);
    auto work = [&](unsigned t) {
        for (uint64_t i0 = 4 * t; i0 < p; i0 += 4 * threads) {
            for (uint64_t j0 = i0; j0 < p; j0 += 4) {
                double blk[4][4];
                gram_block(G.data(), n, i0, j0, blk);
                for (int a = 0; a < 4; ++a)
                    for (int b = 0; b < 4; ++b) {
                        const double v = blk[a][b] / static_cast<double>(n);
                        Q[(i0 + a) + (j0 + b) * p] = v;
                        Q[(j0 + b) + (i0 + a) * p] = v;
                    }
            }
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work, t);
    for (std::thread& th : pool) th.join();
    for (uint64_t j = 0; j < p; ++j) Q[j * (p + 1)] += shift;
    return Q;
}

}  // namespace

SparseL1 make_sparse_l1(uint64_t m, uint64_t n, uint64_t perRow, uint64_t seed) {
    Rng rng(seed);
    SparseL1 pr;
    pr.A = compress(m, n, random_rows(rng, m, n, perRow));
    pr.At = transpose(pr.A);
    std::vector<double> truth(n, 0.0);
    for (uint64_t j : distinct_indices(rng, n, n / 20)) truth[j] = rng.normal();
    pr.b = multiply_rows(pr.At, truth);
    for (double& v : pr.b) v += 0.1 * rng.normal();
    double maxCorrelation = 0.0;
    for (uint64_t j = 0; j < n; ++j) {
        double s = 0.0;
        for (uint64_t k = pr.A.colStart[j]; k < pr.A.colStart[j + 1]; ++k) s += pr.A.values[k] * pr.b[pr.A.rowIndex[k]];
        maxCorrelation = std::max(maxCorrelation, std::fabs(s));
    }
    pr.lambda = 0.1 * maxCorrelation;
    return pr;
}

DenseQp make_dense_qp(uint64_t p, double lambda, uint64_t seed, unsigned threads) {
    Rng rng(seed);
    std::vector<double> G(p * p);
    for (double& v : G) v = rng.normal();
    DenseQp pr;
    pr.p = p;
    pr.Q = gram(G, p, p, 0.1, threads);
    pr.c.resize(p);
    for (double& v : pr.c) v = rng.normal();
    pr.lower.assign(p, -1.0);
    pr.upper.assign(p, 1.0);
    pr.lambda = lambda;
    return pr;
}

LinearSystem make_linear_system(uint64_t M, uint64_t N, uint64_t perEquation, uint64_t seed) {
    Rng rng(seed);
    LinearSystem sys;
    // Row r of A is equation r; At holds it as column r.
    sys.At = transpose(compress(M, N, random_rows(rng, M, N, perEquation)));
    std::vector<double> truth(N);
    for (double& v : truth) v = rng.normal();
    sys.b = multiply_rows(sys.At, truth);
    return sys;
}

double sparse_objective(const SparseL1& pr, const std::vector<double>& x) {
    const std::vector<double> ax = multiply_rows(pr.At, x);
    double rss = 0.0;
    for (uint64_t r = 0; r < ax.size(); ++r) rss += (ax[r] - pr.b[r]) * (ax[r] - pr.b[r]);
    double l1 = 0.0;
    for (double v : x) l1 += std::fabs(v);
    return 0.5 * rss + pr.lambda * l1;
}

double dense_objective(const DenseQp& pr, const std::vector<double>& x) {
    double f = 0.0;
    for (uint64_t j = 0; j < pr.p; ++j) {
        double s = 0.0;
        const double* column = pr.Q.data() + j * pr.p;
        for (uint64_t i = 0; i < pr.p; ++i) s += column[i] * x[i];
        f += 0.5 * s * x[j] - pr.c[j] * x[j] + pr.lambda * std::fabs(x[j]);
    }
    return f;
}

double squared_residual(const LinearSystem& sys, const std::vector<double>& x) {
    const std::vector<double> ax = multiply_rows(sys.At, x);
    double s = 0.0;
    for (uint64_t r = 0; r < ax.size(); ++r) s += (ax[r] - sys.b[r]) * (ax[r] - sys.b[r]);
    return s;
}

double squared_norm(const std::vector<double>& v) {
    double s = 0.0;
    for (double e : v) s += e * e;
    return s;
}

EpochTraffic sparse_traffic(const SparseL1& pr) {
    // Update of column j: its two starts, x_j, normBuf, a bound, the store;
    // per stored entry its value, row, b, the row's two starts; per entry of
    // that row its index, value and x. Share: per row its starts, b and
    // entries; the L1 part reads x once more.
    EpochTraffic t;
    const Csc& A = pr.A;
    const Csc& At = pr.At;
    for (uint64_t j = 0; j < A.cols; ++j) {
        t.all += 48;
        for (uint64_t k = A.colStart[j]; k < A.colStart[j + 1]; ++k) {
            const uint64_t r = A.rowIndex[k];
            const double rowLength = static_cast<double>(At.colStart[r + 1] - At.colStart[r]);
            t.all += 40 + 24 * rowLength;
            t.matrix += 16 + 16 * rowLength;
        }
    }
    t.all += 24.0 * At.cols + 24.0 * At.stored() + 8.0 * A.cols;
    t.matrix += 16.0 * At.stored();
    return t;
}

EpochTraffic dense_traffic(const DenseQp& pr) {
    // Each phase walks every column of Q against x once.
    const double p = static_cast<double>(pr.p);
    return {2 * (16 * p * p + 40 * p), 2 * 8 * p * p};
}

EpochTraffic kaczmarz_traffic(const LinearSystem& sys) {
    // Update: starts, b, normBuf; the dot reads value, index, x per entry,
    // the projection reads value, index, x and stores x. Share: starts, b,
    // and value, index, x per entry.
    const double M = static_cast<double>(sys.At.cols);
    const double nnz = static_cast<double>(sys.At.stored());
    return {M * (32 + 24) + nnz * (24 + 32 + 24), nnz * 16 * 3};
}

void ArrayFile::add(const std::string& name, const std::vector<double>& v) {
    entries_.push_back({name, 'd', v.data(), v.size()});
}
void ArrayFile::add(const std::string& name, const std::vector<uint64_t>& v) {
    entries_.push_back({name, 'u', v.data(), v.size()});
}
void ArrayFile::add_scalar(const std::string& name, double v) {
    scalars_.push_back(v);
    entries_.push_back({name, 'd', &scalars_.back(), 1});
}
void ArrayFile::add(const std::string& prefix, const Csc& m) {
    scalars_.push_back(static_cast<double>(m.rows));
    entries_.push_back({prefix + ".rows", 'd', &scalars_.back(), 1});
    scalars_.push_back(static_cast<double>(m.cols));
    entries_.push_back({prefix + ".cols", 'd', &scalars_.back(), 1});
    add(prefix + ".colStart", m.colStart);
    add(prefix + ".rowIndex", m.rowIndex);
    add(prefix + ".values", m.values);
}

bool ArrayFile::write(const std::string& path) const {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite("TRVBENCH", 1, 8, f) == 8;
    for (const Entry& e : entries_) {
        const uint32_t nameLength = static_cast<uint32_t>(e.name.size());
        ok = ok && std::fwrite(&nameLength, sizeof nameLength, 1, f) == 1;
        ok = ok && std::fwrite(e.name.data(), 1, nameLength, f) == nameLength;
        ok = ok && std::fwrite(&e.kind, 1, 1, f) == 1;
        ok = ok && std::fwrite(&e.count, sizeof e.count, 1, f) == 1;
        ok = ok && std::fwrite(e.data, 8, e.count, f) == e.count;
    }
    return std::fclose(f) == 0 && ok;
}

}  // namespace bench
