"""scikit-learn's own checks of an estimator, for every estimator. The
checks that do not apply, with the reason, are in the estimators' tags
(_xfail_checks), which check_estimator skips:
  check_non_transformer_estimators_n_iter (all): n_iter_ counts the epochs
    run, 0 when the start is already certified optimal (alpha >= alpha_max);
  check_sample_weights_invariance (LassoCV, ElasticNetCV): zero weights are
    not the same as removing the rows, which still fall into the folds
    (scikit-learn's own CV estimators skip it for the same reason)."""
import pytest
from sklearn.utils.estimator_checks import check_estimator

import trelvic


@pytest.mark.parametrize("estimator", [
    trelvic.Lasso(),
    trelvic.ElasticNet(),
    trelvic.Lasso(positive=True, standardize=True, n_threads=1),
    trelvic.LassoCV(n_alphas=10),
    trelvic.ElasticNetCV(n_alphas=10, l1_ratio=[0.3, 0.9]),
], ids=lambda e: repr(e))
def test_check_estimator(estimator):
    check_estimator(estimator)
