"""The same bits as the Octave functions with one worker: a small fixture
solved by trelvic_path and trelvic_lasso in GNU Octave (the toolbox the
build made, named by TRELVIC_TOOLBOX) and by enet_path and ElasticNet
here, with an intercept, bounds, penalty factors and row weights."""
import os
import shutil
import subprocess

import numpy as np
import pytest

import trelvic
from conftest import regression

OCTAVE = os.environ.get("TRELVIC_OCTAVE") or shutil.which("octave-cli")
TOOLBOX = os.environ.get("TRELVIC_TOOLBOX")

pytestmark = pytest.mark.skipif(not (OCTAVE and TOOLBOX), reason="needs GNU Octave and TRELVIC_TOOLBOX")

SCRIPT = r"""
addpath('{toolbox}');
t = load('fixture.txt');  m = {m};  n = {n};
A = sparse(t(:, 1), t(:, 2), t(:, 3), m, n);
b = load('b.txt');  v = load('v.txt');  lambda = load('lambda.txt');
lower = load('lower.txt');  factors = load('factors.txt');
[X, info] = trelvic_path(A, b, 'Lambda', lambda, 'Threads', 1, 'Intercept', true, 'Weights', v, ...
                         'Lower', lower, 'PenaltyFactor', factors, 'Alpha', 0.7, 'Tol', 1e-10, 'Display', 'off');
[x, one] = trelvic_lasso(A, b, lambda(3), 'Threads', 1, 'Standardize', true, 'Display', 'off');
f = fopen('out.txt', 'w');
fprintf(f, '%.17g\n', full(X(:)), info.intercept, info.epochs, x, one.epochs);
fclose(f);
"""


def test_same_bits_as_octave_with_one_worker(tmp_path):
    X, y = regression(60, 15, density=0.3, seed=8)
    m, n = X.shape
    rows, cols = X.nonzero()
    coo = X.tocoo()
    v = 0.5 + (np.arange(m) % 4)
    lower = np.where(np.arange(n) % 3 == 0, 0.0, -np.inf)
    factors = 1.0 + (np.arange(n) % 2)
    alphas = np.array([0.2, 0.05, 0.01, 0.002])
    lambdas = alphas * v.sum()
    np.savetxt(tmp_path / "fixture.txt", np.column_stack([coo.row + 1, coo.col + 1, coo.data]), fmt="%.17g")
    for name, values in dict(b=y, v=v, lambda_=lambdas, lower=lower, factors=factors).items():
        np.savetxt(tmp_path / f"{name.rstrip('_')}.txt", values, fmt="%.17g")
    (tmp_path / "run.m").write_text(SCRIPT.format(toolbox=TOOLBOX, m=m, n=n))
    subprocess.run([OCTAVE, "--no-gui", "--norc", "--no-history", "-q", "run.m"], cwd=tmp_path, check=True,
                   timeout=120)
    out = np.loadtxt(tmp_path / "out.txt")
    K = len(alphas)
    octave_coefs = out[: n * K].reshape((n, K), order="F")
    octave_intercepts, octave_epochs = out[n * K: n * K + K], out[n * K + K: n * K + 2 * K]
    octave_x, octave_one_epochs = out[n * K + 2 * K: -1], out[-1]

    # alphas*sum(v) here is the lambda Octave read, to the bit.
    _, coefs, _, epochs, info = trelvic.enet_path(X, y, l1_ratio=0.7, alphas=alphas, fit_intercept=True,
                                                  sample_weight=v, lower=lower, penalty_factor=factors, tol=1e-10,
                                                  n_threads=1, return_n_iter=True, return_info=True)
    assert np.array_equal(coefs, octave_coefs)
    assert np.array_equal(info["intercepts"], octave_intercepts)
    assert np.array_equal(epochs, octave_epochs)
    one = trelvic.Lasso(alphas[2] * v.sum() / m, fit_intercept=False, standardize=True, n_threads=1).fit(X, y)
    assert np.array_equal(one.coef_, octave_x) and one.n_iter_ == octave_one_epochs
