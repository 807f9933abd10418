"""What scikit-learn has no counterpart for: bounds, penalty factors and
standardisation against an optimum found by scipy; the data's layouts and
what is not copied; errors; console text; warm starts; the QP and Kaczmarz."""
import numpy as np
import pytest
import scipy.optimize as opt
import scipy.sparse as sp
from sklearn.exceptions import ConvergenceWarning, NotFittedError

import trelvic
from trelvic import _data


def scipy_optimum(X, y, lam, lower, upper, factors):
    """min 0.5*||y - Xw - c||^2 + lam*sum f_j|w_j| over the box, w = p - q, by L-BFGS-B."""
    m, n = X.shape
    Xc, yc = X - X.mean(axis=0), y - y.mean()
    B = np.hstack([Xc, -Xc])
    lin = np.concatenate([lam * factors, lam * factors])
    fun = lambda z: (0.5 * np.sum((yc - B @ z) ** 2) + lin @ z, -B.T @ (yc - B @ z) + lin)
    box = list(zip(np.maximum(lower, 0), np.maximum(upper, 0))) + list(zip(np.maximum(-upper, 0), np.maximum(-lower, 0)))
    z = opt.minimize(fun, np.zeros(2 * n), jac=True, method="L-BFGS-B", bounds=box,
                     options=dict(ftol=1e-15, gtol=1e-12, maxiter=50000)).x
    w = z[:n] - z[n:]
    return w, 0.5 * np.sum((yc - Xc @ w) ** 2) + lam * np.sum(factors * np.abs(w))


def test_bounds_and_penalty_factors_reach_scipys_optimum(dense_problem):
    X, y = dense_problem
    n = X.shape[1]
    lower = np.where(np.arange(n) % 3 == 0, 0.0, -0.4)
    upper = np.where(np.arange(n) % 4 == 1, 0.25, np.inf)
    factors = np.where(np.arange(n) % 5 == 2, 0.0, 1.0 + (np.arange(n) % 3))
    lower[np.arange(n) % 5 == 2] = -1.0
    alpha = 0.04
    fit = trelvic.Lasso(alpha, lower=lower, upper=upper, penalty_factor=factors, tol=1e-12).fit(X, y)
    best, p_best = scipy_optimum(X, y, alpha * len(y), lower, upper, factors)
    assert fit.converged_ and np.all(fit.coef_ >= lower) and np.all(fit.coef_ <= upper)
    r = y - X @ fit.coef_ - fit.intercept_
    p_ours = 0.5 * r @ r + alpha * len(y) * np.sum(factors * np.abs(fit.coef_))
    # The certificate: P - P* <= gap, so scipy's P cannot be lower by more.
    assert p_ours - p_best <= fit.dual_gap_ * len(y) * (1 + 1e-9) + 1e-9
    np.testing.assert_allclose(fit.coef_, best, atol=1e-4)


def test_positive_is_lower_zero(sparse_problem):
    X, y = sparse_problem
    a = trelvic.Lasso(0.02, positive=True, n_threads=1).fit(X, y)
    b = trelvic.Lasso(0.02, lower=0.0, n_threads=1).fit(X, y)
    assert np.all(a.coef_ >= 0) and np.array_equal(a.coef_, b.coef_)


def test_standardize_is_the_problem_in_scaled_columns(dense_problem):
    X, y = dense_problem
    X = X * np.linspace(0.1, 5.0, X.shape[1])
    s = X.std(axis=0)
    fit = trelvic.ElasticNet(0.05, l1_ratio=0.7, standardize=True, tol=1e-13).fit(X, y)
    scaled = trelvic.ElasticNet(0.05, l1_ratio=0.7, tol=1e-13).fit(X / s, y)
    np.testing.assert_allclose(fit.coef_ * s, scaled.coef_, atol=1e-7)
    assert fit.intercept_ == pytest.approx(scaled.intercept_, abs=1e-7)


def test_layouts_give_one_answer_and_float64_csc_is_not_copied(sparse_problem):
    X, y = sparse_problem
    answers = []
    for layout in (X, X.astype(np.float32), X.tocsr(), X.toarray(), np.asfortranarray(X.toarray())):
        answers.append(trelvic.Lasso(0.02, n_threads=1).fit(layout, y).coef_)
    X64 = X.copy()
    X64.indices, X64.indptr = X64.indices.astype(np.int64), X64.indptr.astype(np.int64)
    answers.append(trelvic.Lasso(0.02, n_threads=1).fit(X64, y).coef_)
    for a in answers[2:]:
        assert np.array_equal(a, answers[0])
    np.testing.assert_allclose(answers[1], answers[0], atol=1e-5)  # float32 values rounded first
    for matrix in (X, X64):
        view = _data.engine_matrix(matrix)
        assert np.shares_memory(view.values, matrix.data)
    assert np.shares_memory(_data.engine_matrix(X64).indices, X64.indices)


