#!/usr/bin/python3
"""trelvic_qp against FISTA and scikit-learn's Gram coordinate descent.

The problems: min 0.5*x'Qx - c'x + lam*||x||_1 over a box, for
  W = G'G/m + 0.01*I (m = 2p rows of Gaussian G),
  F = B*B' + 1e-3*I (a factor model, 15 Gaussian factors),
  R = v*v' + 1e-8*I (rank one and a tiny diagonal; a bounded box alone),
with lam = 0 and 0.1*max|c|, boxes [-1, 1] and [0, inf). W and F come from
a least-squares problem X, y (Q = X'X, c = X'y), so that scikit-learn's
solver, which measures its duality gap against ||y||^2, has its y.

Every solver's x is judged by one formula, computed here from Q @ x: the
largest step a coordinate-descent step would take, each weighted by
sqrt(Q_jj), relative to the same at z, the box point nearest 0 (the stop of
trelvic_qp). The target is 1e-8.

The peers:
  FISTA, written here in numpy, with O'Donoghue and Candes' adaptive
  restart and the step 1/L from power iterations (counted in its time); it
  keeps Q @ x, so the judge's residual costs it no product, and stops on it.
  scikit-learn's coordinate descent on the Gram matrix (enet_path with
  precompute=Q, Xy=c, positive=True), for [0, inf) alone, with tol = 0 and
  the fewest sweeps (max_iter, found by doubling and bisection in the first
  round) that meet the target: its own stop, a duality gap against ||y||^2,
  is not the judge's, and at lambda = 0 it has no gap to meet.
ours: trelvic_qp in GNU Octave (bench/qp/qp_bench.m), one process per problem
and round, with 1 and 8 workers and the default; with --baseline, another
build's trelvic_qp the same way, in a process of its own just before ours.

Each round runs every problem's solvers one after another, ours and the
peers' in alternating order, so that both sides meet the same load; the
table gives the best of the rounds. A run shorter than half a second is
repeated (up to five times in all, the least time kept), on both sides.
The BLAS of the peers runs on the threads named (threadpoolctl); trelvic_qp
sets its own.
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

import numpy as np
from threadpoolctl import threadpool_limits

TARGET = 1e-8
HERE = os.path.dirname(os.path.abspath(__file__))


# --- the problems

def w_family(p, rng):
    m = 2 * p
    Q = 0.01 * np.eye(p)
    y1, y2 = rng.standard_normal(m), rng.standard_normal(p)
    c = 0.1 * y2
    for first in range(0, m, 1000):
        G = rng.standard_normal((min(1000, m - first), p))
        Q += G.T @ G / m
        c += G.T @ y1[first:first + G.shape[0]] / np.sqrt(m)
    return Q, c, m + p, float(y1 @ y1 + y2 @ y2)


def f_family(p, rng):
    B = rng.standard_normal((p, 15))
    Q = B @ B.T + 1e-3 * np.eye(p)
    y1, y2 = rng.standard_normal(15), rng.standard_normal(p)
    c = B @ y1 + np.sqrt(1e-3) * y2
    return Q, c, 15 + p, float(y1 @ y1 + y2 @ y2)


def r_family(p, rng):
    v = rng.standard_normal(p)
    Q = np.outer(v, v) + 1e-8 * np.eye(p)
    return Q, rng.standard_normal(p), None, None


def problems(p):
    """(name, Q, c, lam, lower, upper, samples, y'y) for the table, one
    family's Q in memory at a time."""
    rng = np.random.default_rng(p)
    for name, family in (("W", w_family), ("F", f_family)):
        Q, c, samples, yy = family(p, rng)
        for box in ((-1.0, 1.0), (0.0, np.inf)):
            for share in (0.0, 0.1):
                yield name, Q, c, float(share * np.abs(c).max()), box[0], box[1], samples, yy
        del Q
    Q, c, _, _ = r_family(p, rng)
    yield "R", Q, c, 0.0, -1.0, 1.0, None, None


# --- the judge

class Judge:
    def __init__(self, Q, c, lam, lower, upper):
        self.c, self.lam, self.lower, self.upper = c, lam, lower, upper
        self.d = np.diag(Q).copy()
        self.w = np.sqrt(self.d)
        z = np.clip(np.zeros_like(c), lower, upper)
        at_z = self.steps(z, Q @ z)
        self.scale = at_z if at_z > 0 else 1.0

    def steps(self, x, Qx):
        v = x - (Qx - self.c) / self.d
        t = np.sign(v) * np.maximum(np.abs(v) - self.lam / self.d, 0.0)
        return float(np.max(self.w * np.abs(x - np.clip(t, self.lower, self.upper))))

    def residual(self, x, Qx):
        return self.steps(x, Qx) / self.scale


# --- the peers

def largest_eigenvalue(Q, iterations=30):
    v = np.ones(Q.shape[0]) / np.sqrt(Q.shape[0])
    for _ in range(iterations):
        u = Q @ v
        v = u / np.linalg.norm(u)
    return float(v @ (Q @ v))


def fista(Q, c, lam, lower, upper, judge, budget):
    """Until the judge's residual meets the target or `budget` seconds pass."""
    started = time.perf_counter()
    L = 1.05 * largest_eigenvalue(Q)
    x = np.clip(np.zeros_like(c), lower, upper)
    Qx = Q @ x
    y, Qy, t = x.copy(), Qx.copy(), 1.0
    iterations = 0
    while True:
        v = y - (Qy - c) / L
        xn = np.clip(np.sign(v) * np.maximum(np.abs(v) - lam / L, 0.0), lower, upper)
        Qxn = Q @ xn
        iterations += 1
        if judge.residual(xn, Qxn) <= TARGET or time.perf_counter() - started > budget:
            return xn, time.perf_counter() - started, iterations
        if (y - xn) @ (xn - x) > 0:  # the momentum points uphill: restart it
            t = 1.0
        tn = (1 + np.sqrt(1 + 4 * t * t)) / 2
        beta = (t - 1) / tn
        y = xn + beta * (xn - x)
        Qy = Qxn + beta * (Qxn - Qx)
        x, Qx, t = xn, Qxn, tn


def sklearn_gram(Q, c, lam, samples, yy, sweeps):
    """enet_path on the Gram matrix with x >= 0, `sweeps` sweeps: its
    objective is ours over samples."""
    import warnings
    from sklearn.exceptions import ConvergenceWarning
    from sklearn.linear_model import enet_path
    p = Q.shape[0]
    X = np.lib.stride_tricks.as_strided(np.zeros(1), shape=(samples, p), strides=(0, 0))
    y = np.zeros(samples)
    y[0] = np.sqrt(yy)  # the solver reads y for ||y||^2 alone
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", ConvergenceWarning)
        warnings.simplefilter("ignore", UserWarning)
        started = time.perf_counter()
        _, coefs, _ = enet_path(X, y, l1_ratio=1.0, alphas=[lam / samples], precompute=Q, Xy=c, positive=True,
                                check_input=False, max_iter=sweeps, tol=0.0)
        seconds = time.perf_counter() - started
    return coefs[:, 0].copy(), seconds


def fewest_sweeps(Q, c, lam, samples, yy, judge, most=4096):
    """The fewest sweeps of sklearn_gram that meet the target (most if none)."""
    met = lambda sweeps: judge.residual(*with_product(Q, sklearn_gram(Q, c, lam, samples, yy, sweeps)[0])) <= TARGET
    high = 1
    while high < most and not met(high):
        high *= 2
    low = high // 2
    while high - low > 1:
        middle = (low + high) // 2
        if met(middle):
            high = middle
        else:
            low = middle
    return high


def with_product(Q, x):
    return x, Q @ x


def least_time(run):
    """run() -> (x, seconds, ...), repeated while short; the run of least time."""
    best = run()
    spent, count = best[1], 1
    while spent < 0.5 and count < 5:
        again = run()
        spent, count = spent + again[1], count + 1
        if again[1] < best[1]:
            best = again
    return best


# --- ours

def ours(octave, toolbox, folder, lam, lower, upper, threads):
    """{threads: (seconds, epochs, reason, x)} from one Octave process."""
    call = "qp_bench('%s', %r, %r, %r, [%s])" % (folder, lam, lower, upper, " ".join(map(str, threads)))
    call = call.replace("inf", "Inf")
    subprocess.run([octave, "--no-gui", "--no-window-system", "--norc", "--no-history", "-q", "--eval",
                    "addpath('%s', '%s'); %s" % (toolbox, HERE, call)], check=True)
    runs = {}
    with open(os.path.join(folder, "ours.txt")) as lines:
        for line in lines:
            k, seconds, epochs, reason = line.split()
            x = np.fromfile(os.path.join(folder, "x_ours_%s.bin" % k))
            runs[int(k)] = (float(seconds), int(epochs), reason, x)
    return runs


def mark(seconds, residual):
    if seconds is None:
        return "-"
    return "%.3g" % seconds if residual <= TARGET else "%.3g (%.0e)" % (seconds, residual)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--toolbox", required=True, help="the build's toolbox folder")
    ap.add_argument("--baseline", help="another build's toolbox folder, timed beside ours (columns 'before')")
    ap.add_argument("--sizes", default="2000 8000")
    ap.add_argument("--families", default="W F R",
                    help="the families in the table (the others are still drawn, so that each problem stays the same)")
    ap.add_argument("--rounds", type=int, default=2)
    ap.add_argument("--budget", type=float, default=300.0, help="seconds a FISTA run may take at most")
    ap.add_argument("--out", default="qp_bench.md")
    ap.add_argument("--octave", default=os.environ.get("OCTAVE", "octave"))
    args = ap.parse_args()
    rows = []
    load = [os.getloadavg()[0]]
    # With a baseline, each of our steps runs it too, just before ours.
    sides = ([("before", args.baseline)] if args.baseline else []) + [("ours", args.toolbox)]
    for p in map(int, args.sizes.split()):
        for name, Q, c, lam, lower, upper, samples, yy in problems(p):
            if name not in args.families.split():
                continue
            judge = Judge(Q, c, lam, lower, upper)
            best = {}
            sweeps = None
            with tempfile.TemporaryDirectory() as folder:
                Q.tofile(os.path.join(folder, "Q.bin"))
                c.tofile(os.path.join(folder, "c.bin"))
                for r in range(args.rounds):
                    steps = ["ours", "peers"] if r % 2 == 0 else ["peers", "ours"]
                    for step in steps:
                        results = {}
                        if step == "ours":
                            for who, toolbox in sides:
                                for k, (seconds, epochs, reason, x) in ours(args.octave, toolbox, folder, lam,
                                                                            lower, upper, [1, 8, 0]).items():
                                    results["%s %d" % (who, k)] = (seconds, judge.residual(x, Q @ x), epochs)
                        else:
                            for threads in (1, 8):
                                with threadpool_limits(limits=threads, user_api="blas"):
                                    x, seconds, iterations = least_time(
                                        lambda: fista(Q, c, lam, lower, upper, judge, args.budget))
                                results["fista %d" % threads] = (seconds, judge.residual(x, Q @ x), iterations)
                            if samples is not None and lower == 0.0:
                                with threadpool_limits(limits=1, user_api="blas"):
                                    if sweeps is None:
                                        sweeps = fewest_sweeps(Q, c, lam, samples, yy, judge)
                                    x, seconds = least_time(lambda: sklearn_gram(Q, c, lam, samples, yy, sweeps))
                                results["sklearn 1"] = (seconds, judge.residual(x, Q @ x), sweeps)
                        for key, value in results.items():
                            if key not in best or value[0] < best[key][0]:
                                best[key] = value
                        print(p, name, lam, (lower, upper), step, {k: v[:2] for k, v in results.items()},
                              flush=True)
            rows.append((p, name, lam, lower, upper, best))
    load.append(os.getloadavg()[0])
    write_table(args.out, rows, load, args)


def write_table(path, rows, load, args):
    keys = ["ours 1", "fista 1", "sklearn 1", "ours 8", "fista 8", "ours 0"]
    heads = ["ours, 1 worker", "FISTA, 1 thread", "sklearn Gram CD, 1 thread", "ours, 8 workers",
             "FISTA, 8 threads", "ours, default"]
    if args.baseline:
        keys += ["before 1", "before 8", "before 0"]
        heads += ["before, 1 worker", "before, 8 workers", "before, default"]
    lines = ["# trelvic_qp against FISTA and scikit-learn (seconds, best of %d interleaved rounds)" % args.rounds, "",
             "Residual target %g by one formula for every solver; a time with a residual in brackets missed it." % TARGET,
             "Load average %.1f at the start, %.1f at the end; %s." % (load[0], load[1], os.uname().nodename), "",
             "| p | Q | lambda | box | " + " | ".join(heads) + " | ours' epochs (1 worker) |",
             "|---|---|---|---|" + "---|" * len(heads) + "---|"]
    for p, name, lam, lower, upper, best in rows:
        cells = [mark(*best[k][:2]) if k in best else "-" for k in keys]
        lines.append("| %d | %s | %.3g | [%g, %g] | %s | %s |" % (p, name, lam, lower, upper, " | ".join(cells),
                                                               best["ours 1"][2]))
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")
    print("\n".join(lines))


if __name__ == "__main__":
    sys.exit(main())
