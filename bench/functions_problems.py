#!/usr/bin/env python3
"""The problems of the functions benchmark, from fixed seeds, written as MAT
files (scipy.io.savemat) that Octave's load and the peers both read: the
sparse L1 least-squares problem of trelvic_path and trelvic_lasso, and the
dense QPs of trelvic_qp. They are built as trelvic_bench builds its own
(bench/problems.cpp), from NumPy's generator instead of that one's."""
import argparse
import os

import numpy as np
import scipy.io
import scipy.sparse


def distinct_columns(rng, m, n, per_row):
    """per_row distinct column indices for each of m rows, sorted per row."""
    cols = np.sort(rng.integers(0, n, size=(m, per_row)), axis=1)
    while True:
        repeated = np.flatnonzero((np.diff(cols, axis=1) == 0).any(axis=1))
        if repeated.size == 0:
            return cols
        cols[repeated] = np.sort(rng.integers(0, n, size=(repeated.size, per_row)), axis=1)


def sparse_l1(m, n, per_row, seed):
    """A with per_row Gaussian entries a row, b from a 5%-sparse truth plus
    noise of 0.1; lambda_max = max|A'b|, the bounds holding 0."""
    rng = np.random.default_rng(seed)
    cols = distinct_columns(rng, m, n, per_row)
    rows = np.repeat(np.arange(m), per_row)
    A = scipy.sparse.csc_matrix((rng.standard_normal(m * per_row), (rows, cols.ravel())), shape=(m, n))
    truth = np.zeros(n)
    support = rng.choice(n, n // 20, replace=False)
    truth[support] = rng.standard_normal(support.size)
    b = A @ truth + 0.1 * rng.standard_normal(m)
    return A, b


def dense_qp(p, seed):
    """Q = G'G/p + 0.1*I with G square Gaussian (made exactly symmetric), c
    Gaussian; the bounds [-1, 1] are the benchmark's, given by its runner."""
    rng = np.random.default_rng(seed)
    G = rng.standard_normal((p, p))
    Q = G.T @ G
    Q = (Q + Q.T) / 2 / p
    Q[np.diag_indices(p)] += 0.1
    return Q, rng.standard_normal(p)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True)
    parser.add_argument("--sparse", default="2000000x400000", help="rows x columns of the sparse problem")
    parser.add_argument("--dense", default="2000,4000,8000", help="orders of the dense QPs")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)

    m, n = (int(v) for v in args.sparse.split("x"))
    A, b = sparse_l1(m, n, 10, seed=181)
    scipy.io.savemat(os.path.join(args.out, "sparse.mat"), {"A": A, "b": b.reshape(-1, 1)}, do_compression=False)
    print("  sparse.mat: A %dx%d, %d stored" % (m, n, A.nnz), flush=True)
    for p in (int(v) for v in args.dense.split(",")):
        Q, c = dense_qp(p, seed=182 + p)
        scipy.io.savemat(os.path.join(args.out, "qp_%d.mat" % p), {"Q": Q, "c": c.reshape(-1, 1)},
                         do_compression=False)
        print("  qp_%d.mat" % p, flush=True)


if __name__ == "__main__":
    main()
