// The engine of trelvic_qp: the dense bounded L1 quadratic program
//   minimise 0.5*x'Qx - c'x + lambda*||x||_1 + objConst  subject to  lower <= x <= upper
// for a symmetric positive semidefinite p x p Q, by cyclic coordinate descent
// that keeps the gradient g = Qx - c.
//
// A sweep visits the working set in increasing index order, in blocks of a
// few dozen coordinates. Within a block the calling thread makes the
// coordinate steps one after another, each from g corrected by the moves
// already made in the block (the block's own entries of Q); then the team
// adds Q(:, S)*dx_S to g, split by rows, each row adding the moved columns in
// increasing order. No row's sum depends on how the rows were split, so a
// solve gives the same bits with any number of workers.
//
// After every sweep one pass over the p entries of g (no pass over Q) gives
// the fixed-point residual, the objective and the next working set: every
// coordinate that a step would move, and every one free inside its box.
#pragma once

#include <cstdint>
#include <vector>

#include "team.h"

namespace engines::qp {

struct Problem {
    uint64_t p;
    const double* Q;      // p x p, column by column: Q(i, j) at Q[i + j*p]
    const double* c;      // p values
    double lambda;        // the L1 weight; one not above 0 (or NaN) is none
    const double* lower;  // p values, or null for no lower bound
    const double* upper;  // p values, or null for no upper bound
    double objConst;
};

// What the cheap checks of Q found: the first fault of the first kind in this
// order (a value not finite, an asymmetric pair, a diagonal entry not above
// 0), and where (0-based row and column).
struct MatrixFault {
    enum class Kind { None, NotFinite, Asymmetric, NonPositiveDiagonal };
    Kind kind = Kind::None;
    uint64_t row = 0;
    uint64_t col = 0;
};

// Reads Q once, by tiles that pair each block of columns with the matching
// block of rows, split among the team.
MatrixFault check_matrix(WorkerTeam& team, uint64_t p, const double* Q);

enum class Reason {
    Tol,         // the relative residual is at most tol
    MaxEpochs,   // maxEpochs sweeps ran
    NotFinite,   // the objective is NaN or infinite
    Indefinite,  // a sweep moved x along a direction of negative curvature
};

struct Settings {
    double tol = 1e-8;       // on max_j |r_j| / max(1, ||x||_inf); NaN never stops
    uint64_t maxEpochs = 1000;
    bool progress = false;   // a console line after every sweep
    const char* name = "";   // the lines' prefix
};

struct Result {
    Reason reason = Reason::MaxEpochs;
    uint64_t epochs = 0;     // sweeps run
    double residual = 0.0;   // relative, at the x returned
    // For Indefinite: d'Qd / d'd along the sweep's move d (negative).
    double curvature = 0.0;
    std::vector<double> objective;  // after every sweep, objConst included
};

// Solves from x (p values, projected into the box first); x holds the last
// iterate on return. Q must have passed check_matrix. Before every sweep and
// between the blocks of a large one, the calling thread acts on the front end's
// pending signals (front_end.h): an interrupt leaves through the front end's
// exception, with x where the sweep had taken it.
Result solve(WorkerTeam& team, const Problem& problem, const Settings& settings, double* x);

}  // namespace engines::qp
