"""Cross-validation's folds, and a grid search over our estimators, on a
dask.distributed cluster of two worker processes on the loopback address,
through joblib: the same answers, to the bit, as in one process (one worker
thread per fold makes every fit fixed by its inputs)."""
import joblib
import numpy as np
import pytest
from sklearn.model_selection import GridSearchCV, KFold

import trelvic
from conftest import regression

distributed = pytest.importorskip("distributed")


@pytest.fixture(scope="module")
def client(tmp_path_factory):
    scratch = tmp_path_factory.mktemp("dask")
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                                  dashboard_address=None, local_directory=str(scratch), protocol="tcp",
                                  death_timeout=60) as cluster, \
            distributed.Client(cluster, timeout=60) as client:
        client.wait_for_workers(2, timeout=60)
        yield client


def test_the_cluster_listens_on_the_loopback_address_only(client):
    addresses = [client.scheduler.address] + list(client.scheduler_info()["workers"])
    assert len(addresses) == 3
    assert all(a.startswith("tcp://127.0.0.1:") for a in addresses), addresses


def test_cv_folds_on_the_cluster_give_the_answers_of_one_process(client):
    X, y = regression(300, 40, density=0.3, seed=4)
    w = 1.0 + np.arange(300) % 4
    make = lambda: trelvic.ElasticNetCV(l1_ratio=[0.5, 1.0], n_alphas=20, cv=KFold(5), n_threads=1, n_jobs=-1)
    local = make().fit(X, y, sample_weight=w)
    with distributed.get_task_stream(client) as stream, joblib.parallel_backend("dask"):
        remote = make().fit(X, y, sample_weight=w)
    ran = [t for t in stream.data if "fold_errors" in t["key"] or "batch_of" in t["key"]]
    assert len(ran) >= 1 and {t["worker"] for t in stream.data} <= set(client.scheduler_info()["workers"])
    assert len(stream.data) >= 10  # the five folds of both l1_ratios
    assert remote.alpha_ == local.alpha_ and remote.l1_ratio_ == local.l1_ratio_
    assert np.array_equal(remote.mse_path_, local.mse_path_)
    assert np.array_equal(remote.coef_, local.coef_)


def test_grid_search_on_the_cluster(client):
    X, y = regression(200, 20, seed=5)
    grid = dict(alpha=[0.003, 0.01, 0.03, 0.1], positive=[False, True])
    local = GridSearchCV(trelvic.Lasso(n_threads=1), grid, cv=4).fit(X, y)
    with joblib.parallel_backend("dask"):
        remote = GridSearchCV(trelvic.Lasso(n_threads=1), grid, cv=4, n_jobs=-1).fit(X, y)
    assert remote.best_params_ == local.best_params_
    assert np.array_equal(remote.cv_results_["mean_test_score"], local.cv_results_["mean_test_score"])
