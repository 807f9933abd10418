"""LassoCV and ElasticNetCV: alpha chosen by cross-validation, the folds through joblib.

The grid is scikit-learn's (n_alphas values log-spaced from alpha_max, at
which every coefficient rests at the box point nearest 0, down to
eps*alpha_max), or the alphas given. Each fold fits the path on its other
rows at the same alphas (lambda = alpha times their rows, or their weight)
and measures the mean squared error of its own rows (weighted by their
sample weights). mse_path_ holds them, (n_alphas, n_folds); their mean over
the folds, as scikit-learn takes it, gives alpha_ (its least, the largest
alpha among ties) and alpha_1se_ (the largest alpha whose mean is within
one standard error of that least: the error's deviation over the folds
over sqrt(n_folds), as glmnet's 1-SE rule with folds of equal weight).
selection='min' fits alpha_ on all rows, '1se' alpha_1se_.

The folds run through joblib.Parallel(n_jobs): in this process's threads
by default (a solve releases the GIL), and on a dask.distributed cluster
under joblib.parallel_backend('dask'). A fold solves on n_threads workers;
with n_threads=None, on all the machine's cores when the folds run one
after another (n_jobs None or 1), otherwise on one each.
"""
import numbers

import numpy as np
from joblib import Parallel, delayed, effective_n_jobs
from sklearn.model_selection import check_cv
from sklearn.utils.extmath import safe_sparse_dot

from . import _data, _path
from ._estimators import NOT_APPLICABLE, LinearFit

CV_FITTED = ("alpha_", "alpha_1se_", "alphas_", "mse_path_", "mse_se_", "l1_ratio_", "fold_relative_gaps_",
             "fold_converged_")


def fold_errors(X, y, weights, train, test, alphas, options):
    """One fold: the path on the rows of train at alphas, measured on test.
    Returns the mean squared errors, the relative gaps and what converged."""
    matrix = _data.engine_matrix(_data.rows_of(X, train))
    w_train = None if weights is None else np.ascontiguousarray(weights[train])
    total = _path.total_weight(matrix, w_train)
    path = _path.run_engine(matrix, np.ascontiguousarray(y[train]), lambdas=alphas * total, weights=w_train,
                            **options)
    residual = safe_sparse_dot(_data.rows_of(X, test), path.coefs) + path.intercepts - y[test][:, None]
    if weights is None:
        mse = np.mean(residual**2, axis=0)
    else:
        mse = np.average(residual**2, axis=0, weights=weights[test])
    return mse, path.relative_gaps, path.converged


class LinearFitCV(LinearFit):
    def _cv_attributes(self):
        return CV_FITTED

    def _l1_ratios(self):
        return [1.0]

    def _fold_threads(self):
        if self.n_threads is not None:
            return _data.workers(self.n_threads)
        return _data.workers(None) if effective_n_jobs(self.n_jobs) == 1 else 1

    def _grid(self, matrix, y, total, options, l1_ratio):
        if self.alphas is not None:
            alphas = np.sort(np.asarray(self.alphas, dtype=np.float64).ravel())[::-1]
            if alphas.size == 0 or not np.all(np.isfinite(alphas)) or np.any(alphas < 0):
                raise ValueError("alphas must hold finite values >= 0")
            return alphas
        top = _path.run_engine(matrix, y, count=1, l1_ratio=l1_ratio, workers=_data.workers(self.n_threads),
                               **options).lambda_max
        return _path.alpha_grid(top, total, _data.positive_number(self.eps, "eps", allow_zero=False),
                                _data.whole_number(self.n_alphas, "n_alphas"))

    def fit(self, X, y, sample_weight=None):
        self._forget_fit()
        try:
            self._fit(X, y, sample_weight)
        except BaseException:
            self._forget_fit()
            raise
        return self

    def _fit(self, X, y, sample_weight):
        if self.selection not in ("min", "1se"):
            raise ValueError(f"selection must be 'min' or '1se', not {self.selection!r}")
        X, y, weights = self._check_data(X, y, sample_weight)
        matrix = _data.engine_matrix(X)
        X = matrix.csc.tocsr()  # the folds take rows
        common = self._common(matrix)
        common["weights"] = weights
        total = _path.total_weight(matrix, weights)
        folds = list(check_cv(self.cv).split(X, y))
        best = None
        for l1_ratio in self._l1_ratios():
            alphas = self._grid(matrix, y, total, common, l1_ratio)
            options = dict(common, l1_ratio=l1_ratio, workers=self._fold_threads())
            del options["weights"]
            runs = Parallel(n_jobs=self.n_jobs, prefer="threads")(
                delayed(fold_errors)(X, y, weights, train, test, alphas, options) for train, test in folds)
            mse = np.column_stack([r[0] for r in runs])
            mean = mse.mean(axis=1)
            if best is None or mean.min() < best[0]:
                best = (mean.min(), l1_ratio, alphas, mse, runs)
        _, l1_ratio, alphas, mse, runs = best
        mean = mse.mean(axis=1)
        se = mse.std(axis=1, ddof=1) / np.sqrt(mse.shape[1]) if mse.shape[1] > 1 else np.zeros_like(mean)
        i_min = int(np.argmin(mean))
        i_1se = int(np.argmax(mean <= mean[i_min] + se[i_min]))
        chosen = i_min if self.selection == "min" else i_1se
        path = _path.run_engine(matrix, y, lambdas=alphas[: chosen + 1] * total, l1_ratio=l1_ratio,
                                workers=_data.workers(self.n_threads), display=2 if self.verbose else 0, **common)
        self._take_column(path, chosen)
        self.alpha_ = float(alphas[i_min])
        self.alpha_1se_ = float(alphas[i_1se])
        self.alphas_ = alphas
        self.mse_path_ = mse
        self.mse_se_ = se
        self.fold_relative_gaps_ = np.column_stack([r[1] for r in runs])
        self.fold_converged_ = np.column_stack([r[2] for r in runs])
        if self._has_l1_ratio():
            self.l1_ratio_ = l1_ratio

    def _has_l1_ratio(self):
        return False

    def _more_tags(self):
        return {
            "requires_y": True,
            "_xfail_checks": dict(
                NOT_APPLICABLE,
                check_sample_weights_invariance="zero sample_weight is not equivalent to removing samples: "
                "the rows with weight 0 still fall into the folds",
            ),
        }


