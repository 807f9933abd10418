// The check of Q before a solve: every value finite, Q exactly symmetric,
// its diagonal above 0, from one read of Q by tiles on the team.
#include <algorithm>
#include <vector>

#include "qp.h"
#include "lanes.h"

namespace engines::qp {

namespace {

// A tile pair reads 2*kTile*kTile values, whose strided half stays in the
// first-level cache.
constexpr uint64_t kTile = 64;
// Values of a cache line.
constexpr uint64_t kLineValues = 8;
// Values a member should read at least: below this, waking one more member
// costs more than the reads it takes over.
constexpr uint64_t kReadsPerMember = 16384;

unsigned members_for(const WorkerTeam& team, uint64_t reads) {
    return static_cast<unsigned>(std::clamp<uint64_t>(reads / kReadsPerMember, 1, team.size()));
}

// The faults of the tile pair (I, J), I <= J: Q's rows of block I in the
// columns of block J against their mirror images, and on a diagonal tile the
// diagonal's values.
struct TileFaults {
    MatrixFault notFinite, asymmetric;
    void note(MatrixFault& f, MatrixFault::Kind kind, uint64_t row, uint64_t col, uint64_t p) {
        if (f.kind == MatrixFault::Kind::None || row + col * p < f.row + f.col * p) f = MatrixFault{kind, row, col};
    }
    void merge(const TileFaults& o, uint64_t p) {
        if (o.notFinite.kind != MatrixFault::Kind::None) note(notFinite, o.notFinite.kind, o.notFinite.row, o.notFinite.col, p);
        if (o.asymmetric.kind != MatrixFault::Kind::None) note(asymmetric, o.asymmetric.kind, o.asymmetric.row, o.asymmetric.col, p);
    }
};

bool finite(double v) { return v - v == 0.0; }

// True when the tile pair holds no fault: each value equal to its mirror
// and finite, which is a - b == 0 alone (a NaN or an infinity on either side
// makes it NaN, or the infinity of a finite difference). The mirror tile
// Q(J, I) is first copied transposed into `mirror` (kTile x kTile), so that
// both are then read in order; kept branch-free, as it reads two tiles for
// one answer. The next pair's mirror tile (the columns kTile on, which a
// member reads next unless it turns to the next block of columns) is asked
// for meanwhile: its short runs of a column each would otherwise wait for
// memory one after another.
ENGINES_WIDE_CLONES
bool tile_clean(const double* Q, uint64_t p, uint64_t i0, uint64_t i1, uint64_t j0, uint64_t j1, double* mirror) {
    for (uint64_t i = i0; i < i1; ++i) {
        const double* row = Q + i * p;
        if (i + kTile < j0)
            for (uint64_t j = j0; j < j1; j += kLineValues) __builtin_prefetch(row + kTile * p + j);
        for (uint64_t j = j0; j < j1; ++j) mirror[(i - i0) + (j - j0) * kTile] = row[j];
    }
    // The whole tile, its diagonal's both halves on a diagonal tile: each
    // pair is then compared twice, which the vectors' lanes make cheaper
    // than stopping at the diagonal.
    const uint64_t vectorEnd = i0 + (i1 - i0) / kLanes * kLanes;
    const Lanes zero = {};
    LaneMask faults = {};
    bool clean = true;
    for (uint64_t j = j0; j < j1; ++j) {
        const double* a = Q + j * p;
        const double* b = mirror + (j - j0) * kTile - i0;
        for (uint64_t i = i0; i < vectorEnd; i += kLanes) faults |= (Row8(a + i).v - Row8(b + i).v) != zero;
        for (uint64_t i = vectorEnd; i < i1; ++i) clean &= (a[i] - b[i]) == 0.0;
    }
    for (unsigned l = 0; l < kLanes; ++l) clean &= faults[l] == 0;
    return clean;
}

void tile_faults(const double* Q, uint64_t p, uint64_t i0, uint64_t i1, uint64_t j0, uint64_t j1, TileFaults& f) {
    for (uint64_t j = j0; j < j1; ++j)
        for (uint64_t i = i0; i < std::min(i1, j + 1); ++i) {
            const double a = Q[i + j * p], b = Q[j + i * p];
            if (!finite(a)) f.note(f.notFinite, MatrixFault::Kind::NotFinite, i, j, p);
            if (!finite(b)) f.note(f.notFinite, MatrixFault::Kind::NotFinite, j, i, p);
            if (finite(a) && finite(b) && a != b) f.note(f.asymmetric, MatrixFault::Kind::Asymmetric, i, j, p);
        }
}

}  // namespace

MatrixFault check_matrix(WorkerTeam& team, uint64_t p, const double* Q) {
    const uint64_t tiles = (p + kTile - 1) / kTile;
    const uint64_t pairs = tiles * (tiles + 1) / 2;
    const unsigned active = members_for(team, p * p / 2);
    std::vector<TileFaults> found(active);
    std::vector<double> mirrors(active * kTile * kTile);
    team.run(active, [&](unsigned member) {
        double* mirror = mirrors.data() + member * kTile * kTile;
        // Pairs (I, J), I <= J, numbered column by column; each member takes
        // a run of them.
        const uint64_t first = pairs * member / active, end = pairs * (member + 1) / active;
        uint64_t J = 0, base = 0;
        while (base + J + 1 <= first) base += ++J;
        for (uint64_t k = first; k < end; ++k) {
            if (k - base > J) base += ++J;
            const uint64_t I = k - base;
            const uint64_t i0 = I * kTile, i1 = std::min(p, i0 + kTile);
            const uint64_t j0 = J * kTile, j1 = std::min(p, j0 + kTile);
            if (!tile_clean(Q, p, i0, i1, j0, j1, mirror)) tile_faults(Q, p, i0, i1, j0, j1, found[member]);
        }
    });
    TileFaults all;
    for (const TileFaults& f : found) all.merge(f, p);
    if (all.notFinite.kind != MatrixFault::Kind::None) return all.notFinite;
    if (all.asymmetric.kind != MatrixFault::Kind::None) return all.asymmetric;
    for (uint64_t j = 0; j < p; ++j)
        if (!(Q[j + j * p] > 0.0)) return MatrixFault{MatrixFault::Kind::NonPositiveDiagonal, j, j};
    return MatrixFault{};
}

}  // namespace engines::qp
