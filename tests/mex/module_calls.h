// The modules seen alike, for the tests that run over all of them
// (faults, stress, the bad-input sweep): one problem record, a random problem
// generator, the arrays of a valid call in this flavour's call form, and the
// one-worker solve through the solver core that a module call must match.
#pragma once

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "epoch_history.h"
#include "substitute.h"

// The data of one call, in the terms of a dense matrix of `rows` x `cols`
// (column-major): A (M x N) for m_sp_trelvic, Q (p x p) for m_trelvic, the
// transposed system At (N x M) for m_dorvel and m_dorvel_box.
struct Problem {
    uint64_t nThread = 1;
    uint64_t rows = 0, cols = 0;
    std::vector<double> matrix;
    std::vector<double> rhs;           // b (m_sp_trelvic: M, m_dorvel: M) or c (m_trelvic: p)
    std::vector<double> x0;            // empty: [] (a zero start)
    std::vector<double> lower, upper;  // empty: no bound (m_dorvel: always)
    double lambda = 0.0;
    double stepsize = 1.0;
    double objConst = 0.0;
    uint64_t maxEpoch = 1;
    double threshold = -1e300;  // never reached
};

// What a caller receives: x and the values of the epochs run.
struct Solution {
    uint64_t nEpoch = 0;
    std::vector<double> x;
    std::vector<double> history;  // nEpoch entries
};

// A history in a vector that grows as the epochs run, as a gateway's does:
// a solve through it costs what its epochs cost, whatever maxEpoch.
class VectorHistory final : public EpochHistory {
public:
    void grow(uint64_t entries) override {
        buffer_.resize(entries);
        values = buffer_.data();
        capacity = entries;
    }
    std::vector<double> first(uint64_t n) const { return {buffer_.begin(), buffer_.begin() + int64_t(n)}; }

private:
    std::vector<double> buffer_;
};

// Sizes of a random problem; the generator also leaves some columns and some
// equations without any stored entry.
struct ProblemSizes {
    uint64_t maxDim = 24;
    uint64_t maxEpoch = 4;
};

struct ModuleKind {
    std::string name;    // file name of the module, e.g. "m_dorvel"
    std::string solver;  // its solve function, which names the entry line: "dorvel" for m_dorvel_box too
    int nlhs;
    std::vector<std::string> inputs;  // names in this flavour's call order
    uint64_t (*unknowns)(const Problem&);  // length of x
    uint64_t (*dim)(const Problem&);       // the count the workers partition
    // A solvable problem; nThread from 1 to dim, maxEpoch from 1.
    Problem (*random)(std::mt19937_64& rng, const ProblemSizes& sizes);
    std::vector<subhost::Array> (*arrays)(const Problem&);
    // One worker, through the solver core, from g_seed as it stands (its
    // history grows as the epochs run: any maxEpoch).
    Solution (*direct)(const Problem&);
    // A maxEpoch the gateway takes whose whole history would not fit beside
    // the user's data: 2^59; for m_trelvic, whose limit is lower, 2^31 - 1 (16 GiB).
    uint64_t largeMaxEpoch;
};

// Every module of the toolbox.
const std::vector<ModuleKind>& module_kinds();

std::vector<const mxArray*> pointers(const std::vector<subhost::Array>& arrays);

// The column-major transpose of a rows x cols matrix.
std::vector<double> transposed(const std::vector<double>& a, uint64_t rows, uint64_t cols);

// The first `count` blocks of `dim` split among nThread workers hold this
// many indices: the draws of one shuffle by each of those workers.
uint64_t indices_of_first_workers(uint64_t count, uint64_t dim, uint64_t nThread);

// A solve that ran draws one shuffle of every index per epoch and one more
// before the stop.
inline uint64_t draws_of_solve(uint64_t epochs, uint64_t dim) { return (epochs + 1) * dim; }

// How often `part` occurs in `text`.
size_t occurrences(const std::string& text, const std::string& part);

// Same epoch count, and x and the history equal to the bit.
bool same_bits(const Solution& a, const Solution& b);

// What a module call returned.
Solution returned(const subhost::Result& r);

// Names a parameterised test by its module in gtest's messages.
inline void PrintTo(const ModuleKind& kind, std::ostream* os) { *os << kind.name; }
