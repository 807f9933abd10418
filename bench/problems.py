#!/usr/bin/env python3
"""The benchmark problems, defined once, drawn from fixed seeds and written
once into a folder that every runner reads (trelvic_bench in C++, the Octave
runner, the R runner, the Python peers):

  <name>.txt     "key value" lines: kind (sparse or dense) and the sizes, the
                 values a benchmark case takes from the problem (lambda, the
                 bounds; layout dense for a data set that comes as a full
                 matrix, stored as columns all the same), and made_from, the
                 definition the files came from
  sparse:  <name>.colptr  int32, cols+1 offsets of A's columns (compressed sparse column)
           <name>.rowind  int32, 0-based row of each stored value, increasing within a column
           <name>.values  float64, the stored values
           <name>.b       float64, rows
  dense:   <name>.Q       float64, p*p, exactly symmetric
           <name>.c       float64, p
           cQc in the .txt, c'Q^-1 c, which scikit-learn's Gram solver needs for its gap

All arrays are raw little-endian, so that Octave (fread), R (readBin), NumPy
(fromfile) and C++ (fread) read them without a converter. A problem whose
files are there with the same made_from line is kept; the .txt is written
last, so a run stopped while writing leaves no problem that looks complete.

  problems.py --out DIR [--quick] NAME...
"""
import argparse
import os

import numpy as np

