#!/usr/bin/env python3
"""trelvic's Python package against scikit-learn, on one machine, interleaved.

  path      lasso_path on one thread (trelvic n_threads=1; scikit-learn's is
            single-threaded), 100 alphas down to 1e-3*alpha_max, on a small
            (8000x1200) and a medium (50000x5000) sparse problem
  cv        LassoCV on the defaults (5 folds, 100 alphas, fit_intercept)
            against scikit-learn's LassoCV(n_jobs=-1), on the small problem
  overhead  Lasso(alpha=0.1).fit on the 442x10 diabetes data, one call
  ctrl-c    the delay from SIGINT to KeyboardInterrupt during a long fit

Each pair runs interleaved (ours, theirs, theirs, ours, ...), and every fit
of a path, or the fit a CV estimator returns, is judged by judge_relgap
below, one function for both sides: the relative duality gap of the Lasso
at that alpha, from the dual point scale*r. scikit-learn's tol is an
absolute gap over ||y||^2, so its tol is calibrated first: the largest of
1e-4, 1e-5, ... at which the judge finds every fit of its path within 1e-6
(the folds of LassoCV take the tol calibrated on the path of all rows).
Writes bench/python/results.md; run as `make bench-python`.
"""
import argparse
import os
import platform
import signal
import statistics
import sys
import threading
import time
import warnings

import numpy as np
import scipy.sparse as sp
import sklearn
import sklearn.linear_model as sk
from sklearn.datasets import load_diabetes
from sklearn.exceptions import ConvergenceWarning

import trelvic

warnings.filterwarnings("ignore", category=ConvergenceWarning)
TARGET = 1e-6
HERE = os.path.dirname(os.path.abspath(__file__))


