#!/usr/bin/env python3
"""One peer of the functions benchmark, run on one problem of
functions_problems.py at one setting, timed; called by functions_bench.m,
which certifies what it writes with the same code as the functions' own
results. Its BLAS threads are the caller's (OPENBLAS_NUM_THREADS).

  lasso_path  scikit-learn's lasso_path over a given lambda grid (alpha =
              lambda/M), one tol for the whole grid (--setting)
  fista       accelerated proximal gradient with restart on the dense QP,
              stopped at the fixed-point residual --setting
  gram_cd     scikit-learn's Gram coordinate descent on the dense QP
              (positive=True: the box [0, Inf) only), tol --setting and
              at most --max-iter epochs

Each run times the solver call alone (the problem is read before). Runs
repeat --repeats times, or fewer once they have taken --budget seconds; a
run of fista or gram_cd gives up after --limit seconds. Writes <out>.times (one time a
line), <out>.info ("iterations reached") and the last run's solution:
<out>.x (float64) or, for a path, <out>.colptr/.rowind/.values (its columns
in compressed sparse column form, as the problems are written).
"""
import argparse
import time
import warnings

import numpy as np
import scipy.sparse
import scipy.sparse.linalg
from sklearn.exceptions import ConvergenceWarning
from sklearn.linear_model import lasso_path
from sklearn.linear_model._cd_fast import enet_coordinate_descent_gram

warnings.filterwarnings("ignore", category=ConvergenceWarning)
warnings.filterwarnings("ignore", message=".*without L1 regularization.*")


def read_dims(prefix):
    with open(prefix + ".dims") as f:
        return f.read().split()


def read_sparse(prefix):
    _, m, n, nnz = read_dims(prefix)
    m, n = int(m), int(n)
    colptr = np.fromfile(prefix + ".colptr", dtype=np.int32)
    rowind = np.fromfile(prefix + ".rowind", dtype=np.int32)
    values = np.fromfile(prefix + ".values", dtype=np.float64)
    A = scipy.sparse.csc_matrix((values, rowind, colptr), shape=(m, n))
    return A, np.fromfile(prefix + ".b", dtype=np.float64)


def read_dense(prefix):
    _, p, cQc = read_dims(prefix)
    p = int(p)
    Q = np.fromfile(prefix + ".Q", dtype=np.float64).reshape(p, p)
    return Q, np.fromfile(prefix + ".c", dtype=np.float64), float(cQc)


class BoxQp:
    """min 0.5*x'Qx - c'x + lam*||x||_1 over lower <= x <= upper, and the
    relative fixed-point residual that trelvic_qp stops on:
    max|x - clamp(soft(x - g/diag(Q), lam/diag(Q)))| / max(1, max|x|), g = Qx - c."""

    def __init__(self, Q, c, lam, lower, upper):
        self.Q, self.c, self.lam, self.lower, self.upper = Q, c, lam, lower, upper
        self.d = np.diag(Q).copy()

    def prox(self, v, step):
        return np.clip(np.sign(v) * np.maximum(np.abs(v) - self.lam * step, 0.0), self.lower, self.upper)

    def residual(self, x, g):
        r = x - self.prox(x - g / self.d, 1.0 / self.d)
        return float(np.abs(r).max()) / max(1.0, float(np.abs(x).max()))


def fista(qp, tol, limit_s):
    """Step 1/L, L from Lanczos (1% added for its error); gradient-based
    restart. Q*y comes from the products at the last two iterates, so an
    iteration makes one product with Q, at the new iterate, where the
    residual is measured. Gives up after limit_s seconds."""
    started = time.perf_counter()
    L = 1.01 * float(scipy.sparse.linalg.eigsh(qp.Q, k=1, which="LA", tol=1e-4, return_eigenvectors=False)[0])
    p = qp.c.size
    x, qx = np.zeros(p), np.zeros(p)
    x_before, qx_before = x, qx
    t_before, t = 1.0, 1.0
    iteration = 0
    while time.perf_counter() - started < limit_s:
        iteration += 1
        beta = (t_before - 1.0) / t
        y, qy = x + beta * (x - x_before), qx + beta * (qx - qx_before)
        x_new = qp.prox(y - (qy - qp.c) / L, 1.0 / L)
        qx_new = qp.Q @ x_new
        if qp.residual(x_new, qx_new - qp.c) <= tol:
            return x_new, iteration, True
        if float((y - x_new) @ (x_new - x)) > 0.0:
            t = 1.0  # momentum against the descent: restart it
        t_before, t = t, (1.0 + np.sqrt(1.0 + 4.0 * t * t)) / 2.0
        x_before, qx_before, x, qx = x, qx, x_new, qx_new
    return x, iteration, False


