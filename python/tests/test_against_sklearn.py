"""The estimators and paths against scikit-learn's on the same data: the
same optimum (coefficients at a matched objective, each solved tightly), the
same alpha grid, and LassoCV's alpha_ on the same folds."""
import numpy as np
import pytest
import scipy.sparse as sp
import sklearn.linear_model as sk
from sklearn.model_selection import KFold

import trelvic


def sk_objective(X, y, coef, intercept, alpha, l1_ratio, weights=None):
    r = y - X @ coef - intercept
    v = np.ones_like(y) if weights is None else weights * (len(y) / np.sum(weights))
    return (0.5 * np.sum(v * r**2) / len(y) + alpha * l1_ratio * np.abs(coef).sum()
            + 0.5 * alpha * (1 - l1_ratio) * coef @ coef)


CASES = [
    # estimator, sklearn's, parameters, data, sample weights
    ("Lasso", dict(alpha=0.05), "dense", False),
    ("Lasso", dict(alpha=0.02, fit_intercept=False), "sparse", False),
    ("Lasso", dict(alpha=0.03, positive=True), "sparse", True),
    ("ElasticNet", dict(alpha=0.05, l1_ratio=0.3), "dense", True),
    ("ElasticNet", dict(alpha=0.1, l1_ratio=0.8, fit_intercept=False), "sparse", False),
]


@pytest.mark.parametrize("name, params, data, weighted", CASES)
def test_same_optimum_as_sklearn(name, params, data, weighted, dense_problem, sparse_problem):
    X, y = dense_problem if data == "dense" else sparse_problem
    w = np.linspace(0.2, 3.0, len(y)) if weighted else None
    ours = getattr(trelvic, name)(tol=1e-13, n_threads=2, **params).fit(X, y, sample_weight=w)
    theirs = getattr(sk, name)(tol=1e-12, max_iter=100000, **params).fit(X, y, sample_weight=w)
    l1 = params.get("l1_ratio", 1.0)
    p_ours = sk_objective(X, y, ours.coef_, ours.intercept_, params["alpha"], l1, w)
    p_theirs = sk_objective(X, y, theirs.coef_, theirs.intercept_, params["alpha"], l1, w)
    assert ours.converged_ and ours.reason_ == "tol" and ours.relative_gap_ <= 1e-13
    # Our P is certified within dual_gap_ of the optimum, which theirs cannot beat.
    assert p_ours <= p_theirs * (1 + 1e-12)
    assert p_theirs - p_ours <= 1e-10 * p_theirs
    np.testing.assert_allclose(ours.coef_, theirs.coef_, atol=1e-6)
    assert abs(ours.intercept_ - theirs.intercept_) <= 1e-6
    np.testing.assert_allclose(ours.predict(X), theirs.predict(X), atol=1e-6)


@pytest.mark.parametrize("fit_intercept", [False, True])
def test_path_as_sklearn_lasso_path(fit_intercept, sparse_problem):
    X, y = sparse_problem
    if fit_intercept:
        Xd = X.toarray()
        Xc, yc = Xd - Xd.mean(axis=0), y - y.mean()
    else:
        Xc, yc = X, y
    alphas, coefs, gaps, n_iter, info = trelvic.lasso_path(X, y, n_alphas=12, fit_intercept=fit_intercept,
                                                            tol=1e-12, return_n_iter=True, return_info=True)
    sk_alphas, sk_coefs, _ = sk.lasso_path(Xc, yc, n_alphas=12, tol=1e-12, max_iter=100000)
    np.testing.assert_allclose(alphas, sk_alphas, rtol=1e-12)
    np.testing.assert_allclose(coefs, sk_coefs, atol=1e-6)
    assert coefs.shape == (X.shape[1], 12) and gaps.shape == (12,) and n_iter.shape == (12,)
    assert np.all(info["converged"]) and np.all(info["relative_gaps"] <= 1e-12)
    # At alpha_max every coefficient is 0; the gaps are on scikit-learn's scale.
    assert not np.any(coefs[:, 0])
    np.testing.assert_allclose(gaps, info["primal"] - info["dual"], rtol=0, atol=1e-14 * info["primal"].max())


def test_lasso_cv_chooses_sklearns_alpha_on_the_same_folds(dense_problem):
    X, y = dense_problem
    folds = KFold(5)
    ours = trelvic.LassoCV(cv=folds, n_alphas=30, tol=1e-12).fit(X, y)
    theirs = sk.LassoCV(cv=folds, n_alphas=30, tol=1e-12, max_iter=100000).fit(X, y)
    np.testing.assert_allclose(ours.alphas_, theirs.alphas_, rtol=1e-12)
    np.testing.assert_allclose(ours.mse_path_, theirs.mse_path_, rtol=1e-6)
    assert np.argmin(ours.mse_path_.mean(axis=1)) == np.argmin(theirs.mse_path_.mean(axis=1))
    assert ours.alpha_ == pytest.approx(theirs.alpha_, rel=1e-12)
    np.testing.assert_allclose(ours.coef_, theirs.coef_, atol=1e-6)
    # The 1-SE choice is a larger alpha, a sparser fit, within one standard error.
    mean = ours.mse_path_.mean(axis=1)
    i_min, i_1se = list(ours.alphas_).index(ours.alpha_), list(ours.alphas_).index(ours.alpha_1se_)
    assert i_1se <= i_min and mean[i_1se] <= mean[i_min] + ours.mse_se_[i_min]
    sparse_fit = trelvic.LassoCV(cv=folds, n_alphas=30, tol=1e-12, selection="1se").fit(X, y)
    assert np.count_nonzero(sparse_fit.coef_) <= np.count_nonzero(ours.coef_)


def test_weighted_cv_as_sklearn(sparse_problem):
    X, y = sparse_problem
    w = 1.0 + np.arange(len(y)) % 3
    folds = KFold(4)
    # scikit-learn's grid leaves the weights out: both take the same alphas.
    alphas = np.logspace(-3, 0, 15)
    ours = trelvic.ElasticNetCV(l1_ratio=[0.5, 0.9], cv=folds, alphas=alphas, tol=1e-12).fit(X, y, sample_weight=w)
    theirs = sk.ElasticNetCV(l1_ratio=[0.5, 0.9], cv=folds, alphas=alphas, tol=1e-12,
                             max_iter=100000).fit(X, y, sample_weight=w)
    assert ours.l1_ratio_ == theirs.l1_ratio_
    assert ours.alpha_ == pytest.approx(theirs.alpha_, rel=1e-10)
    np.testing.assert_allclose(ours.mse_path_, theirs.mse_path_[[0.5, 0.9].index(ours.l1_ratio_)], rtol=1e-5)
