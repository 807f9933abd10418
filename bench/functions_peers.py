#!/usr/bin/env python3
"""The peers of the functions benchmark on the same MAT files, after
functions_bench.m: scikit-learn's Lasso along trelvic_path's own lambda grid,
held to the same certified gap, and SciPy's L-BFGS-B and a proximal-gradient
method against trelvic_qp, held to its fixed-point residual.

Every solution of either side is measured by the same code here: the
relative duality gap (P - D)/P of trelvic_lasso's help, D the dual at the
scaled residual, and the QP's fixed-point residual. Writes peers_path.csv,
path_columns.csv and peers_qp.csv next to the problem files.
"""
import argparse
import contextlib
import csv
import os
import time
import warnings

import numpy as np
import scipy.io
import scipy.optimize
import scipy.sparse.linalg
from sklearn.exceptions import ConvergenceWarning
from sklearn.linear_model import Lasso, lasso_path

try:
    from threadpoolctl import threadpool_limits
except ImportError:  # the BLAS then keeps its own thread count
    threadpool_limits = None

warnings.filterwarnings("ignore", category=ConvergenceWarning)

PATH_TOL = 1e-6  # trelvic_path's default, which functions_bench.m runs at
QP_TOL = 1e-8
QP_BOUND = 1.0  # the dense problems' box is [-1, 1]


def blas_threads(n):
    return threadpool_limits(limits=n) if threadpool_limits is not None else contextlib.nullcontext()


class LassoProblem:
    """min P(x) = 0.5*||Ax - b||^2 + lambda*||x||_1 over lower <= x (no upper bound)."""

    def __init__(self, A, b, lower):
        self.A, self.b, self.lower = A, b, lower
        self.At = A.T.tocsc()

    def primal(self, x, lam):
        r = self.b - self.A @ x
        if np.any(x < self.lower):
            return np.inf, r
        return 0.5 * float(r @ r) + lam * float(np.abs(x).sum()), r

    def relgap(self, x, lam):
        """(P - D)/P with D the dual at theta = s*r, s <= 1 the largest that
        keeps s*g within lambda where a side is unbounded (g = A'r). With no
        upper bound and a lower bound of -Inf or 0, the conjugate of every
        coordinate's term is 0 at such a point."""
        P, r = self.primal(x, lam)
        g = self.At @ r
        over = g[g > lam]
        limits = [1.0]
        if over.size:
            limits.append(lam / over.max())
        if self.lower == -np.inf:
            under = g[g < -lam]
            if under.size:
                limits.append(lam / -under.min())
        s = min(limits)
        D = -0.5 * s * s * float(r @ r) + s * float(r @ self.b)
        return (max(P - D, 0.0) / P if P > 0 else 0.0), P


def warm_lasso_loop(prob, lambdas, tols, positive):
    """Lasso(warm_start=True) over the grid, each lambda_k held to its own
    tol_k: what lasso_path does, with a tolerance per lambda."""
    m = prob.A.shape[0]
    model = Lasso(alpha=lambdas[0] / m, fit_intercept=False, positive=positive, warm_start=True, max_iter=100000,
                  precompute=False, selection="cyclic")
    columns = []
    for lam, tol in zip(lambdas, tols):
        model.set_params(alpha=lam / m, tol=tol)
        model.fit(prob.A, prob.b)
        columns.append(model.coef_.copy())
    return np.column_stack(columns)


def plain_lasso_path(prob, lambdas, tol, positive):
    m = prob.A.shape[0]
    _, coefs, _ = lasso_path(prob.A, prob.b, alphas=lambdas / m, tol=tol, positive=positive, max_iter=100000)
    return coefs


