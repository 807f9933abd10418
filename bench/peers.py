#!/usr/bin/env python3
"""The Python peers of every benchmark, on the problems of bench/problems.py.

  peers.py modules --problems DIR --data DIR --case NAME
      the peer of one case of trelvic_bench, right after the module's run
      (bench/run.sh takes the cases in turn): scikit-learn's Lasso for the
      sparse L1 problems, SciPy's lsqr for the linear systems, SciPy's
      L-BFGS-B for the bounded dense QP. Each is timed to the accuracy the
      module was held to, against the same reference optimum (the case's
      reference.csv), and its accuracy-versus-time curve kept for the plots.
      Lasso and lsqr run on one thread (they have no other); L-BFGS-B at each
      BLAS thread count the module ran with. That both sides solve the same
      problem is checked twice: the peer's own long run against the
      module's, and the module's long-run x evaluated by the peer's code.
      Writes peers_accuracy.csv, peers_curves.csv and peers_reference.csv
      into the case's folder.
  peers.py lasso_path | fista | gram_cd --problem PATH --setting S --out PATH ...
      one peer of the functions at one setting, timed, run by the Octave
      runner, which certifies what it writes with the same code as the
      functions' own results (see run_functions_peer). Its BLAS threads are
      the caller's (OPENBLAS_NUM_THREADS).
  peers.py versions
      the peers' versions, for the run's conditions.
"""
import argparse
import contextlib
import csv
import os
import time
import warnings

import numpy as np
import scipy.optimize
import scipy.sparse
import scipy.sparse.linalg
from sklearn.exceptions import ConvergenceWarning
from sklearn.linear_model import Lasso, lasso_path
from sklearn.linear_model._cd_fast import enet_coordinate_descent_gram

from problems import read_dense, read_sparse

try:
    from threadpoolctl import threadpool_limits
except ImportError:  # the BLAS then keeps its own thread count
    threadpool_limits = None

warnings.filterwarnings("ignore", category=ConvergenceWarning)
warnings.filterwarnings("ignore", message=".*without L1 regularization.*")


class Target:
    """The reference and tolerance of one case, as reference.csv gives them."""

    def __init__(self, row, data):
        self.case, self.measure = row["case"], row["measure"]
        self.tolerance, self.reference = float(row["tolerance"]), float(row["reference"])
        self.long_run_value = float(row["long_run_value"])
        self.module_x = np.fromfile(os.path.join(data, self.case + ".x"), dtype="<f8")
        # The large problems: fewer points on the curves, fewer timings.
        self.large = self.module_x.size >= 100000

    def accuracy(self, value):
        if self.measure == "rel_gap":
            return (value - self.reference) / abs(self.reference)
        return value / self.reference

    def reached(self, value):
        return self.accuracy(value) <= self.tolerance


def timed_runs(run, repeats, budget_s=np.inf):
    """The seconds of each of `repeats` runs, fewer once they have taken
    budget_s, and the last run's result."""
    times, result = [], None
    while len(times) < repeats and (not times or sum(times) < budget_s):
        t0 = time.perf_counter()
        result = run()
        times.append(time.perf_counter() - t0)
    return times, result


def median_time(fn, repeats):
    return float(np.median(timed_runs(fn, repeats)[0]))


def best_time(fn, repeats):
    """The curves are made of separate runs of growing length: the best of a
    few timings keeps a longer run from looking faster than a shorter one."""
    return min(timed_runs(fn, repeats)[0])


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


