#!/usr/bin/env python3
"""The peers on the benchmark's own problems, read from the files that
trelvic_bench wrote: scikit-learn's Lasso for the sparse L1 problems, SciPy's
lsqr for the linear system, SciPy's L-BFGS-B for the bounded dense QP.

Each peer is timed to the accuracy the modules were held to, against the same
reference optimum (reference.csv), and its accuracy-versus-time curve is kept
for the plots. Lasso and lsqr run on one thread (they have no other); L-BFGS-B
at each BLAS thread count the modules ran with. That both sides solve the same
problem is checked twice: the peer's own long run against the module's, and
the module's long-run x evaluated by the peer's code. Writes
peers_accuracy.csv, peers_curves.csv and peers_reference.csv next to the
problem files.
"""
import argparse
import contextlib
import csv
import os
import struct
import time
import warnings

import numpy as np
import scipy.optimize
import scipy.sparse
import scipy.sparse.linalg
from sklearn.exceptions import ConvergenceWarning
from sklearn.linear_model import Lasso

try:
    from threadpoolctl import threadpool_limits
except ImportError:  # the BLAS then keeps its own thread count
    threadpool_limits = None

warnings.filterwarnings("ignore", category=ConvergenceWarning)


def read_arrays(path):
    """The named arrays of one file: "TRVBENCH", then per array a u32 name
    length, the name, a kind byte ('d' double, 'u' uint64), a u64 count and
    the values, little-endian."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"TRVBENCH":
        raise ValueError(path + ": not a benchmark problem file")
    pos, arrays = 8, {}
    while pos < len(data):
        (length,) = struct.unpack_from("<I", data, pos)
        pos += 4
        name = data[pos:pos + length].decode()
        pos += length
        kind = chr(data[pos])
        pos += 1
        (count,) = struct.unpack_from("<Q", data, pos)
        pos += 8
        dtype = "<f8" if kind == "d" else "<u8"
        arrays[name] = np.frombuffer(data, dtype=dtype, count=count, offset=pos)
        pos += 8 * count
    return arrays


def csc(arrays, prefix):
    rows, cols = int(arrays[prefix + ".rows"][0]), int(arrays[prefix + ".cols"][0])
    return scipy.sparse.csc_matrix(
        (arrays[prefix + ".values"], arrays[prefix + ".rowIndex"].astype(np.int64),
         arrays[prefix + ".colStart"].astype(np.int64)), shape=(rows, cols))


class Target:
    """The reference and tolerance of one case, as reference.csv gives them."""

    def __init__(self, row, data):
        self.case, self.measure = row["case"], row["measure"]
        self.tolerance, self.reference = float(row["tolerance"]), float(row["reference"])
        self.long_run_value = float(row["long_run_value"])
        self.module_x = np.array(read_arrays(os.path.join(data, self.case + ".x.bin"))["x"])
        # The large problems: fewer points on the curves, fewer timings.
        self.large = self.module_x.size >= 100000

    def accuracy(self, value):
        if self.measure == "rel_gap":
            return (value - self.reference) / abs(self.reference)
        return value / self.reference

    def reached(self, value):
        return self.accuracy(value) <= self.tolerance


def median_time(fn, repeats):
    times = []
    for _ in range(repeats):
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    return float(np.median(times))


def best_time(fn, repeats):
    """The curves are made of separate runs of growing length: the best of a
    few timings keeps a longer run from looking faster than a shorter one."""
    times = []
    for _ in range(repeats):
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    return min(times)


def smallest_count(reaches, cap):
    """The smallest iteration count in 1..cap for which reaches(k) holds
    (reaches is monotone), by doubling then bisection; None if none does."""
    hi = 1
    while not reaches(hi):
        if hi >= cap:
            return None
        hi = min(2 * hi, cap)
    lo = hi // 2  # reaches(lo) failed, or lo == 0
    while hi - lo > 1:
        mid = (lo + hi) // 2
        if reaches(mid):
            hi = mid
        else:
            lo = mid
    return hi


class Results:
    def __init__(self):
        self.accuracy, self.curves, self.references = [], [], []

    def add_curve(self, case, solver, workers, points):
        for t, a in points:
            self.curves.append([case, solver, workers, "%.6f" % t, "%.6e" % a])

    def write(self, data):
        def dump(name, header, rows):
            with open(os.path.join(data, name), "w", newline="") as f:
                w = csv.writer(f)
                w.writerow(header)
                w.writerows(rows)
        dump("peers_accuracy.csv", ["case", "solver", "workers", "time_s", "epochs", "reached", "final_accuracy"],
             self.accuracy)
        dump("peers_curves.csv", ["case", "solver", "workers", "time_s", "accuracy"], self.curves)
        dump("peers_reference.csv", ["case", "solver", "peer_optimum", "reference", "relative_difference",
                                     "module_x_by_peer", "module_x_by_module", "module_x_relative_difference",
                                     "x_distance"], self.references)

    def add_reference(self, target, solver, peer_optimum, value, peer_x=None):
        """The peer's long run against the module's (relative difference of
        the optima; for the system, which both drive to 0, the distance of
        the two x), and the module's x evaluated by the peer's code against
        the module's own evaluation."""
        by_peer = value(target.module_x)
        scale = abs(target.reference) if target.measure == "rel_gap" else target.reference
        distance = ""
        if peer_x is not None:
            distance = "%.3e" % (np.linalg.norm(peer_x - target.module_x) / np.linalg.norm(peer_x))
        self.references.append([target.case, solver, "%.17g" % peer_optimum, "%.17g" % target.reference,
                                "%.3e" % ((peer_optimum - target.reference) / abs(target.reference))
                                if target.measure == "rel_gap" else "",
                                "%.17g" % by_peer, "%.17g" % target.long_run_value,
                                "%.3e" % ((by_peer - target.long_run_value) / scale), distance])


