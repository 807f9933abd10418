"""Paths of the Lasso engine: the call every estimator makes, and lasso_path / enet_path.

Scale. scikit-learn's objective is
    1/(2*n_samples)*||y - Xw||^2 + alpha*l1_ratio*||w||_1 + alpha*(1 - l1_ratio)/2*||w||^2,
the engine's (and the Octave functions')
    0.5*||y - Xw||^2 + lambda*(l1_ratio*||w||_1 + (1 - l1_ratio)/2*||w||^2),
so lambda = alpha*n_samples, and with sample weights v (the loss
0.5*sum v_i*r_i^2) lambda = alpha*sum(v), which is what scikit-learn's
rescaling of the weights to sum to n_samples amounts to. A gap or an
objective of the engine divided by n_samples (by sum(v)) is on
scikit-learn's scale; the relative gap is the same on both.
"""
import numpy as np

from . import _data, _native

STOPS = ("tol", "maxepochs", "nan", "firstorder", "stalled")
# A first-order stop ends a solve whose gap cannot close before the exact
# solution (lambda = 0 or unpenalised coordinates on an unbounded side).
CONVERGED = ("tol", "firstorder")


class EnginePath:
    """One call of the engine: its columns and what certified each."""

    def __init__(self, raw, total):
        self.lambda_max = raw["lambda_max"]
        self.lambdas = raw["lambda"]
        self.alphas = self.lambdas / total
        self.coefs = raw["coef"]
        self.intercepts = raw["intercept"]
        self.primal = raw["primal"]
        self.dual = raw["dual"]
        self.relative_gaps = raw["relgap"]
        self.dual_gaps = (self.primal - self.dual) / total
        self.epochs = raw["epochs"].astype(np.int64)
        self.reasons = [STOPS[s] for s in raw["stop"]]
        self.converged = np.array([r in CONVERGED for r in self.reasons], dtype=bool)
        self.seconds = raw["seconds"]
        self.workers = raw["workers"].astype(np.int64)
        self.objective = raw["objective"] / total


def total_weight(matrix, weights):
    return float(np.sum(weights)) if weights is not None else float(matrix.m)


def run_engine(matrix, y, *, lambdas=None, count=1, ratio=1.0, x0=None, lower=None, upper=None, l1_ratio=1.0,
               penalty=None, intercept=False, standardize=False, weights=None, tol=1e-6, max_iter=1000,
               workers=1, display=0):
    """The engine's path on a checked problem (see _data); lambdas on the engine's scale."""
    if x0 is None:
        x0 = np.zeros(matrix.n)
    seq = None if lambdas is None else np.ascontiguousarray(lambdas, dtype=np.float64)
    raw = _native.lasso_path(matrix.values, matrix.indices, matrix.indptr, matrix.m, matrix.n, y, seq, count,
                             ratio, np.ascontiguousarray(x0, dtype=np.float64), lower, upper, tol, max_iter,
                             l1_ratio, penalty, intercept, standardize, weights, workers, display)
    return EnginePath(raw, total_weight(matrix, weights))


def alpha_grid(lambda_max, total, eps, n_alphas):
    """scikit-learn's grid: n_alphas log-spaced from alpha_max down to eps*alpha_max."""
    alpha_max = lambda_max / total
    if alpha_max <= np.finfo(float).resolution:
        return np.full(n_alphas, np.finfo(float).resolution)
    return np.logspace(np.log10(alpha_max * eps), np.log10(alpha_max), num=n_alphas)[::-1]


def check_l1_ratio(l1_ratio):
    v = _data.positive_number(l1_ratio, "l1_ratio")
    if v > 1:
        raise ValueError(f"l1_ratio must be in [0, 1], not {l1_ratio!r}")
    return v


def check_tol(tol):
    return _data.positive_number(tol, "tol")


def enet_path(X, y, *, l1_ratio=0.5, eps=1e-3, n_alphas=100, alphas=None, coef_init=None, verbose=False,
              return_n_iter=False, positive=False, lower=None, upper=None, penalty_factor=None,
              fit_intercept=False, standardize=False, sample_weight=None, tol=1e-6, max_iter=1000,
              n_threads=None, return_info=False):
    """The elastic-net path, as scikit-learn's enet_path returns it, each fit certified.

    Returns alphas (decreasing), coefs (n_features, n_alphas), dual_gaps
    (the duality gap of each fit on scikit-learn's scale), then n_iters
    (epochs per alpha) with return_n_iter, then with return_info a dict:
    relative_gaps (what tol bounds), converged, reasons, intercepts,
    primal and dual (scikit-learn's scale), alpha_max, seconds, workers.

    As scikit-learn's path functions, X and y are taken as they are:
    fit_intercept=False by default (with True, an unpenalised intercept is
    fitted at every alpha, X staying sparse). tol is the relative duality
    gap (P - D)/P each fit stops at; the gap is that of the whole problem.
    lower, upper: bounds per coefficient (scalars or n_features values;
    positive=True is lower=0); penalty_factor: a factor >= 0 per coefficient
    (0 unpenalised); sample_weight: the loss's row weights; standardize:
    penalties on the scale of columns of unit (weighted) deviation.
    """
    X = _data.check_X(X)
    y = _data.vector(y, X.shape[0], "y")
    if not np.all(np.isfinite(y)):
        raise ValueError("y must hold finite values (no NaN or infinity)")
    weights = _data.sample_weights(sample_weight, X)
    matrix = _data.engine_matrix(X)
    lo, up = _data.bounds(lower, upper, positive, matrix.n)
    total = total_weight(matrix, weights)
    options = dict(lower=lo, upper=up, l1_ratio=check_l1_ratio(l1_ratio),
                   penalty=_data.penalty(penalty_factor, matrix.n), intercept=bool(fit_intercept),
                   standardize=bool(standardize), weights=weights, tol=check_tol(tol),
                   max_iter=_data.whole_number(max_iter, "max_iter"), workers=_data.workers(n_threads))
    x0 = None if coef_init is None else _data.vector(coef_init, matrix.n, "coef_init")
    if alphas is None:
        top = run_engine(matrix, y, count=1, **options).lambda_max
        alphas = alpha_grid(top, total, _data.positive_number(eps, "eps", allow_zero=False),
                            _data.whole_number(n_alphas, "n_alphas"))
    else:
        alphas = np.sort(np.asarray(alphas, dtype=np.float64).ravel())[::-1]
        if alphas.size == 0 or not np.all(np.isfinite(alphas)) or np.any(alphas < 0):
            raise ValueError("alphas must hold finite values >= 0")
    path = run_engine(matrix, y, lambdas=alphas * total, x0=x0, display=2 if verbose else 0, **options)
    out = [alphas, np.asarray(path.coefs), path.dual_gaps]
    if return_n_iter:
        out.append(path.epochs)
    if return_info:
        out.append(dict(relative_gaps=path.relative_gaps, converged=path.converged, reasons=path.reasons,
                        intercepts=path.intercepts, primal=path.primal / total, dual=path.dual / total,
                        alpha_max=path.lambda_max / total, seconds=path.seconds, workers=path.workers))
    return tuple(out)


def lasso_path(X, y, **kwargs):
    """The Lasso path: enet_path with l1_ratio=1 (see enet_path)."""
    if "l1_ratio" in kwargs:
        raise TypeError("lasso_path takes no l1_ratio: it is 1 (use enet_path)")
    return enet_path(X, y, l1_ratio=1.0, **kwargs)
