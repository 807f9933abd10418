"""A fit runs with the GIL released, and Ctrl-C (SIGINT to the process)
ends it with KeyboardInterrupt, leaving the estimator unfitted."""
import os
import signal
import threading
import time

import numpy as np
import pytest

import trelvic
from conftest import regression


@pytest.fixture(scope="module")
def long_problem():
    # A long path: thousands of alphas, each certified to 1e-13.
    return regression(4000, 800, density=0.02, seed=9)


def long_fit(X, y):
    return trelvic.LassoCV(n_alphas=3000, eps=1e-7, tol=1e-13, cv=3, n_threads=2)


def test_ctrl_c_ends_the_fit_and_leaves_it_unfitted(long_problem):
    X, y = long_problem
    estimator = long_fit(X, y)
    sent = []

    def interrupt():
        sent.append(time.perf_counter())
        os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Timer(0.5, interrupt)
    started = time.perf_counter()
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        estimator.fit(X, y)
    ended = time.perf_counter()
    timer.join()
    assert sent, "the fit ended before the interrupt was sent"
    # The engine asks for signals between phases, every 10 ms at most; the
    # bound here is loose so that a loaded machine cannot fail it (the
    # benchmark measures the delay).
    assert ended - sent[0] < 5.0
    assert ended - started < 30.0
    assert not hasattr(estimator, "coef_") and not hasattr(estimator, "alpha_")
    assert not hasattr(estimator, "n_features_in_")
    # The same estimator fits afterwards as if nothing had happened.
    small = regression(100, 10, seed=3)
    assert estimator.set_params(n_alphas=5).fit(*small).converged_


def test_the_gil_is_released_during_a_fit(long_problem):
    X, y = long_problem
    done = threading.Event()
    fit = threading.Thread(target=lambda: (trelvic.lasso_path(X, y, n_alphas=400, eps=1e-5, tol=1e-12,
                                                              n_threads=2), done.set()))
    fit.start()
    count = 0
    while not done.is_set():
        count += 1
    fit.join()
    # Held for the whole fit, the GIL would let this loop turn only at the
    # interpreter's switches (every 5 ms).
    assert count > 100000
