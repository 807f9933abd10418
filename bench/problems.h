// The benchmark problems as the solve functions borrow them, read from the
// files of bench/problems.py (the one place they are drawn), and what is
// evaluated on them outside the solvers.
#pragma once

#include <cstdint>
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

// min 0.5*x'Qx - c'x + lambda*||x||_1, lower <= x <= upper.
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

// The problems that bench/problems.py writes, read from <prefix>.txt and
// its raw arrays; each exits with a message when a file is missing or short.
// A sparse problem's lambda and a dense one's lambda and box come from the
// header.
SparseL1 read_sparse_l1(const std::string& prefix);
DenseQp read_dense_qp(const std::string& prefix);
// The equations are A's rows: At holds them as its columns.
LinearSystem read_linear_system(const std::string& prefix);
// A and b of any sparse problem.
void read_sparse(const std::string& prefix, Csc& A, std::vector<double>& b);

// v as raw little-endian doubles (the long run's x, for the peers).
void write_doubles(const std::string& path, const std::vector<double>& v);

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

}  // namespace bench