def sparse_problem(m, n, per_row, seed):
    """A with per_row Gaussian entries in each row, b from a 5%-sparse truth plus noise 0.1."""
    rng = np.random.default_rng(seed)
    cols = rng.integers(0, n, size=(m, per_row))
    A = sp.csr_matrix((rng.standard_normal(m * per_row), cols.ravel(), np.arange(0, m * per_row + 1, per_row)),
                      shape=(m, n))
    A.sum_duplicates()
    A = A.tocsc()
    truth = np.zeros(n)
    support = rng.choice(n, n // 20, replace=False)
    truth[support] = rng.standard_normal(support.size)
    return A, A @ truth + 0.1 * rng.standard_normal(m)


def judge_relgap(X, y, coef, intercept, alpha):
    """The Lasso's relative duality gap at coef on the problem
    0.5*||y - Xw - c||^2 + alpha*n*||w||_1 (c given; for a fit with an
    intercept, pass X and y centred and c = 0): (P - D)/P, D at theta =
    scale*r with the largest scale <= 1 that keeps ||X'theta||_inf <= lambda."""
    lam = alpha * X.shape[0]
    r = y - X @ coef - intercept
    top = np.abs(X.T @ r).max() if coef.size else 0.0
    scale = min(1.0, lam / top) if top > 0 else 1.0
    primal = 0.5 * r @ r + lam * np.abs(coef).sum()
    dual = -0.5 * scale**2 * (r @ r) + scale * (r @ (y - intercept))
    return max(primal - dual, 0.0) / primal if primal > 0 else 0.0


def judge_path(X, y, alphas, coefs):
    return max(judge_relgap(X, y, coefs[:, k], 0.0, a) for k, a in enumerate(alphas))


def calibrate(X, y, alphas):
    """scikit-learn's largest tol (a power of ten) whose path the judge certifies to TARGET."""
    for exponent in range(4, 14):
        tol = 10.0**-exponent
        _, coefs, _ = sk.lasso_path(X, y, alphas=alphas, tol=tol, max_iter=100000)
        if judge_path(X, y, alphas, coefs) <= TARGET:
            return tol
    raise RuntimeError("scikit-learn's path never met the target")


def interleaved(ours, theirs, repeats):
    """Median seconds of each, run in turn, the order swapped every round."""
    times = {"ours": [], "theirs": []}
    for r in range(repeats):
        order = [("ours", ours), ("theirs", theirs)]
        for name, run in order if r % 2 == 0 else order[::-1]:
            start = time.perf_counter()
            run()
            times[name].append(time.perf_counter() - start)
    return statistics.median(times["ours"]), statistics.median(times["theirs"])


def bench_path(name, X, y, repeats, rows):
    alphas, coefs, _ = trelvic.lasso_path(X, y, n_threads=1, tol=TARGET)
    ours_gap = judge_path(X, y, alphas, coefs)
    tol = calibrate(X, y, alphas)
    _, sk_coefs, _ = sk.lasso_path(X, y, alphas=alphas, tol=tol, max_iter=100000)
    theirs_gap = judge_path(X, y, alphas, sk_coefs)
    t_ours, t_theirs = interleaved(lambda: trelvic.lasso_path(X, y, n_threads=1, tol=TARGET),
                                   lambda: sk.lasso_path(X, y, alphas=alphas, tol=tol, max_iter=100000), repeats)
    rows.append(f"| path, one thread | {name} {X.shape[0]}x{X.shape[1]}, {X.nnz} stored | {t_ours:.3f} | "
                f"{t_theirs:.3f} (tol {tol:g}) | {t_theirs / t_ours:.2f} | {ours_gap:.2g} / {theirs_gap:.2g} |")


def bench_cv(X, y, repeats, rows):
    ours = trelvic.LassoCV().fit(X, y)
    Xd = X.toarray()
    Xc, yc = Xd - Xd.mean(axis=0), y - y.mean()
    tol = calibrate(sp.csc_matrix(Xc), yc, ours.alphas_)
    theirs = sk.LassoCV(n_jobs=-1, tol=tol, max_iter=100000).fit(X, y)
    gaps = (judge_relgap(Xc, yc, ours.coef_, 0.0, ours.alpha_), judge_relgap(Xc, yc, theirs.coef_, 0.0, theirs.alpha_))
    t_ours, t_theirs = interleaved(lambda: trelvic.LassoCV().fit(X, y),
                                   lambda: sk.LassoCV(n_jobs=-1, tol=tol, max_iter=100000).fit(X, y), repeats)
    same = "the same" if np.isclose(ours.alpha_, theirs.alpha_, rtol=1e-10) else f"{ours.alpha_:.4g} vs {theirs.alpha_:.4g}"
    rows.append(f"| LassoCV defaults vs n_jobs=-1 | small {X.shape[0]}x{X.shape[1]} (alpha_ {same}) | {t_ours:.3f} | "
                f"{t_theirs:.3f} (tol {tol:g}) | {t_theirs / t_ours:.2f} | {gaps[0]:.2g} / {gaps[1]:.2g} |")


def bench_overhead(repeats, rows):
    X, y = load_diabetes(return_X_y=True)
    Xc, yc = X - X.mean(axis=0), y - y.mean()
    alpha = 0.1
    ours = trelvic.Lasso(alpha).fit(X, y)
    tol = None
    for exponent in range(4, 14):
        theirs = sk.Lasso(alpha, tol=10.0**-exponent).fit(X, y)
        if judge_relgap(Xc, yc, theirs.coef_, 0.0, alpha) <= TARGET:
            tol = 10.0**-exponent
            break
    calls = 200
    run_ours = lambda: [trelvic.Lasso(alpha).fit(X, y) for _ in range(calls)]
    run_theirs = lambda: [sk.Lasso(alpha, tol=tol).fit(X, y) for _ in range(calls)]
    t_ours, t_theirs = interleaved(run_ours, run_theirs, repeats)
    gaps = (judge_relgap(Xc, yc, ours.coef_, 0.0, alpha), judge_relgap(Xc, yc, theirs.coef_, 0.0, alpha))
    rows.append(f"| one fit (call overhead) | diabetes 442x10, alpha 0.1 | {1e3 * t_ours / calls:.3f} ms | "
                f"{1e3 * t_theirs / calls:.3f} ms (tol {tol:g}) | {t_theirs / t_ours:.2f} | {gaps[0]:.2g} / {gaps[1]:.2g} |")


def bench_interrupt(X, y, rows):
    delays = []
    for _ in range(5):
        sent = []
        timer = threading.Timer(0.3, lambda: (sent.append(time.perf_counter()), os.kill(os.getpid(), signal.SIGINT)))
        timer.start()
        try:
            trelvic.lasso_path(X, y, n_alphas=5000, eps=1e-8, tol=1e-14, n_threads=4)
        except KeyboardInterrupt:
            delays.append(time.perf_counter() - sent[0])
        timer.join()
    rows.append(f"| Ctrl-C to KeyboardInterrupt | medium path, 4 threads, 5 runs | "
                f"{1e3 * max(delays):.1f} ms (most) | - | - | - |" if delays else "| Ctrl-C | no run was interrupted | | | | |")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--quick", action="store_true", help="smaller problems, fewer repeats")
    parser.add_argument("--out", default=os.path.join(HERE, "results.md"))
    args = parser.parse_args()
    small = sparse_problem(8000, 1200, 20, 1) if not args.quick else sparse_problem(2000, 300, 10, 1)
    medium = sparse_problem(50000, 5000, 20, 2) if not args.quick else sparse_problem(8000, 1200, 20, 2)
    rows = []
    started = time.time()
    bench_path("small", *small, 5, rows)
    print(rows[-1], flush=True)
    bench_path("medium", *medium, 3, rows)
    print(rows[-1], flush=True)
    bench_cv(*small, 3, rows)
    print(rows[-1], flush=True)
    bench_overhead(5, rows)
    print(rows[-1], flush=True)
    bench_interrupt(*medium, rows)
    print(rows[-1], flush=True)
    text = [
        "# trelvic (Python) against scikit-learn",
        "",
        f"`make bench-python` ({' '.join(sys.argv)}), {time.strftime('%Y-%m-%d')}, {os.cpu_count()} cores "
        f"({platform.processor() or platform.machine()}), Python {platform.python_version()}, scikit-learn "
        f"{sklearn.__version__}, one interleaved run on a machine shared with other work, "
        f"{time.time() - started:.0f} s in all. Times are medians of the rounds; the last column is the "
        f"largest relative duality gap the one judge found (ours / scikit-learn's), target {TARGET:g}.",
        "",
        "| what | problem | trelvic s | scikit-learn s | speed-up | judged gap |",
        "|---|---|---|---|---|---|",
    ] + rows
    with open(args.out, "w") as f:
        f.write("\n".join(text) + "\n")
    print("wrote", args.out)


if __name__ == "__main__":
    main()