def time_path_peers(data, prob, variant, positive, writer, column_rows):
    """sklearn stops when its gap is below tol*||b||^2: tol_k = Tol*P_k/||b||^2,
    P_k the optimum value, for which trelvic_path's own column (within Tol
    of it) stands in, gives it the same certificate. lasso_path takes one
    tol: the smallest of them."""
    path = scipy.io.loadmat(os.path.join(data, "path_%s.mat" % variant))
    lambdas = path["lambda"].ravel()
    ours = path["X"].tocsc()
    ours_cols = [ours[:, k].toarray().ravel() for k in range(lambdas.size)]
    ours_gaps = [prob.relgap(x, lam) for x, lam in zip(ours_cols, lambdas)]
    yy = float(prob.b @ prob.b)
    tols = np.array([PATH_TOL * P / yy for _, P in ours_gaps])

    with blas_threads(1):
        for solver, run in (("Lasso, warm-started loop", lambda: warm_lasso_loop(prob, lambdas, tols, positive)),
                            ("lasso_path", lambda: plain_lasso_path(prob, lambdas, tols.min(), positive))):
            print("  %s path: %s" % (variant, solver), flush=True)
            t0 = time.perf_counter()
            coefs = run()
            elapsed = time.perf_counter() - t0
            gaps = [prob.relgap(coefs[:, k], lam) for k, lam in enumerate(lambdas)]
            writer.writerow([variant, solver, "%.4f" % elapsed, lambdas.size,
                             sum(1 for g, _ in gaps if g <= PATH_TOL), "%.3e" % max(g for g, _ in gaps),
                             int(np.count_nonzero(coefs[:, -1]))])
            if solver.startswith("Lasso"):
                for k, lam in enumerate(lambdas):
                    column_rows.append(column_agreement(variant, k, lam, lambdas[0], ours_cols[k], ours_gaps[k],
                                                        coefs[:, k], gaps[k]))


def column_agreement(variant, k, lam, lam_max, ours, ours_gap, peer, peer_gap):
    ours_support, peer_support = ours != 0, peer != 0
    return [variant, k + 1, "%.6g" % (lam / lam_max), int(ours_support.sum()), int(peer_support.sum()),
            int(np.count_nonzero(ours_support != peer_support)), "%.3e" % ours_gap[0], "%.3e" % peer_gap[0],
            "%.17g" % ours_gap[1], "%.3e" % ((peer_gap[1] - ours_gap[1]) / ours_gap[1]),
            "%.3e" % float(np.abs(peer - ours).max())]


class Converged(Exception):
    pass


class Qp:
    """min 0.5*x'Qx - c'x + lam*||x||_1 over [-1, 1]^p, and trelvic_qp's
    stopping residual: max|x - clamp(soft(x - g/diag(Q), lam/diag(Q)))| at
    most Tol*max(1, max|x|), g = Qx - c."""

    def __init__(self, Q, c, lam):
        self.Q, self.c, self.lam = Q, c, lam
        self.d = np.diag(Q).copy()

    def prox(self, v, step):
        return np.clip(np.sign(v) * np.maximum(np.abs(v) - self.lam * step, 0.0), -QP_BOUND, QP_BOUND)

    def residual(self, x, g):
        r = x - self.prox(x - g / self.d, 1.0 / self.d)
        return float(np.abs(r).max()) / max(1.0, float(np.abs(x).max()))

    def objective(self, x):
        return 0.5 * float(x @ (self.Q @ x)) - float(self.c @ x) + self.lam * float(np.abs(x).sum())


def lbfgsb(qp):
    """L-BFGS-B from zero, its own stopping tests off, stopped by a callback
    once the residual is met. The gradient at the accepted point is the last
    one evaluated, as a rule; otherwise it is evaluated again. Even with
    ftol = 0 it ends on its own once an iteration no longer lowers the
    objective in floating point, which near the optimum changes by less than
    its rounding: then the smallest residual it reached is reported."""
    last = {}

    def fun(x):
        qx = qp.Q @ x
        last["x"], last["g"] = x.copy(), qx - qp.c
        return 0.5 * float(x @ qx) - float(qp.c @ x), last["g"]

    progress = {"iterations": 0, "best": np.inf}

    def callback(x):
        progress["iterations"] += 1
        g = last["g"] if np.array_equal(x, last["x"]) else qp.Q @ x - qp.c
        residual = qp.residual(x, g)
        progress["best"] = min(progress["best"], residual)
        if residual <= QP_TOL:
            raise Converged(x.copy())

    p = qp.c.size
    try:
        scipy.optimize.minimize(fun, np.zeros(p), jac=True, method="L-BFGS-B", bounds=[(-QP_BOUND, QP_BOUND)] * p,
                                callback=callback, options={"maxiter": 100000, "maxfun": 1000000, "ftol": 0.0,
                                                            "gtol": 0.0})
    except Converged as done:
        return done.args[0], progress["iterations"], progress["best"]
    return None, progress["iterations"], progress["best"]


