// The Cholesky factor of a dense symmetric positive semidefinite m x m
// matrix H (the QP's free block), by tiles of kCholeskyTile columns: the
// calling thread factors each diagonal tile, the team then solves the tiles
// below it and updates the trailing ones, every tile by one call of the
// host's BLAS. A tile's arithmetic is the same whichever member takes it, so
// the factor has the same bits for every team size.
//
// A column whose pivot is not above a few times m*eps times its diagonal
// entry (a column that depends on the ones before it, to rounding, or one
// along which H curves down) is left out: its row and column are those of
// the identity in the factor, so that the factor is that of H with the
// column's coordinate held, and a solve gives it 0.
#pragma once

#include <cstddef>
#include <vector>

#include "team.h"

namespace engines {

struct TiledCholesky {
    std::vector<size_t> dependent;  // the columns left out, in increasing order
};

// Factors H (column by column, H(i, j) at H[i + j*ld]) in place of its lower
// triangle, reading the lower triangle alone; the strict upper one, and
// whatever lies beyond the m x m block, are left as they were. diagonal
// holds H's diagonal (which the factor overwrites).
TiledCholesky factor_tiled(WorkerTeam& team, double* H, size_t m, size_t ld, const double* diagonal);

// b = (L*L')^-1 b for the factor, with b's entries of the dependent columns
// set to 0 first (so they stay 0).
void solve_tiled(const double* L, size_t m, size_t ld, const TiledCholesky& f, double* b);

// The same for the m x k block B, on the team: fixed runs of columns, each
// solved by one call, so the bits do not depend on the team.
void solve_tiled_columns(WorkerTeam& team, const double* L, size_t m, size_t ld, const TiledCholesky& f, double* B,
                         size_t k, size_t ldb);

}  // namespace engines
