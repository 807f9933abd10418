// The QP engine's Newton phase: rounds of a projected Newton method whose
// free set is chosen as a primal-dual active-set method chooses it.
//
// A sorting round sorts the coordinates by where their coordinate step would
// take them: to a bound or to 0 (held, and moved there), or strictly inside
// with a sign (free, F). The free ones take the Newton step that makes the
// face's gradient 0 once the held ones have moved, H*d = -(r + C*h), H =
// Q(F, F), r = g + lambda*sign on F, C = Q(F, held) and h the held moves,
// solved by the tiled Cholesky factor of H (the host's LAPACK) with one
// round of refinement. A projected search then walks the path
// clamp(x + t*(h, d)), t in [0, 1], into the box and the signs' half-lines,
// to its first minimum (Moré and Toraldo); where the path does not descend,
// it walks again with the free step that ignores the held moves,
// d = -H^-1 r, which descends for a small enough t (Bertsekas' projected
// Newton method). A search that stopped coordinates at their bounds is
// followed by a narrowing round, on the free coordinates still inside (the
// others held where they are), until a step goes through whole; then the
// next round sorts again. A narrowing round keeps H's factor: the stopped
// coordinates join E, for which W = H^-1 on E's columns and the factor of
// W(E, E) are extended, and a solve on F but E corrects a solve with H's
// factor by W (a Schur complement); once E passes 30% of F, the rest gets a
// factor of its own.
//
// A sorting that moves nothing and keeps the free set and its signs after a
// whole step ends the phase at the answer, to rounding, and so does one
// whose largest step meets the caller's tolerance. A phase that finds no
// descent leaves x as it was; the coordinate sweeps, which always descend,
// take over.
//
// Columns of H that the factor leaves out (dependent to rounding, or curving
// down) are held in the round; the first few are examined first: along each
// one's null vector v (H*v = 0 but for v's own row) Q curves down beyond
// rounding (Q is not positive semidefinite) or the objective falls without
// bound (Ray).
#pragma once

#include <cstdint>
#include <vector>

#include "qp_parts.h"
#include "team.h"
#include "tiled_cholesky.h"

namespace engines::qp {

// The n coordinates a phase sees, by position a: the entries of Q at
// Q[a + b*ld], the problem's coordinate index[a] (a itself when index is
// null), whose box and linear term are the problem's. The coordinates
// outside stay as they are.
struct Face {
    const double* Q;
    uint64_t ld;
    uint64_t n;
    const uint64_t* index;
    const double* c;
    const Box* box;
    double lambda;
    uint64_t coordinate(uint64_t a) const { return index != nullptr ? index[a] : a; }
    double diagonal(uint64_t a) const { return Q[a + a * ld]; }
};

enum class StepKind { Moved, NoDescent, Indefinite, Unbounded };

struct StepOutcome {
    StepKind kind = StepKind::NoDescent;
    bool answer = false;     // for Moved: the last round ended at the answer
    double curvature = 0.0;  // for Indefinite: v'Qv / v'v along the column's null vector
};

class NewtonPhase {
public:
    // Runs rounds from x and g = Qx - c at the face's positions, moving both,
    // until no coordinate step would move x by more than `within` (weighted
    // as in the residual).
    StepOutcome run(WorkerTeam& team, const Face& face, double within, double* x, double* g);

private:
    enum class Round { Moved, Whole, None };
    bool sort(const Face& face, const double* x, const double* g);
    bool narrow(const double* x);
    bool narrow_in_place(WorkerTeam& team, const double* x);
    bool extend_left_out(WorkerTeam& team, size_t first);
    void clear_left_out();
    void solve_kept(double* b);
    void note_free_set();
    void gather(WorkerTeam& team, const Face& face);
    StepOutcome examine_left_out(WorkerTeam& team, const Face& face);
    void free_step(bool withHeld);
    struct Event {
        double t;
        size_t at;
        bool stops;  // at a bound; else a held coordinate passing 0
    };
    Round search(const Face& face, double* x, const double* g);
    void list_events(const Face& face, const double* x);
    bool pass_event(const Event& ev);
    void take_trial(double* x, double t);
    void update_gradient(WorkerTeam& team, const Face& face, double* g);

    // The sorting: S = the free positions (F, with their signs) then the
    // held ones (with their targets); the free set and signs of the round
    // before.
    std::vector<uint64_t> set_, freeBefore_, held_;
    size_t m_ = 0, s_ = 0;
    double largest_ = 0.0;  // the sorting's largest step
    std::vector<double> sign_, signBefore_, heldMoves_;
    // Each coordinate of S: its box (within its sign's half-line), its step
    // (d, then the held moves h).
    std::vector<double> lo_, hi_, step_;
    // Q(S, S): the factor of its leading m x m block (H) below the
    // diagonal, Q above it and in the other blocks; H's diagonal.
    std::vector<double> G_, diagonal_;  // (diagonal_: all of S's)
    TiledCholesky factor_;
    // The free coordinates narrowed out since the factor (E, positions in F),
    // W = H^-1 on E's columns (m x e), and the Cholesky factor of W(E, E).
    std::vector<size_t> out_;
    std::vector<char> isOut_;
    std::vector<double> W_, schur_, alpha_;
    size_t schurLd_ = 0;  // 0 until a narrowing round sizes it
    std::vector<double> r_, rhs_, work_, move_;
    // The search's path: its events, the direction still moving, G times
    // it, the gradient on S and each coordinate's L1 sign where the path is.
    std::vector<Event> events_;
    size_t stopped_ = 0;  // coordinates the last search stopped at their bounds
    std::vector<double> direction_, q_, gPath_, pathSign_;
    std::vector<uint64_t> cols_;
};

}  // namespace engines::qp
