"""Lasso and ElasticNet in scikit-learn's conventions, on the Lasso engine.

alpha is on scikit-learn's scale: the engine's lambda is alpha*n_samples
(alpha*sum(sample_weight) with weights; see _path). tol is the relative
duality gap (P - D)/P at which a fit stops, P the objective and D the dual
objective at a dual point built from the residual: on return P - P* is at
most dual_gap_ (on scikit-learn's scale), whatever the bounds.
"""
import warnings

import numpy as np
from sklearn.base import BaseEstimator, RegressorMixin
from sklearn.exceptions import ConvergenceWarning
from sklearn.utils.extmath import safe_sparse_dot
from sklearn.utils.validation import check_is_fitted

from . import _data, _path

# scikit-learn's checks that do not apply, with the reason (check_estimator
# skips them).
NOT_APPLICABLE = {
    "check_non_transformer_estimators_n_iter": "n_iter_ counts the epochs run, 0 when the starting point is "
    "already certified optimal (alpha at or above alpha_max, where every coefficient rests at the box point "
    "nearest 0)",
}

FITTED = ("coef_", "intercept_", "n_iter_", "dual_gap_", "relative_gap_", "converged_", "reason_",
          "n_features_in_", "feature_names_in_")


class LinearFit(RegressorMixin, BaseEstimator):
    """What the estimators share: the checks of the data, predict, and a fit
    that leaves the estimator unfitted when it does not complete (an error,
    or Ctrl-C's KeyboardInterrupt)."""

    def _forget_fit(self):
        for name in FITTED + self._cv_attributes():
            if name in self.__dict__:
                delattr(self, name)

    def _cv_attributes(self):
        return ()

    def _check_data(self, X, y, sample_weight):
        X, y = self._validate_data(X, y, accept_sparse=["csc", "csr", "coo"], dtype=_data.FLOAT_TYPES,
                                   y_numeric=True, accept_large_sparse=True)
        y = np.ascontiguousarray(y, dtype=np.float64)
        return X, y, _data.sample_weights(sample_weight, X)

    def _box(self, n):
        return _data.bounds(self.lower, self.upper, self.positive, n)

    def _common(self, matrix):
        lower, upper = self._box(matrix.n)
        return dict(lower=lower, upper=upper, penalty=_data.penalty(self.penalty_factor, matrix.n),
                    intercept=bool(self.fit_intercept), standardize=bool(self.standardize),
                    tol=_path.check_tol(self.tol), max_iter=_data.whole_number(self.max_iter, "max_iter"))

    def _take_column(self, path, k):
        self.coef_ = np.array(path.coefs[:, k])
        self.intercept_ = float(path.intercepts[k]) if self.fit_intercept else 0.0
        self.n_iter_ = int(path.epochs[k])
        self.dual_gap_ = float(path.dual_gaps[k])
        self.relative_gap_ = float(path.relative_gaps[k])
        self.converged_ = bool(path.converged[k])
        self.reason_ = path.reasons[k]
        if not self.converged_:
            warnings.warn(
                f"{type(self).__name__} stopped ({self.reason_}) after {self.n_iter_} epochs at a relative "
                f"duality gap of {self.relative_gap_:.3g}, above tol = {self.tol:g}: the objective is within "
                f"{self.dual_gap_:.3g} of the optimum. Raise max_iter to go on.",
                ConvergenceWarning,
            )

    def predict(self, X):
        """X @ coef_ + intercept_."""
        check_is_fitted(self, "coef_")
        X = self._validate_data(X, accept_sparse=["csc", "csr", "coo"], dtype=_data.FLOAT_TYPES, reset=False)
        return safe_sparse_dot(X, self.coef_) + self.intercept_

    def _more_tags(self):
        return {"requires_y": True, "_xfail_checks": dict(NOT_APPLICABLE)}


class ElasticNet(LinearFit):
    """min 1/(2*n_samples)*||y - Xw - c||^2 + alpha*(l1_ratio*||w||_1 + (1 - l1_ratio)/2*||w||^2)
    subject to lower <= w <= upper, certified to a relative duality gap of tol.

    Parameters beyond scikit-learn's: lower, upper (scalars or n_features
    values, -inf/inf allowed; positive=True means lower=0), penalty_factor
    (n_features factors >= 0 of each coefficient's penalty, 0 for none),
    standardize (each coefficient penalised on the scale of its column
    divided by its deviation, as glmnet does; coef_ stays on X's scale),
    n_threads (workers of the solve: None for the machine's cores; 1 gives
    the same bits on every run), verbose (the engine's progress lines on
    sys.stdout). sample_weight in fit weighs each row's squared residual.

    Fitted: coef_, intercept_, n_iter_ (epochs), dual_gap_ (P - D on
    scikit-learn's scale), relative_gap_ ((P - D)/P, what tol bounds),
    converged_, reason_ ('tol', 'firstorder', 'maxepochs', 'nan',
    'stalled').
    """

    def __init__(self, alpha=1.0, *, l1_ratio=0.5, fit_intercept=True, standardize=False, lower=None, upper=None,
                 positive=False, penalty_factor=None, tol=1e-6, max_iter=1000, n_threads=None, warm_start=False,
                 verbose=False):
        self.alpha = alpha
        self.l1_ratio = l1_ratio
        self.fit_intercept = fit_intercept
        self.standardize = standardize
        self.lower = lower
        self.upper = upper
        self.positive = positive
        self.penalty_factor = penalty_factor
        self.tol = tol
        self.max_iter = max_iter
        self.n_threads = n_threads
        self.warm_start = warm_start
        self.verbose = verbose

    def _l1_ratio(self):
        return _path.check_l1_ratio(self.l1_ratio)

    def fit(self, X, y, sample_weight=None):
        start = getattr(self, "coef_", None) if self.warm_start else None
        self._forget_fit()
        try:
            X, y, weights = self._check_data(X, y, sample_weight)
            matrix = _data.engine_matrix(X)
            options = self._common(matrix)
            alpha = _data.positive_number(self.alpha, "alpha")
            if start is not None and np.shape(start) != (matrix.n,):
                start = None
            total = _path.total_weight(matrix, weights)
            path = _path.run_engine(matrix, y, lambdas=[alpha * total], x0=start, l1_ratio=self._l1_ratio(),
                                    weights=weights, workers=_data.workers(self.n_threads),
                                    display=1 if self.verbose else 0, **options)
            self._take_column(path, 0)
        except BaseException:
            self._forget_fit()
            raise
        return self


class Lasso(ElasticNet):
    """min 1/(2*n_samples)*||y - Xw - c||^2 + alpha*||w||_1 subject to lower <= w <= upper,
    certified to a relative duality gap of tol: ElasticNet with l1_ratio=1
    (see ElasticNet for the parameters and fitted attributes)."""

    def __init__(self, alpha=1.0, *, fit_intercept=True, standardize=False, lower=None, upper=None, positive=False,
                 penalty_factor=None, tol=1e-6, max_iter=1000, n_threads=None, warm_start=False, verbose=False):
        super().__init__(alpha, l1_ratio=1.0, fit_intercept=fit_intercept, standardize=standardize, lower=lower,
                         upper=upper, positive=positive, penalty_factor=penalty_factor, tol=tol, max_iter=max_iter,
                         n_threads=n_threads, warm_start=warm_start, verbose=verbose)

    def _l1_ratio(self):
        return 1.0