def fista(qp, max_iterations=100000):
    """Accelerated proximal gradient with gradient-based restart, step 1/L,
    L from Lanczos (1% added for its error). Q*y comes from the products at
    the last two iterates, so an iteration makes one product with Q, at the
    new iterate, where the residual is measured."""
    L = 1.01 * float(scipy.sparse.linalg.eigsh(qp.Q, k=1, which="LA", tol=1e-4,
                                               return_eigenvectors=False)[0])
    p = qp.c.size
    x, qx = np.zeros(p), np.zeros(p)
    x_before, qx_before = x, qx
    t_before, t = 1.0, 1.0
    for iteration in range(1, max_iterations + 1):
        beta = (t_before - 1.0) / t
        y, qy = x + beta * (x - x_before), qx + beta * (qx - qx_before)
        x_new = qp.prox(y - (qy - qp.c) / L, 1.0 / L)
        qx_new = qp.Q @ x_new
        residual = qp.residual(x_new, qx_new - qp.c)
        if residual <= QP_TOL:
            return x_new, iteration, residual
        if float((y - x_new) @ (x_new - x)) > 0.0:
            t = 1.0  # momentum against the descent: restart it
        t_before, t = t, (1.0 + np.sqrt(1.0 + 4.0 * t * t)) / 2.0
        x_before, qx_before, x, qx = x, qx, x_new, qx_new
    return None, max_iterations, residual


def time_qp_peers(data, threads, repeats, writer):
    orders = sorted(int(f[3:-4]) for f in os.listdir(data) if f.startswith("qp_") and f.endswith(".mat"))
    for p in orders:
        problem = scipy.io.loadmat(os.path.join(data, "qp_%d.mat" % p))
        Q, c = np.ascontiguousarray(problem["Q"]), problem["c"].ravel()
        for lam, solver, method in ((0.0, "SciPy L-BFGS-B", lbfgsb), (0.01, "proximal gradient (FISTA, restarts)",
                                                                       fista)):
            qp = Qp(Q, c, lam)
            for r in range(repeats):
                for n in threads:
                    with blas_threads(n):
                        t0 = time.perf_counter()
                        x, iterations, residual = method(qp)
                        elapsed = time.perf_counter() - t0
                    reached = x is not None
                    writer.writerow([p, lam, solver, n, r + 1, "%.5f" % elapsed, int(reached), iterations,
                                     "%.3e" % residual, "%.17g" % qp.objective(x) if reached else ""])
            print("  qp p = %d: %s" % (p, solver), flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--data", required=True)
    parser.add_argument("--threads", required=True, help="BLAS thread counts, comma-separated")
    parser.add_argument("--repeats", type=int, default=3)
    args = parser.parse_args()
    threads = [int(n) for n in args.threads.split(",")]

    sparse = scipy.io.loadmat(os.path.join(args.data, "sparse.mat"))
    A, b = sparse["A"].tocsc(), sparse["b"].ravel()
    column_rows = []
    with open(os.path.join(args.data, "peers_path.csv"), "w", newline="") as f:
        writer = csv.writer(f)
        writer.writerow(["variant", "solver", "time_s", "lambdas", "certified", "max_relgap", "df_last"])
        for variant, lower in (("free", -np.inf), ("nonneg", 0.0)):
            time_path_peers(args.data, LassoProblem(A, b, lower), variant, lower == 0.0, writer, column_rows)
    with open(os.path.join(args.data, "path_columns.csv"), "w", newline="") as f:
        writer = csv.writer(f)
        writer.writerow(["variant", "k", "lambda_over_max", "df_ours", "df_peer", "support_differs",
                         "relgap_ours", "relgap_peer", "primal_ours", "primal_peer_minus_ours_rel", "max_abs_x_diff"])
        writer.writerows(column_rows)
    del A, b, sparse
    with open(os.path.join(args.data, "peers_qp.csv"), "w", newline="") as f:
        writer = csv.writer(f)
        writer.writerow(["p", "lambda", "solver", "threads", "repeat", "time_s", "reached", "iterations", "residual",
                         "objective"])
        time_qp_peers(args.data, threads, args.repeats, writer)


if __name__ == "__main__":
    main()
