import numpy as np
import pytest
import scipy.sparse as sp


def regression(m, n, density=None, seed=0, sparse_indices=np.int32):
    """y = X w + noise with a sparse w; X dense, or sparse CSC at `density`."""
    rng = np.random.default_rng(seed)
    if density is None:
        X = rng.standard_normal((m, n))
    else:
        X = sp.random(m, n, density=density, format="csc", random_state=seed, data_rvs=rng.standard_normal)
        X.indices = X.indices.astype(sparse_indices)
        X.indptr = X.indptr.astype(sparse_indices)
    w = np.zeros(n)
    w[: max(1, n // 6)] = rng.uniform(0.5, 2.0, max(1, n // 6)) * rng.choice([-1, 1], max(1, n // 6))
    y = X @ w + 0.3 + 0.1 * rng.standard_normal(m)
    return X, np.asarray(y).ravel()


@pytest.fixture
def dense_problem():
    return regression(120, 30, seed=1)


@pytest.fixture
def sparse_problem():
    return regression(150, 40, density=0.2, seed=2)