class Sparse:
    """A with per_row Gaussian entries at distinct random columns of each
    row, b = A*truth + noise*N(0, 1), truth 5%-sparse Gaussian (or, with
    noise 0, Gaussian in full: a consistent system). With lambda_ratio, the
    modules' lambda = lambda_ratio*max|A'b| goes into the header."""

    def __init__(self, m, n, per_row, seed, noise=0.1, lambda_ratio=None, quick=None):
        self.m, self.n, self.per_row, self.seed = m, n, per_row, seed
        self.noise, self.lambda_ratio, self.quick = noise, lambda_ratio, quick

    def sized(self, quick):
        if not quick or self.quick is None:
            return self
        m, n = self.quick
        return Sparse(m, n, self.per_row, self.seed, self.noise, self.lambda_ratio)

    def made_from(self):
        return "sparse %d %d %d seed %d noise %g" % (self.m, self.n, self.per_row, self.seed, self.noise)

    def draw(self):
        rng = np.random.default_rng(self.seed)
        cols = distinct_columns(rng, self.m, self.n, self.per_row).ravel()
        rows = np.repeat(np.arange(self.m, dtype=np.int64), self.per_row)
        values = rng.standard_normal(self.m * self.per_row)
        if self.noise > 0:
            truth = np.zeros(self.n)
            support = rng.choice(self.n, self.n // 20, replace=False)
            truth[support] = rng.standard_normal(support.size)
        else:
            truth = rng.standard_normal(self.n)
        b = np.bincount(rows, weights=values * truth[cols], minlength=self.m)
        if self.noise > 0:
            b += self.noise * rng.standard_normal(self.m)
        A = compressed(rows, cols, values, self.m, self.n)
        header = {}
        if self.lambda_ratio is not None:
            correlation = np.bincount(cols, weights=values * b[rows], minlength=self.n)  # A'b
            header["lambda"] = "%.17g" % (self.lambda_ratio * np.abs(correlation).max())
        return A, b, header


class Dense:
    """A dense QP: family W, Q = G'G/p + shift*I with G square Gaussian;
    family F, a factor model Q = BB' + D with 20 factors and D scaled to a
    condition number of about 1e6; c Gaussian. The modules' cases also take
    lambda and the box from the header."""

    def __init__(self, family, p, seed, shift=0.01, case=None):
        self.family, self.p, self.seed, self.shift, self.case = family, p, seed, shift, case or {}

    def sized(self, quick):
        return self

    def made_from(self):
        return "dense %s %d seed %d shift %g" % (self.family, self.p, self.seed, self.shift)

    def draw(self):
        rng = np.random.default_rng(self.seed)
        p = self.p
        if self.family == "W":
            G = rng.standard_normal((p, p))
            Q = G.T @ G / p
            Q[np.diag_indices(p)] += self.shift
        else:
            B = rng.standard_normal((p, 20)) / np.sqrt(p)
            Q = B @ B.T
            top = float(np.linalg.eigvalsh(B.T @ B)[-1])  # BB' and B'B share their non-zero eigenvalues
            Q[np.diag_indices(p)] += top / 1e6 * (1.0 + rng.random(p))
        Q = (Q + Q.T) / 2
        c = rng.standard_normal(p)
        header = dict(self.case, cQc="%.17g" % float(c @ np.linalg.solve(Q, c)))
        return Q, c, header


class Drawn:
    """A small problem of a given construction: draw(rng) gives A (dense
    array) and b."""

    def __init__(self, draw, seed, what):
        self.draw_with, self.seed, self.what = draw, seed, what

    def sized(self, quick):
        return self

    def made_from(self):
        return "%s seed %d" % (self.what, self.seed)

    def draw(self):
        A, b = self.draw_with(np.random.default_rng(self.seed))
        rows, cols = np.nonzero(A.T)[::-1]  # column by column, rows increasing
        return compressed(rows, cols, A[rows, cols], *A.shape), b, {}


class Dataset:
    """A data set that ships with a peer, read as it ships: load() gives A
    (Csc) and b. Nothing is drawn; made_from names the source. With layout
    "dense" (data that come as a full matrix) the header says so, and each
    runner hands the systems a full A."""

    def __init__(self, load, what, layout="sparse"):
        self.load, self.what, self.layout = load, what, layout

    def sized(self, quick):
        return self

    def made_from(self):
        return "%s, %s" % (self.what, self.layout)

    def draw(self):
        A, b = self.load()
        return A, b, {"layout": self.layout}


def diabetes():
    """scikit-learn's diabetes data (442 patients, 10 measurements): its
    columns as load_diabetes gives them (centred, each of norm 1), b the
    disease progression less its mean, so that the fit needs no intercept."""
    from sklearn.datasets import load_diabetes
    data = load_diabetes()
    rows, cols = np.nonzero(data.data.T)[::-1]
    return compressed(rows, cols, data.data[rows, cols], *data.data.shape), data.target - data.target.mean()


def knex():
    """R Matrix's KNex: KNex$mm (1850x712, sparse) and KNex$y, written by R
    into a scratch folder in the registry's raw arrays."""
    import subprocess
    import tempfile
    with tempfile.TemporaryDirectory() as scratch:
        prefix = os.path.join(scratch, "knex")
        subprocess.run(["Rscript", "-e", 'data(KNex, package = "Matrix"); m <- KNex$mm; '
                        'out <- commandArgs(trailingOnly = TRUE)[1]; '
                        'writeBin(m@p, paste0(out, ".colptr"), size = 4, endian = "little"); '
                        'writeBin(m@i, paste0(out, ".rowind"), size = 4, endian = "little"); '
                        'writeBin(m@x, paste0(out, ".values"), endian = "little"); '
                        'writeBin(as.double(KNex$y), paste0(out, ".b"), endian = "little")', prefix],
                       check=True)
        colptr = np.fromfile(prefix + ".colptr", dtype="<i4")
        rowind = np.fromfile(prefix + ".rowind", dtype="<i4")
        values = np.fromfile(prefix + ".values", dtype="<f8")
        b = np.fromfile(prefix + ".b", dtype="<f8")
    return Csc(colptr, rowind, values, b.size, colptr.size - 1), b


def agreement_problem(rng):
    """Entries of two kinds (uniform at 15% of the places, Gaussian at 5%),
    columns scaled 0.2 to 5, b offset from 0 by 3: every switch of the
    glmnet comparison changes the answer."""
    m, n = 200, 50
    scales = 0.2 + 4.8 * rng.random(n)
    A = (rng.random((m, n)) * (rng.random((m, n)) < 0.15) +
         rng.standard_normal((m, n)) * (rng.random((m, n)) < 0.05)) * scales
    truth = np.zeros(n)
    truth[:10] = np.array([2, -1.5, 1, -1, 0.8, -0.6, 0.5, 0.4, -0.3, 0.2]) / scales[:10]
    return A, A @ truth + 3 + 0.3 * rng.standard_normal(m)


def cv_agreement_problem(rng):
    m, n = 300, 80
    A = rng.standard_normal((m, n)) * (rng.random((m, n)) < 0.1)
    truth = np.zeros(n)
    truth[:8] = [2, -1.5, 1, -1, 0.8, -0.6, 0.5, 0.4]
    return A, A @ truth + 0.5 * rng.standard_normal(m)


def long_rows_problem(rng):
    return rng.standard_normal((1372, 561)), rng.standard_normal(1372)


MODULES_QP = {"lambda": "0.01", "lower": "-1", "upper": "1"}
REGISTRY = {
    # The modules (trelvic_bench, the Python peers, the epochs inside Octave).
    "sparse_l1": Sparse(20000, 5000, 10, 101, lambda_ratio=0.1),
    "sparse_l1_large": Sparse(2000000, 400000, 10, 111, lambda_ratio=0.1, quick=(200000, 40000)),
    "kaczmarz": Sparse(200000, 20000, 10, 301, noise=0),
    "kaczmarz_large": Sparse(2000000, 200000, 10, 311, noise=0, quick=(500000, 50000)),
    # Each unknown in one equation on average: where keeping the best x weighs most.
    "kaczmarz_wide": Sparse(200000, 2000000, 10, 7, noise=0, quick=(20000, 200000)),
    "long_rows": Drawn(long_rows_problem, 401, "dense 1372x561 Gaussian"),
    # The functions (trelvic_path, trelvic_lasso; tall also trelvic_cv).
    "tall": Sparse(200000, 50000, 10, 181, quick=(20000, 5000)),
    "wide": Sparse(20000, 200000, 100, 182, quick=(2000, 20000)),
    "large": Sparse(2000000, 400000, 20, 183, quick=(100000, 20000)),
    # trelvic_path and trelvic_cv beside glmnet's answers.
    "agreement": Drawn(agreement_problem, 12, "agreement 200x50"),
    "cv_agreement": Drawn(cv_agreement_problem, 4, "cv agreement 300x80"),
    # The small and medium problems (trelvic_path and trelvic_cv on the
    # defaults, one worker and glmnet).
    "diabetes": Dataset(diabetes, "scikit-learn load_diabetes, b centred", layout="dense"),
    "knex": Dataset(knex, "R Matrix KNex"),
    "gen_8000x1200": Sparse(8000, 1200, 30, 191),
    "gen_60000x6000": Sparse(60000, 6000, 12, 192),
}


def problem(name):
    """The registry's entry, or a dense QP by name: dense_qp_<p> (the
    modules': shift 0.1, lambda 0.01, box [-1, 1]), W<p> or F<p> (trelvic_qp's)."""
    if name in REGISTRY:
        return REGISTRY[name]
    if name.startswith("dense_qp_"):
        p = int(name[len("dense_qp_"):])
        return Dense("W", p, 200 + p, shift=0.1, case=MODULES_QP)
    if name[:1] in ("W", "F") and name[1:].isdigit():
        p = int(name[1:])
        return Dense(name[0], p, 182 + p + (0 if name[0] == "W" else 1))
    raise SystemExit("problems.py: no problem %s" % name)


def distinct_columns(rng, m, n, per_row):
    """per_row distinct column indices for each of m rows, sorted per row."""
    cols = np.sort(rng.integers(0, n, size=(m, per_row)), axis=1)
    while True:
        repeated = np.flatnonzero((np.diff(cols, axis=1) == 0).any(axis=1))
        if repeated.size == 0:
            return cols
        cols[repeated] = np.sort(rng.integers(0, n, size=(repeated.size, per_row)), axis=1)


class Csc:
    def __init__(self, colptr, rowind, values, rows, cols):
        self.colptr, self.rowind, self.values, self.rows, self.cols = colptr, rowind, values, rows, cols

    def scipy(self):
        import scipy.sparse
        return scipy.sparse.csc_matrix((self.values, self.rowind, self.colptr), shape=(self.rows, self.cols))


def compressed(rows, cols, values, m, n):
    """Compressed columns of the triplets, rows increasing within a column
    (the triplets come row by row or column by column)."""
    order = np.lexsort((rows, cols))
    colptr = np.concatenate(([0], np.cumsum(np.bincount(cols, minlength=n))))
    if colptr[-1] >= 2 ** 31:
        raise SystemExit("problems.py: more stored values than int32 offsets hold")
    return Csc(colptr.astype(np.int32), np.asarray(rows)[order].astype(np.int32),
               np.asarray(values, dtype=np.float64)[order], m, n)


def read_header(prefix):
    with open(prefix + ".txt") as f:
        return dict(line.rstrip("\n").split(" ", 1) for line in f if " " in line)


def is_written(prefix, made_from):
    return os.path.exists(prefix + ".txt") and read_header(prefix).get("made_from") == made_from


def write(prefix, entry):
    drawn, b, header = entry.draw()
    if isinstance(drawn, Csc):
        for suffix, array in (("colptr", drawn.colptr), ("rowind", drawn.rowind), ("values", drawn.values),
                              ("b", b)):
            array.tofile(prefix + "." + suffix)
        lines = {"kind": "sparse", "rows": drawn.rows, "cols": drawn.cols, "stored": drawn.values.size}
        shown = "A %dx%d, %d stored" % (drawn.rows, drawn.cols, drawn.values.size)
    else:
        drawn.tofile(prefix + ".Q")
        b.tofile(prefix + ".c")
        lines = {"kind": "dense", "p": drawn.shape[0]}
        shown = "Q %dx%d" % drawn.shape
    lines.update(header)
    lines["made_from"] = entry.made_from()
    with open(prefix + ".txt", "w") as f:
        f.write("".join("%s %s\n" % item for item in lines.items()))
    print("  %s: %s" % (os.path.basename(prefix), shown), flush=True)


def read_sparse(prefix):
    """A (as Csc) and b of a sparse problem."""
    h = read_header(prefix)
    A = Csc(np.fromfile(prefix + ".colptr", dtype="<i4"), np.fromfile(prefix + ".rowind", dtype="<i4"),
            np.fromfile(prefix + ".values", dtype="<f8"), int(h["rows"]), int(h["cols"]))
    return A, np.fromfile(prefix + ".b", dtype="<f8"), h


def read_dense(prefix):
    """Q, c and the header of a dense problem."""
    h = read_header(prefix)
    p = int(h["p"])
    return np.fromfile(prefix + ".Q", dtype="<f8").reshape(p, p), np.fromfile(prefix + ".c", dtype="<f8"), h


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True)
    parser.add_argument("--quick", action="store_true", help="the small sizes of the quick runs")
    parser.add_argument("names", nargs="+")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for name in args.names:
        entry = problem(name).sized(args.quick)
        prefix = os.path.join(args.out, name)
        if not is_written(prefix, entry.made_from()):
            write(prefix, entry)


if __name__ == "__main__":
    main()
