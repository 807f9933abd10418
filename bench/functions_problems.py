#!/usr/bin/env python3
"""The problems of the functions benchmark, from fixed seeds, written as raw
little-endian files that Octave (fread), R (readBin) and NumPy (fromfile)
all read without a converter:

  <name>.dims            text: "sparse m n nnz" or "dense p"
  sparse: <name>.colptr  int32, n+1 offsets of A's columns (compressed sparse column)
          <name>.rowind  int32, 0-based row of each stored value
          <name>.values  float64, the stored values
          <name>.b       float64, m
  dense:  <name>.Q       float64, p*p (symmetric, so either order)
          <name>.c       float64, p
          <name>.dims also holds c'Q^-1 c, which scikit-learn's Gram solver
          needs for its gap (||y||^2 of a y with X'X = Q, X'y = c).
  <name>.sizes           the sizes it was written for: a later run with the
                         same sizes keeps the files.

The sparse problems: A with a fixed count of Gaussian entries per row, b from
a 5%-sparse truth plus noise of 0.1. The dense QPs: family W, Q = G'G/p +
0.01*I with G square Gaussian; family F, a factor model Q = BB' + D with 20
factors and D scaled to a condition number of about 1e6; c Gaussian."""
import argparse
import os

import numpy as np

FACTORS = 20
CONDITION = 1e6


def distinct_columns(rng, m, n, per_row):
    """per_row distinct column indices for each of m rows, sorted per row."""
    cols = np.sort(rng.integers(0, n, size=(m, per_row)), axis=1)
    while True:
        repeated = np.flatnonzero((np.diff(cols, axis=1) == 0).any(axis=1))
        if repeated.size == 0:
            return cols
        cols[repeated] = np.sort(rng.integers(0, n, size=(repeated.size, per_row)), axis=1)


def sparse_l1(m, n, per_row, seed):
    """A in compressed sparse column form, and b."""
    rng = np.random.default_rng(seed)
    cols = distinct_columns(rng, m, n, per_row).ravel()
    rows = np.repeat(np.arange(m, dtype=np.int32), per_row)
    values = rng.standard_normal(m * per_row)
    truth = np.zeros(n)
    support = rng.choice(n, n // 20, replace=False)
    truth[support] = rng.standard_normal(support.size)
    b = np.bincount(rows, weights=values * truth[cols], minlength=m) + 0.1 * rng.standard_normal(m)
    order = np.argsort(cols, kind="stable")  # rows stay increasing within a column
    colptr = np.concatenate(([0], np.cumsum(np.bincount(cols, minlength=n)))).astype(np.int32)
    return colptr, rows[order], values[order], b


def family_w(p, rng):
    G = rng.standard_normal((p, p))
    Q = G.T @ G / p
    Q[np.diag_indices(p)] += 0.01
    return Q


def family_f(p, rng):
    B = rng.standard_normal((p, FACTORS)) / np.sqrt(p)
    Q = B @ B.T
    top = float(np.linalg.eigvalsh(B.T @ B)[-1])  # BB' and B'B share their non-zero eigenvalues
    Q[np.diag_indices(p)] += top / CONDITION * (1.0 + rng.random(p))
    return Q


def written(out, name, sizes):
    """Whether the files of this problem are there from an earlier run."""
    path = os.path.join(out, name + ".sizes")
    return os.path.exists(path) and open(path).read() == sizes


def mark_written(out, name, sizes):
    with open(os.path.join(out, name + ".sizes"), "w") as f:
        f.write(sizes)


def write_sparse(out, name, m, n, per_row, seed):
    colptr, rowind, values, b = sparse_l1(m, n, per_row, seed)
    for suffix, array in (("colptr", colptr), ("rowind", rowind), ("values", values), ("b", b)):
        array.tofile(os.path.join(out, "%s.%s" % (name, suffix)))
    with open(os.path.join(out, name + ".dims"), "w") as f:
        f.write("sparse %d %d %d\n" % (m, n, values.size))
    print("  %s: A %dx%d, %d stored" % (name, m, n, values.size), flush=True)


def write_dense(out, name, family, p, seed):
    rng = np.random.default_rng(seed)
    Q = (family_w if family == "W" else family_f)(p, rng)
    Q = (Q + Q.T) / 2  # exactly symmetric
    c = rng.standard_normal(p)
    cQc = float(c @ np.linalg.solve(Q, c))
    Q.tofile(os.path.join(out, name + ".Q"))
    c.tofile(os.path.join(out, name + ".c"))
    with open(os.path.join(out, name + ".dims"), "w") as f:
        f.write("dense %d %.17g\n" % (p, cQc))
    print("  %s: Q %dx%d" % (name, p, p), flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True)
    parser.add_argument("--sparse", required=True,
                        help="name:MxN:per_row, comma-separated (e.g. tall:200000x50000:10)")
    parser.add_argument("--dense", default="", help="family and order, comma-separated (e.g. W2000,F8000); none by default")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for k, entry in enumerate(args.sparse.split(",")):
        name, size, per_row = entry.split(":")
        if not written(args.out, name, entry):
            m, n = (int(v) for v in size.split("x"))
            write_sparse(args.out, name, m, n, int(per_row), seed=181 + k)
            mark_written(args.out, name, entry)
    for name in filter(None, args.dense.split(",")):
        if not written(args.out, name, name):
            family, p = name[0], int(name[1:])
            write_dense(args.out, name, family, p, seed=182 + p + (0 if family == "W" else 1))
            mark_written(args.out, name, name)


if __name__ == "__main__":
    main()