class LassoCV(LinearFitCV):
    """The Lasso (see Lasso) with alpha chosen by cross-validation (see the module).

    Parameters as scikit-learn's LassoCV where they share a name (eps,
    n_alphas, alphas, fit_intercept, tol, max_iter, cv, n_jobs, verbose),
    with tol the relative duality gap of every fit, and Lasso's lower,
    upper, positive, penalty_factor, standardize and n_threads; selection
    'min' (alpha_) or '1se' (alpha_1se_) for the fit on all rows. (In
    scikit-learn, selection names the order of the coordinates; here one
    worker sweeps them in order.)

    Fitted: those of Lasso for the chosen alpha, and alpha_, alpha_1se_,
    alphas_, mse_path_ (n_alphas, n_folds), mse_se_ (the standard error of
    the mean at each alpha), fold_relative_gaps_ and fold_converged_
    (n_alphas, n_folds: each fold's certificate).
    """

    def __init__(self, *, eps=1e-3, n_alphas=100, alphas=None, fit_intercept=True, standardize=False, lower=None,
                 upper=None, positive=False, penalty_factor=None, tol=1e-6, max_iter=1000, cv=None, n_jobs=None,
                 n_threads=None, selection="min", verbose=False):
        self.eps = eps
        self.n_alphas = n_alphas
        self.alphas = alphas
        self.fit_intercept = fit_intercept
        self.standardize = standardize
        self.lower = lower
        self.upper = upper
        self.positive = positive
        self.penalty_factor = penalty_factor
        self.tol = tol
        self.max_iter = max_iter
        self.cv = cv
        self.n_jobs = n_jobs
        self.n_threads = n_threads
        self.selection = selection
        self.verbose = verbose


class ElasticNetCV(LinearFitCV):
    """The elastic net (see ElasticNet) with alpha, and l1_ratio when a list
    of them is given, chosen by cross-validation; as LassoCV otherwise, with
    l1_ratio_ fitted too."""

    def __init__(self, *, l1_ratio=0.5, eps=1e-3, n_alphas=100, alphas=None, fit_intercept=True, standardize=False,
                 lower=None, upper=None, positive=False, penalty_factor=None, tol=1e-6, max_iter=1000, cv=None,
                 n_jobs=None, n_threads=None, selection="min", verbose=False):
        self.l1_ratio = l1_ratio
        self.eps = eps
        self.n_alphas = n_alphas
        self.alphas = alphas
        self.fit_intercept = fit_intercept
        self.standardize = standardize
        self.lower = lower
        self.upper = upper
        self.positive = positive
        self.penalty_factor = penalty_factor
        self.tol = tol
        self.max_iter = max_iter
        self.cv = cv
        self.n_jobs = n_jobs
        self.n_threads = n_threads
        self.selection = selection
        self.verbose = verbose

    def _l1_ratios(self):
        ratios = [self.l1_ratio] if isinstance(self.l1_ratio, numbers.Real) else list(self.l1_ratio)
        if not ratios:
            raise ValueError("l1_ratio must be a number in [0, 1] or a non-empty list of them")
        return [_path.check_l1_ratio(r) for r in ratios]

    def _has_l1_ratio(self):
        return True