def count_driven_peer(target, name, run, value, counts, extra, cap, repeats, results):
    """A peer whose work is set by an iteration count k: run(k) gives the
    point, value(point) the measure. Finds the smallest k that reaches the
    target (at most cap), records the curve over `counts` plus k .. k+extra,
    and the median time of run(k)."""
    def reaches(k):
        return target.reached(value(run(k)))

    if target.large:
        counts, repeats = {c for c in counts if c <= 8}, min(repeats, 2)
    k = smallest_count(reaches, cap)
    curve = [(best_time(lambda: run(i), repeats), target.accuracy(value(run(i))))
             for i in sorted(counts | (set(range(k, k + extra + 1)) if k else set()))]
    results.add_curve(target.case, name, 1, curve)
    if k is None:
        results.accuracy.append([target.case, name, 1, "", cap, 0, "%.3e" % curve[-1][1]])
    else:
        t = median_time(lambda: run(k), repeats)
        results.accuracy.append([target.case, name, 1, "%.5f" % t, k, 1, "%.3e" % target.accuracy(value(run(k)))])


def lasso_peer(target, A, b, lam, positive, repeats, results):
    """sklearn minimises (1/(2m))||Ax-b||^2 + alpha||x||_1: alpha = lambda/m
    gives our F divided by m. tol=0 makes max_iter the exact epoch count."""
    m = A.shape[0]

    def fit(epochs, tol=0.0):
        model = Lasso(alpha=lam / m, fit_intercept=False, positive=positive, tol=tol, max_iter=epochs,
                      selection="cyclic")
        model.fit(A, b)
        return model.coef_

    def objective(x):
        r = A @ x - b
        return 0.5 * float(r @ r) + lam * float(np.abs(x).sum())

    count_driven_peer(target, "sklearn Lasso", fit, objective, {1, 2, 3, 4, 5, 6, 8, 10, 13, 16, 20}, 1, 5000,
                      repeats, results)
    results.add_reference(target, "sklearn Lasso", objective(fit(100000, tol=1e-14)), objective)


def lsqr_peer(target, A, b, repeats, results):
    """lsqr with its own stopping tests off (atol = btol = 0, conlim = 0), so
    that iter_lim is the exact iteration count."""
    def solve(iterations):
        return scipy.sparse.linalg.lsqr(A, b, atol=0.0, btol=0.0, conlim=0.0, iter_lim=iterations)[0]

    def residual(x):
        r = A @ x - b
        return float(r @ r)

    count_driven_peer(target, "SciPy lsqr", solve, residual, {1, 2, 4, 6, 8, 10, 12, 14, 16, 20, 25, 30}, 0,
                      20000, repeats, results)
    # The system is consistent with one solution: both long runs must find it.
    x = solve(60)
    results.add_reference(target, "SciPy lsqr", residual(x), residual, x)


