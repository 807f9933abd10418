#include "problems.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>

namespace bench {
namespace {

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "benchmark problems: %s\n", what.c_str());
    std::exit(1);
}

// The "key value" lines of <prefix>.txt.
std::map<std::string, std::string> read_header(const std::string& prefix) {
    std::ifstream in(prefix + ".txt");
    if (!in) fail("cannot read " + prefix + ".txt (written by bench/problems.py)");
    std::map<std::string, std::string> header;
    for (std::string line; std::getline(in, line);) {
        const size_t space = line.find(' ');
        if (space != std::string::npos) header[line.substr(0, space)] = line.substr(space + 1);
    }
    return header;
}

double number(const std::map<std::string, std::string>& header, const std::string& key, const std::string& prefix) {
    const auto it = header.find(key);
    if (it == header.end()) fail(prefix + ".txt has no " + key);
    return std::strtod(it->second.c_str(), nullptr);
}

// `count` little-endian values of type T from a file, as doubles or uint64.
template <class T, class Out>
std::vector<Out> read_array(const std::string& path, uint64_t count) {
    std::vector<T> raw(count);
    FILE* f = std::fopen(path.c_str(), "rb");
    const bool ok = f != nullptr && std::fread(raw.data(), sizeof(T), count, f) == count;
    if (f != nullptr) std::fclose(f);
    if (!ok) fail("cannot read " + std::to_string(count) + " values from " + path);
    return std::vector<Out>(raw.begin(), raw.end());
}

}  // namespace

// Counting each column's entries, then placing them row by row: the rows of
// every column of the result come out in increasing order.
Csc transpose(const Csc& m) {
    Csc t;
    t.rows = m.cols;
    t.cols = m.rows;
    t.colStart.assign(m.rows + 1, 0);
    for (uint64_t r : m.rowIndex) ++t.colStart[r + 1];
    for (uint64_t i = 0; i < m.rows; ++i) t.colStart[i + 1] += t.colStart[i];
    t.rowIndex.resize(m.stored());
    t.values.resize(m.stored());
    std::vector<uint64_t> next(t.colStart.begin(), t.colStart.end() - 1);
    for (uint64_t j = 0; j < m.cols; ++j)
        for (uint64_t k = m.colStart[j]; k < m.colStart[j + 1]; ++k) {
            const uint64_t at = next[m.rowIndex[k]]++;
            t.rowIndex[at] = j;
            t.values[at] = m.values[k];
        }
    return t;
}

void read_sparse(const std::string& prefix, Csc& A, std::vector<double>& b) {
    const auto header = read_header(prefix);
    A.rows = static_cast<uint64_t>(number(header, "rows", prefix));
    A.cols = static_cast<uint64_t>(number(header, "cols", prefix));
    const auto stored = static_cast<uint64_t>(number(header, "stored", prefix));
    A.colStart = read_array<int32_t, uint64_t>(prefix + ".colptr", A.cols + 1);
    A.rowIndex = read_array<int32_t, uint64_t>(prefix + ".rowind", stored);
    A.values = read_array<double, double>(prefix + ".values", stored);
    b = read_array<double, double>(prefix + ".b", A.rows);
}

SparseL1 read_sparse_l1(const std::string& prefix) {
    SparseL1 pr;
    read_sparse(prefix, pr.A, pr.b);
    pr.At = transpose(pr.A);
    pr.lambda = number(read_header(prefix), "lambda", prefix);
    return pr;
}

DenseQp read_dense_qp(const std::string& prefix) {
    const auto header = read_header(prefix);
    DenseQp pr;
    pr.p = static_cast<uint64_t>(number(header, "p", prefix));
    pr.Q = read_array<double, double>(prefix + ".Q", pr.p * pr.p);
    pr.c = read_array<double, double>(prefix + ".c", pr.p);
    pr.lower.assign(pr.p, number(header, "lower", prefix));
    pr.upper.assign(pr.p, number(header, "upper", prefix));
    pr.lambda = number(header, "lambda", prefix);
    return pr;
}

LinearSystem read_linear_system(const std::string& prefix) {
    LinearSystem sys;
    Csc A;
    read_sparse(prefix, A, sys.b);
    sys.At = transpose(A);
    return sys;
}

void write_doubles(const std::string& path, const std::vector<double>& v) {
    FILE* f = std::fopen(path.c_str(), "wb");
    const bool ok = f != nullptr && std::fwrite(v.data(), sizeof(double), v.size(), f) == v.size();
    if (f == nullptr || std::fclose(f) != 0 || !ok) fail("cannot write " + path);
}

namespace {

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

}  // namespace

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

}  // namespace bench