@pytest.mark.parametrize("make, fit_kwargs, message", [
    (lambda: trelvic.Lasso(lower=1.0, upper=0.0), {}, "lower must not exceed upper"),
    (lambda: trelvic.Lasso(lower=np.inf), {}, "lower must hold values below"),
    (lambda: trelvic.Lasso(upper=np.ones(3)), {}, "upper must be a scalar or hold 30 values"),
    (lambda: trelvic.Lasso(penalty_factor=-np.ones(30)), {}, "penalty_factor must hold finite values >= 0"),
    (lambda: trelvic.Lasso(n_threads=0), {}, "n_threads must be None or a whole number >= 1"),
    (lambda: trelvic.Lasso(alpha=-1.0), {}, "alpha must be a finite number >= 0"),
    (lambda: trelvic.Lasso(tol=np.nan), {}, "tol must be a finite number >= 0"),
    (lambda: trelvic.Lasso(max_iter=0), {}, "max_iter must be a whole number >= 1"),
    (lambda: trelvic.ElasticNet(l1_ratio=1.5), {}, r"l1_ratio must be in \[0, 1\]"),
    (lambda: trelvic.Lasso(), {"sample_weight": -np.ones(120)}, "sample_weight must hold finite values >= 0"),
    (lambda: trelvic.Lasso(), {"sample_weight": np.zeros(120)}, "sample_weight must not all be 0"),
    (lambda: trelvic.LassoCV(selection="best"), {}, "selection must be 'min' or '1se'"),
])
def test_bad_parameters_raise_value_errors_naming_them(make, fit_kwargs, message, dense_problem):
    X, y = dense_problem
    estimator = make()
    with pytest.raises(ValueError, match=message):
        estimator.fit(X, y, **fit_kwargs)
    assert not hasattr(estimator, "coef_") and not hasattr(estimator, "n_features_in_")


def test_unfitted_and_non_finite_data(dense_problem):
    X, y = dense_problem
    with pytest.raises(NotFittedError):
        trelvic.Lasso().predict(X)
    bad = X.copy()
    bad[3, 4] = np.nan
    with pytest.raises(ValueError, match="NaN"):
        trelvic.Lasso().fit(bad, y)
    huge = X.copy()
    huge[:, 7] *= 1e200
    with pytest.raises(ValueError, match="column 7 has a squared norm that overflows"):
        trelvic.Lasso().fit(huge, y)


def test_console_lines_go_to_sys_stdout_or_nowhere(dense_problem, capsys):
    X, y = dense_problem
    trelvic.Lasso(0.05, verbose=True).fit(X, y)
    out = capsys.readouterr().out
    assert "trelvic.Lasso: epoch" in out and "relgap" in out
    trelvic.lasso_path(X, y, n_alphas=3, verbose=True)
    assert "trelvic.lasso_path: lambda 3 of 3" in capsys.readouterr().out
    trelvic.Lasso(0.05).fit(X, y)
    assert capsys.readouterr().out == ""


def test_max_iter_stop_warns_with_the_gap(dense_problem):
    X, y = dense_problem
    with pytest.warns(ConvergenceWarning, match=r"relative duality gap of .* above tol = 1e-14"):
        fit = trelvic.Lasso(0.001, tol=1e-14, max_iter=1).fit(X, y)
    assert not fit.converged_ and fit.reason_ == "maxepochs" and fit.n_iter_ == 1


def test_warm_start_starts_from_the_last_fit(dense_problem):
    X, y = dense_problem
    cold = trelvic.Lasso(0.01, n_threads=1, tol=1e-10).fit(X, y)
    warm = trelvic.Lasso(0.02, n_threads=1, tol=1e-10, warm_start=True).fit(X, y)
    warm.set_params(alpha=0.01).fit(X, y)
    assert warm.n_iter_ < cold.n_iter_
    np.testing.assert_allclose(warm.coef_, cold.coef_, atol=1e-6)


def test_qp_against_scipy():
    rng = np.random.default_rng(5)
    G = rng.standard_normal((60, 20))
    Q, c = G.T @ G / 60 + 0.1 * np.eye(20), rng.standard_normal(20)
    r = trelvic.qp(Q, c, lam=0.1, lower=-1.0, upper=1.0, tol=1e-12)
    fun = lambda z: (0.5 * z[:20] @ Q @ z[:20] - c @ z[:20] + 0.1 * np.abs(z[:20]).sum())
    assert r.converged and r.reason == "tol" and np.all(np.abs(r.x) <= 1)
    split = opt.minimize(lambda z: (0.5 * (z[:20] - z[20:]) @ Q @ (z[:20] - z[20:]) - c @ (z[:20] - z[20:])
                                    + 0.1 * z.sum()), np.zeros(40), method="L-BFGS-B",
                         bounds=[(0, 1)] * 40, options=dict(ftol=1e-15, gtol=1e-12)).x
    np.testing.assert_allclose(r.x, split[:20] - split[20:], atol=1e-5)
    assert r.objective <= fun(split[:20] - split[20:]) + 1e-12
    assert np.array_equal(trelvic.qp(Q, c, lam=0.1, lower=-1.0, upper=1.0, tol=1e-12, n_threads=3).x, r.x)
    with pytest.raises(ValueError, match="Q must be symmetric"):
        trelvic.qp(Q + np.triu(np.ones((20, 20)), 1), c)


def test_kaczmarz_solves_a_consistent_system_in_its_box():
    rng = np.random.default_rng(6)
    A = sp.random(300, 100, density=0.1, format="csr", random_state=6) + sp.eye(300, 100, format="csr")
    truth = rng.uniform(0, 1, 100)
    b = A @ truth
    r = trelvic.kaczmarz(A, b, lower=0.0, upper=1.0, max_epochs=200, n_threads=1)
    assert r.epochs == len(r.residuals) and np.all(r.x >= 0) and np.all(r.x <= 1)
    assert r.residuals[-1] < 1e-6 * (b @ b)
    assert r.residuals[r.best_epoch - 1] == r.residuals.min()
