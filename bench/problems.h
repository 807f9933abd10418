// The benchmark problems: generated from fixed seeds, so that every run (and
// the Python peers, which read the same files) solves the same data.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace bench {

// Compressed columns, as the solvers borrow them.
struct Csc {
    uint64_t rows = 0, cols = 0;
    std::vector<uint64_t> colStart;
    std::vector<uint64_t> rowIndex;
    std::vector<double> values;
    uint64_t stored() const { return values.size(); }
};

// min 0.5*||Ax - b||^2 + lambda*||x||_1, optionally x >= 0.
struct SparseL1 {
    Csc A, At;
    std::vector<double> b;
    double lambda = 0.0;
};

// min 0.5*x'Qx - c'x + lambda*||x||_1, -1 <= x <= 1.
struct DenseQp {
    uint64_t p = 0;
    std::vector<double> Q;  // column-major
    std::vector<double> c, lower, upper;
    double lambda = 0.0;
};

// A consistent system, given as At (one column per equation).
struct LinearSystem {
    Csc At;
    std::vector<double> b;
};

Csc transpose(const Csc& m);

// A 20000 x 5000 matrix with 10 stored entries per row, b from a 5%-sparse
// truth plus noise, lambda = 0.1*max|A'b|.
SparseL1 make_sparse_l1(uint64_t m, uint64_t n, uint64_t perRow, uint64_t seed);
// Q = G'G/m + 0.1*I with G square Gaussian, c Gaussian, bounds [-1, 1].
DenseQp make_dense_qp(uint64_t p, double lambda, uint64_t seed, unsigned threads);
// M equations in N unknowns, perEquation coefficients each, b = A*xTrue.
LinearSystem make_linear_system(uint64_t M, uint64_t N, uint64_t perEquation, uint64_t seed);

// Objectives evaluated outside the solvers, in plain sequential order.
double sparse_objective(const SparseL1& pr, const std::vector<double>& x);
double dense_objective(const DenseQp& pr, const std::vector<double>& x);
double squared_residual(const LinearSystem& sys, const std::vector<double>& x);
double squared_norm(const std::vector<double>& v);

// Bytes the loops of one epoch load and store (every access counted, cached
// or not), and the bytes of the matrix arrays alone that an epoch streams.
struct EpochTraffic {
    double all = 0.0;
    double matrix = 0.0;
};
EpochTraffic sparse_traffic(const SparseL1& pr);
EpochTraffic dense_traffic(const DenseQp& pr);
EpochTraffic kaczmarz_traffic(const LinearSystem& sys);

// A simple binary file of named arrays for the Python peers:
//   "TRVBENCH" then per array: u32 name length, name, u8 kind ('d' double,
//   'u' uint64), u64 count, count little-endian values.
class ArrayFile {
public:
    void add(const std::string& name, const std::vector<double>& v);
    void add(const std::string& name, const std::vector<uint64_t>& v);
    void add_scalar(const std::string& name, double v);
    void add(const std::string& prefix, const Csc& m);
    bool write(const std::string& path) const;

private:
    struct Entry {
        std::string name;
        char kind;
        const void* data;
        uint64_t count;
    };
    std::vector<Entry> entries_;
    std::deque<double> scalars_;  // stable addresses for the entries
};

}  // namespace bench