def gram_cd(Q, c, cQc, lam, tol, max_iter, limit_s):
    """The solver scikit-learn's Lasso(precompute=Gram, positive=True) runs,
    on (1/2)x'Qx - c'x + lam*||x||_1, x >= 0. It reads y only for ||y||^2,
    which its gap needs: that of a y with X'X = Q and X'y = c, c'Q^-1 c.
    Without an L1 term that gap stays open (its dual point is scaled to 0),
    so at lam = 0 only max_iter stops it. It runs in calls of about a
    second's epochs, each from the last one's w (a call starts by forming
    Qw, one epoch's work at most), so that it gives up after limit_s
    seconds; a call that stops before its epochs are done met its own test."""
    started = time.perf_counter()
    chunk = max(20, int(5e9 / c.size ** 2))
    w = np.zeros(c.size)
    y = np.array([np.sqrt(cQc)])
    done = 0
    while done < max_iter and time.perf_counter() - started < limit_s:
        epochs = min(chunk, max_iter - done)
        w, _, _, ran = enet_coordinate_descent_gram(w, lam, 0.0, Q, c, y, epochs, tol, np.random.RandomState(0),
                                                    False, True)
        done += ran
        if ran < epochs:
            return w, done, True
    return w, done, done >= max_iter


def write_csc(out, X):
    X = scipy.sparse.csc_matrix(X)
    X.indptr.astype(np.int32).tofile(out + ".colptr")
    X.indices.astype(np.int32).tofile(out + ".rowind")
    X.data.astype(np.float64).tofile(out + ".values")


def timed_runs(run, repeats, budget_s):
    times, result = [], None
    while len(times) < repeats and (not times or sum(times) < budget_s):
        t0 = time.perf_counter()
        result = run()
        times.append(time.perf_counter() - t0)
    return times, result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("solver", choices=("lasso_path", "fista", "gram_cd"))
    parser.add_argument("--problem", required=True, help="path and name of the problem's files")
    parser.add_argument("--out", required=True)
    parser.add_argument("--setting", type=float, required=True, help="tol of the solver")
    parser.add_argument("--lambdas", help="lasso_path: a float64 file of the lambda grid")
    parser.add_argument("--lambda", dest="lam", type=float, default=0.0, help="the dense QP's L1 weight")
    parser.add_argument("--lower", type=float, default=-np.inf)
    parser.add_argument("--upper", type=float, default=np.inf)
    parser.add_argument("--max-iter", type=int, default=1000000, help="gram_cd: epoch limit")
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--budget", type=float, default=np.inf, help="seconds after which runs stop repeating")
    parser.add_argument("--limit", type=float, default=np.inf, help="seconds after which a run gives up")
    args = parser.parse_args()

    if args.solver == "lasso_path":
        A, b = read_sparse(args.problem)
        alphas = np.fromfile(args.lambdas, dtype=np.float64) / A.shape[0]
        positive = args.lower == 0.0

        def run():
            _, coefs, _ = lasso_path(A, b, alphas=alphas, tol=args.setting, positive=positive, max_iter=1000000)
            return coefs, 0, True
    else:
        Q, c, cQc = read_dense(args.problem)
        if args.solver == "fista":
            qp = BoxQp(Q, c, args.lam, args.lower, args.upper)

            def run():
                return fista(qp, args.setting, args.limit)
        else:
            if args.lower != 0.0 or args.upper != np.inf:
                parser.error("gram_cd takes the box [0, Inf) alone")

            def run():
                return gram_cd(Q, c, cQc, args.lam, args.setting, args.max_iter, args.limit)

    times, (solution, iterations, reached) = timed_runs(run, args.repeats, args.budget)
    with open(args.out + ".times", "w") as f:
        f.write("".join("%.6f\n" % t for t in times))
    with open(args.out + ".info", "w") as f:
        f.write("%d %d\n" % (iterations, int(reached)))
    if args.solver == "lasso_path":
        write_csc(args.out, solution)
    else:
        solution.astype(np.float64).tofile(args.out + ".x")


if __name__ == "__main__":
    main()