def lbfgsb_peer(target, Q, c, lam, lower, upper, blas_threads, max_threads, repeats, results):
    """L-BFGS-B takes bounds but no L1 term: x = u - v with u in [0, upper]
    and v in [0, -lower] (a box around 0) makes lambda*||x||_1 the linear
    term lambda*sum(u + v), smooth. The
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
                                      bounds=[(0.0, upper)] * p + [(0.0, -lower)] * p, callback=callback,
                                      options={"maxiter": 3000, "ftol": 0.0, "gtol": 0.0, "maxfun": 100000})
        return points, res

    runs = []
    for _ in range(repeats):
        with blas_limit(blas_threads):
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


def blas_limit(threads):
    return threadpool_limits(limits=threads) if threadpool_limits is not None else contextlib.nullcontext()


# The case of trelvic_bench, its problem file and how its peer runs there.
SPARSE_CASES = {"sparse_l1": False, "sparse_l1_nonneg": True, "sparse_l1_large": False}


def run_modules_peer(args):
    case = args.case
    with open(os.path.join(args.data, "reference.csv")) as f:
        target = next(Target(row, args.data) for row in csv.DictReader(f) if row["case"] == case)
    results = Results()
    if case in SPARSE_CASES:
        A, b, header = read_sparse(os.path.join(args.problems, case.replace("_nonneg", "")))
        print("  %s: sklearn Lasso" % case, flush=True)
        with blas_limit(1):
            lasso_peer(target, A.scipy(), b, float(header["lambda"]), SPARSE_CASES[case], args.repeats, results)
    elif case.startswith("dense_qp_"):
        Q, c, header = read_dense(os.path.join(args.problems, case))
        blas_threads = [int(n) for n in args.blas_threads.split(",")]
        for threads in blas_threads:
            print("  %s: L-BFGS-B, %d BLAS threads" % (case, threads), flush=True)
            lbfgsb_peer(target, Q, c, float(header["lambda"]), float(header["lower"]), float(header["upper"]),
                        threads, max(blas_threads), args.repeats, results)
    else:
        print("  %s: lsqr" % case, flush=True)
        A, b, _ = read_sparse(os.path.join(args.problems, case))
        with blas_limit(1):
            lsqr_peer(target, A.scipy().tocsr(), b, args.repeats, results)
    results.write(args.data)
    for row in results.accuracy:
        print("  %-18s %-15s %s s, %s iterations, reached=%s" % (row[0], row[1], row[3], row[4], row[5]))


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


def run_functions_peer(args):
    """Each run times the solver call alone (the problem is read before).
    Runs repeat --repeats times, or fewer once they have taken --budget
    seconds; a run of fista or gram_cd gives up after --limit seconds.
    Writes <out>.times (one time a line), <out>.info ("iterations reached")
    and the last run's solution: <out>.x (float64) or, for a path, its
    columns as the problems' files hold A (<out>.colptr, .rowind, .values)."""
    if args.solver == "lasso_path":
        A, b, _ = read_sparse(args.problem)
        A = A.scipy()
        alphas = np.fromfile(args.lambdas, dtype=np.float64) / A.shape[0]
        positive = args.lower == 0.0

        def run():
            _, coefs, _ = lasso_path(A, b, alphas=alphas, tol=args.setting, positive=positive, max_iter=1000000)
            return coefs, 0, True
    else:
        Q, c, header = read_dense(args.problem)
        if args.solver == "fista":
            qp = BoxQp(Q, c, args.lam, args.lower, args.upper)

            def run():
                return fista(qp, args.setting, args.limit)
        else:
            if args.lower != 0.0 or args.upper != np.inf:
                raise SystemExit("peers.py: gram_cd takes the box [0, Inf) alone")

            def run():
                return gram_cd(Q, c, float(header["cQc"]), args.lam, args.setting, args.max_iter, args.limit)

    times, (solution, iterations, reached) = timed_runs(run, args.repeats, args.budget)
    with open(args.out + ".times", "w") as f:
        f.write("".join("%.6f\n" % t for t in times))
    with open(args.out + ".info", "w") as f:
        f.write("%d %d\n" % (iterations, int(reached)))
    if args.solver == "lasso_path":
        write_csc(args.out, solution)
    else:
        solution.astype(np.float64).tofile(args.out + ".x")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = parser.add_subparsers(dest="task", required=True)
    modules = sub.add_parser("modules", help="the peer of one case of trelvic_bench")
    modules.add_argument("--problems", required=True)
    modules.add_argument("--data", required=True, help="the case's folder of trelvic_bench's results")
    modules.add_argument("--case", required=True)
    modules.add_argument("--repeats", type=int, default=3)
    cores = os.cpu_count() or 1
    modules.add_argument("--blas-threads", default=",".join(str(n) for n in sorted({1, min(8, cores), cores})),
                         help="BLAS thread counts for L-BFGS-B, comma-separated")
    for solver in ("lasso_path", "fista", "gram_cd"):
        one = sub.add_parser(solver, help="one peer of the functions at one setting")
        one.add_argument("--problem", required=True, help="path and name of the problem's files")
        one.add_argument("--out", required=True)
        one.add_argument("--setting", type=float, required=True, help="tol of the solver")
        one.add_argument("--lambdas", help="lasso_path: a float64 file of the lambda grid")
        one.add_argument("--lambda", dest="lam", type=float, default=0.0, help="the dense QP's L1 weight")
        one.add_argument("--lower", type=float, default=-np.inf)
        one.add_argument("--upper", type=float, default=np.inf)
        one.add_argument("--max-iter", type=int, default=1000000, help="gram_cd: epoch limit")
        one.add_argument("--repeats", type=int, default=3)
        one.add_argument("--budget", type=float, default=np.inf, help="seconds after which runs stop repeating")
        one.add_argument("--limit", type=float, default=np.inf, help="seconds after which a run gives up")
    sub.add_parser("versions", help="print the peers' versions")
    args = parser.parse_args()
    if args.task == "versions":
        print(versions())
    elif args.task == "modules":
        run_modules_peer(args)
    else:
        args.solver = args.task
        run_functions_peer(args)


if __name__ == "__main__":
    main()
