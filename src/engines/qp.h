// The engine of trelvic_qp: the dense bounded L1 quadratic program
//   minimise 0.5*x'Qx - c'x + lambda*||x||_1 + objConst  subject to  lower <= x <= upper
// for a symmetric positive semidefinite p x p Q, by cyclic coordinate descent
// that keeps the gradient g = Qx - c and finds the face of the answer (which
// coordinates sit on a bound or at 0, the others' signs), and Newton steps
// that solve the free block exactly (qp_newton.h).
//
// A sweep visits the working set in increasing index order, in blocks of a
// few dozen coordinates. Within a block the calling thread makes the
// coordinate steps one after another, each from g corrected by the moves
// already made in the block (the block's own entries of Q); then the team
// adds Q(:, S)*dx_S to g, split by rows, each row adding the moved columns in
// increasing order. No row's sum depends on how the rows were split, so a
// solve gives the same bits with any number of workers. From the fifth sweep
// after the start or a Newton step on, x goes on along a sweep's move to the
// least point on that line (before any bound or 0), g with it by the
// sweep's own change of g.
//
// After every sweep or Newton step one pass over the p entries of g (no pass
// over Q) gives the fixed-point residual, the objective and the next working
// set: every coordinate that a step would move, and every one free inside
// its box. A working set of more than 512 coordinates gets a Newton step on
// it (in place of a sweep) once the sweeps' own pace says that they would
// cost more than the step, or, once settled at a pace that says the sweeps
// left would cost at least twice as much on Q, is swept block by block on
// its own entries of Q, gathered; a smaller one is swept on its own entries
// of Q, with a Newton step every few sweeps. The Newton step's factor has
// the same bits with any number of workers, so a solve has too; on another
// host's BLAS and LAPACK they may differ in the last places.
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

// The workers worth starting for a p x p problem, at most `most`: one per
// 2^18 entries of Q, since a team is started for a whole solve and its
// phases read columns of Q.
unsigned useful_workers(uint64_t p, unsigned most);

// The team for a solve asked for at most `asked` workers: useful_workers,
// and no more than the cores idle now and over the last minute (the check
// and the sweeps' updates are passes over Q that wait for their slowest
// member). Workers beyond those would only wait: the result is the same
// with any count.
unsigned team_size(uint64_t asked, uint64_t p);

enum class Reason {
    Tol,         // the relative residual is at most tol
    MaxEpochs,   // maxEpochs epochs ran
    NotFinite,   // the objective is NaN or infinite
    Indefinite,  // x moved, or would move, along a direction of negative curvature
    Unbounded,   // a ray from x along which the objective falls without bound
};

// The residual is max_j w_j*|r_j(x)| / max_j w_j*|r_j(z)|: r_j the distance
// the coordinate step would move x_j, w_j = sqrt(Q_jj), and z the point of
// the box nearest 0 (a denominator of 0 counts as 1). The size of x has no
// part in it, nor has the scale of any one coordinate.
struct Settings {
    double tol = 1e-8;       // on the relative residual; NaN never stops
    uint64_t maxEpochs = 1000;
    bool progress = false;   // a console line after every sweep
    const char* name = "";   // the lines' prefix
};

struct Result {
    Reason reason = Reason::MaxEpochs;
    uint64_t epochs = 0;     // sweeps and Newton steps run
    double residual = 0.0;   // relative, at the x returned
    // For Indefinite: d'Qd / d'd along the direction d found (negative).
    double curvature = 0.0;
    std::vector<double> objective;  // at the start and after every epoch, objConst included
};

// Solves from x (p values, projected into the box first); x holds the last
// iterate on return. Q must have passed check_matrix. Before every epoch and
// between the blocks of a large sweep, the calling thread acts on the front
// end's pending signals (front_end.h): an interrupt leaves through the front
// end's exception, with x where the epoch had taken it. While a solve runs,
// the host's BLAS makes its calls on the threads that call it (OpenBLAS's
// thread count is set to 1, and restored after).
Result solve(WorkerTeam& team, const Problem& problem, const Settings& settings, double* x);

}  // namespace engines::qp
