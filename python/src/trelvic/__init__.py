"""trelvic: certified, multithreaded sparse regression with scikit-learn's conventions.

Estimators: Lasso, ElasticNet, LassoCV, ElasticNetCV (bounds per
coefficient, penalty factors, sample weights, standardisation, a relative
duality gap as tol). Paths: lasso_path, enet_path. Other solvers: qp (a
dense bounded L1 quadratic program) and kaczmarz (a sparse linear system,
optionally in a box). All run the C++ engines of the trelvic toolbox for
GNU Octave and MATLAB, with the GIL released.
"""
from ._cv import ElasticNetCV, LassoCV
from ._estimators import ElasticNet, Lasso
from ._path import enet_path, lasso_path
from ._solvers import kaczmarz, qp

__all__ = ["Lasso", "ElasticNet", "LassoCV", "ElasticNetCV", "lasso_path", "enet_path", "qp", "kaczmarz"]
__version__ = "1.0.0"
