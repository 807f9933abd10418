#include "tiled_cholesky.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "lapack.h"
#include "team_tasks.h"

namespace engines {

namespace {

// Columns of a tile: large enough that a tile's BLAS call runs near the
// library's full speed, small enough that a factor of a few thousand columns
// has tiles for every member.
constexpr size_t kTile = 128;
// Right-hand sides a member solves in one call.
constexpr size_t kSolveColumns = 16;
// A pivot computed in m steps is off by up to about m*eps times the
// diagonal entry; this many times that is a column that depends on the ones
// before it.
constexpr double kPivotRounding = 8.0;

struct Layout {
    double* H;
    size_t m, ld;
    size_t tiles;
    size_t first(size_t t) const { return t * kTile; }
    size_t end(size_t t) const { return std::min(m, (t + 1) * kTile); }
    double* at(size_t i, size_t j) const { return H + i + j * ld; }
};

class Factorisation {
public:
    Factorisation(WorkerTeam& team, double* H, size_t m, size_t ld, const double* diagonal)
        : team_(team), l_{H, m, ld, (m + kTile - 1) / kTile}, diagonal_(diagonal),
          share_(kPivotRounding * static_cast<double>(m) * std::numeric_limits<double>::epsilon()),
          saved_(kTile * kTile) {}

    TiledCholesky run() {
        for (size_t t = 0; t < l_.tiles; ++t) {
            factor_diagonal_tile(t);
            solve_panel(t);
            update_trailing(t);
        }
        return TiledCholesky{std::move(dependent_)};
    }

private:
    bool independent(size_t j, double pivot) const { return pivot > share_ * diagonal_[j]; }

    // LAPACK's factor of the tile first; where it fails or leaves a pivot
    // too small, the tile again, column by column, leaving such columns out.
    void factor_diagonal_tile(size_t t) {
        const size_t k0 = l_.first(t), n = l_.end(t) - k0;
        double* tile = l_.at(k0, k0);
        for (size_t j = 0; j < n; ++j) std::copy(tile + j + j * l_.ld, tile + n + j * l_.ld, saved_.begin() + j * kTile + j);
        bool clean = lapack::potrf_lower(n, tile, l_.ld);
        for (size_t j = 0; clean && j < n; ++j) clean = independent(k0 + j, tile[j + j * l_.ld] * tile[j + j * l_.ld]);
        if (clean) return;
        for (size_t j = 0; j < n; ++j) std::copy(saved_.begin() + j * kTile + j, saved_.begin() + j * kTile + n, tile + j + j * l_.ld);
        factor_leaving_out(t);
    }

    void factor_leaving_out(size_t t) {
        const size_t k0 = l_.first(t), k1 = l_.end(t);
        for (size_t j = k0; j < k1; ++j) {
            double pivot = *l_.at(j, j);
            for (size_t k = k0; k < j; ++k) pivot = pivot - *l_.at(j, k) * *l_.at(j, k);
            if (!independent(j, pivot)) {
                leave_out(j);
                continue;
            }
            const double root = std::sqrt(pivot);
            *l_.at(j, j) = root;
            for (size_t i = j + 1; i < k1; ++i) {
                double v = *l_.at(i, j);
                for (size_t k = k0; k < j; ++k) v = v - *l_.at(i, k) * *l_.at(j, k);
                *l_.at(i, j) = v / root;
            }
        }
    }

    // Column j becomes the identity's: its row before the diagonal (every
    // tile to the left), its column below (this tile and the panel, before
    // the panel is solved, so that the solve leaves it 0).
    void leave_out(size_t j) {
        for (size_t k = 0; k < j; ++k) *l_.at(j, k) = 0.0;
        *l_.at(j, j) = 1.0;
        for (size_t i = j + 1; i < l_.m; ++i) *l_.at(i, j) = 0.0;
        dependent_.push_back(j);
    }

    // The tiles below the diagonal one: B = B*L^-T, a tile of rows each.
    void solve_panel(size_t t) {
        const size_t k0 = l_.first(t), n = l_.end(t) - k0;
        const size_t below = l_.tiles - t - 1;
        const double* L = l_.at(k0, k0);
        run_tasks(team_, below, team_.size(), [&](size_t k) {
            const size_t i0 = l_.first(t + 1 + k), rows = l_.end(t + 1 + k) - i0;
            lapack::trsm_right_lower_transposed(rows, n, L, l_.ld, l_.at(i0, k0), l_.ld);
        });
    }

    // Every trailing tile (I, J), I >= J > t, less the product of the
    // panel's rows I and J: one call per tile.
    void update_trailing(size_t t) {
        const size_t k0 = l_.first(t), n = l_.end(t) - k0;
        const size_t left = l_.tiles - t - 1;
        run_tasks(team_, left * (left + 1) / 2, team_.size(), [&](size_t k) {
            // Pairs numbered column by column: J's tiles I = J .. tiles-1.
            size_t J = 0, count = left;
            while (k >= count) {
                k -= count;
                --count;
                ++J;
            }
            const size_t jt = t + 1 + J, it = jt + k;
            const size_t i0 = l_.first(it), j0 = l_.first(jt);
            const size_t rows = l_.end(it) - i0, cols = l_.end(jt) - j0;
            if (it == jt)
                lapack::syrk_lower_subtract(rows, n, l_.at(i0, k0), l_.ld, l_.at(i0, j0), l_.ld);
            else
                lapack::gemm_subtract_transposed(rows, cols, n, l_.at(i0, k0), l_.ld, l_.at(j0, k0), l_.ld,
                                                 l_.at(i0, j0), l_.ld);
        });
    }

    WorkerTeam& team_;
    const Layout l_;
    const double* diagonal_;
    const double share_;
    std::vector<double> saved_;  // a diagonal tile's lower triangle before LAPACK's attempt
    std::vector<size_t> dependent_;
};

}  // namespace

TiledCholesky factor_tiled(WorkerTeam& team, double* H, size_t m, size_t ld, const double* diagonal) {
    return Factorisation(team, H, m, ld, diagonal).run();
}

void solve_tiled(const double* L, size_t m, size_t ld, const TiledCholesky& f, double* b) {
    for (size_t j : f.dependent) b[j] = 0.0;
    if (m > 0) lapack::potrs_lower(m, L, ld, b);
}

void solve_tiled_columns(WorkerTeam& team, const double* L, size_t m, size_t ld, const TiledCholesky& f, double* B,
                         size_t k, size_t ldb) {
    if (m == 0) return;
    for (size_t c = 0; c < k; ++c)
        for (size_t j : f.dependent) B[j + c * ldb] = 0.0;
    const size_t runs = (k + kSolveColumns - 1) / kSolveColumns;
    run_tasks(team, runs, team.size(), [&](size_t r) {
        const size_t first = r * kSolveColumns, count = std::min(k, first + kSolveColumns) - first;
        lapack::potrs_lower_columns(m, count, L, ld, B + first * ldb, ldb);
    });
}

}  // namespace engines