def lbfgsb_peer(target, Q, c, lam, blas_threads, max_threads, repeats, results):
    """L-BFGS-B takes bounds but no L1 term: x = u - v with u, v in [0, 1]
    makes lambda*||x||_1 the linear term lambda*sum(u + v), smooth. The
    iterate's objective comes from the evaluation that accepted it, so the
    timeline costs no extra product with Q."""
    p = Q.shape[0]

    def objective_and_gradient(z):
        x = z[:p] - z[p:]
        g = Q @ x - c
        f = 0.5 * float(x @ (g - c)) + lam * float(z.sum())
        return f, np.concatenate([g + lam, lam - g])

    def run():
        last = {}

        def fun(z):
            f, g = objective_and_gradient(z)
            last["z"], last["f"] = z.copy(), f
            return f, g

        points, spent = [], [0.0]
        t0 = time.perf_counter()

        def callback(z):
            c0 = time.perf_counter()
            f = last["f"] if np.array_equal(z, last["z"]) else objective_and_gradient(z)[0]
            points.append((c0 - t0 - spent[0], target.accuracy(f)))
            spent[0] += time.perf_counter() - c0

        res = scipy.optimize.minimize(fun, np.zeros(2 * p), jac=True, method="L-BFGS-B",
                                      bounds=[(0.0, 1.0)] * (2 * p), callback=callback,
                                      options={"maxiter": 3000, "ftol": 0.0, "gtol": 0.0, "maxfun": 100000})
        return points, res

    runs = []
    for _ in range(repeats):
        if threadpool_limits is not None:
            with threadpool_limits(limits=blas_threads):
                runs.append(run())
        else:
            runs.append(run())
    points, res = runs[0]
    results.add_curve(target.case, "SciPy L-BFGS-B", blas_threads, points)
    times, iterations = [], []
    for pts, _ in runs:
        hit = next((i for i, (_, a) in enumerate(pts) if a <= target.tolerance), None)
        if hit is not None:
            times.append(pts[hit][0])
            iterations.append(hit + 1)
    if len(times) == len(runs):
        results.accuracy.append([target.case, "SciPy L-BFGS-B", blas_threads, "%.5f" % np.median(times),
                                 int(np.median(iterations)), 1, "%.3e" % points[iterations[0] - 1][1]])
    else:
        results.accuracy.append([target.case, "SciPy L-BFGS-B", blas_threads, "", res.nit, 0,
                                 "%.3e" % min(a for _, a in points)])
    if blas_threads == max_threads:
        results.add_reference(target, "SciPy L-BFGS-B", res.fun,
                              lambda x: 0.5 * float(x @ (Q @ x)) - float(c @ x) + lam * float(np.abs(x).sum()))


def versions():
    import scipy
    import sklearn
    blas = ""
    try:
        from threadpoolctl import threadpool_info
        info = [i for i in threadpool_info() if i.get("user_api") == "blas"]
        if info:
            blas = ", BLAS %s %s" % (info[0].get("internal_api", "?"), info[0].get("version", "?"))
    except ImportError:
        pass
    return "peers: NumPy %s, SciPy %s, scikit-learn %s%s" % (np.__version__, scipy.__version__, sklearn.__version__,
                                                             blas)


def one_thread():
    return threadpool_limits(limits=1) if threadpool_limits is not None else contextlib.nullcontext()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--data", default="bench/results/data")
    parser.add_argument("--repeats", type=int, default=3)
    cores = os.cpu_count() or 1
    parser.add_argument("--blas-threads", default=",".join(str(n) for n in sorted({1, min(8, cores), cores})),
                        help="BLAS thread counts for L-BFGS-B, comma-separated")
    parser.add_argument("--versions", action="store_true", help="print the peers' versions and stop")
    args = parser.parse_args()
    if args.versions:
        print(versions())
        return

    with open(os.path.join(args.data, "reference.csv")) as f:
        targets = {row["case"]: Target(row, args.data) for row in csv.DictReader(f)}
    results = Results()
    blas_threads = [int(n) for n in args.blas_threads.split(",")]

    for name in ("sparse_l1", "sparse_l1_large"):
        cases = [(case, positive) for case, positive in ((name, False), (name + "_nonneg", True)) if case in targets]
        if not cases:
            continue
        sparse = read_arrays(os.path.join(args.data, name + ".bin"))
        A, b, lam = csc(sparse, "A"), np.array(sparse["b"]), float(sparse["lambda"][0])
        for case, positive in cases:
            print("  %s: sklearn Lasso" % case, flush=True)
            with one_thread():
                lasso_peer(targets[case], A, b, lam, positive, args.repeats, results)

    for case in (c for c in ("dense_qp_2000", "dense_qp_4000", "dense_qp_8000") if c in targets):
        dense = read_arrays(os.path.join(args.data, case + ".bin"))
        p = int(dense["p"][0])
        Q = np.array(dense["Q"]).reshape((p, p), order="F")
        for threads in blas_threads:
            print("  %s: L-BFGS-B, %d BLAS threads" % (case, threads), flush=True)
            lbfgsb_peer(targets[case], Q, np.array(dense["c"]), float(dense["lambda"][0]), threads,
                        max(blas_threads), args.repeats, results)

    for case in (c for c in ("kaczmarz", "kaczmarz_large") if c in targets):
        print("  %s: lsqr" % case, flush=True)
        system = read_arrays(os.path.join(args.data, case + ".bin"))
        A = csc(system, "At").T.tocsr()
        with one_thread():
            lsqr_peer(targets[case], A, np.array(system["b"]), args.repeats, results)

    results.write(args.data)
    for row in results.accuracy:
        print("  %-18s %-15s %s s, %s iterations, reached=%s" % (row[0], row[1], row[3], row[4], row[5]))


if __name__ == "__main__":
    main()
