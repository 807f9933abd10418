"""The toolbox's other solvers: the dense bounded L1 QP and Kaczmarz."""
from dataclasses import dataclass

import numpy as np
import scipy.sparse as sp
from sklearn.utils import check_array

from . import _data, _native

QP_REASONS = ("tol", "maxepochs", "notfinite", "indefinite", "unbounded")


@dataclass
class QpResult:
    x: np.ndarray
    objective: float       # at x, obj_const included
    residual: float        # the relative fixed-point residual at x
    converged: bool
    reason: str            # 'tol', 'maxepochs', 'notfinite', 'indefinite', 'unbounded'
    epochs: int
    objective_history: np.ndarray  # at the start and after every epoch (sweep or Newton phase)
    curvature: float       # with 'indefinite': d'Qd/d'd along the direction found


def qp(Q, c, *, lam=0.0, lower=None, upper=None, obj_const=0.0, x0=None, tol=1e-8, max_iter=1000, n_threads=None,
       verbose=False):
    """min 0.5*x'Qx - c'x + lam*||x||_1 + obj_const subject to lower <= x <= upper.

    Q: a dense symmetric positive semidefinite matrix with a positive
    diagonal, float64 and contiguous in either order (read in place; it is
    symmetric), otherwise converted. Solved by the engine of trelvic_qp:
    coordinate descent keeping the gradient, on working sets, and Newton
    steps on the free block by the system's LAPACK, stopped when the
    relative fixed-point residual max_j sqrt(Q_jj)*|x_j - step_j(x)|, over
    the same at z (the box point nearest 0), is at most tol; the same bits
    with any n_threads (n_threads is the most workers). reason 'unbounded':
    a ray from x that no bound stops, with Qd = 0 and c'd > lam*||d||_1,
    along which the objective falls without bound.
    """
    Q = np.asarray(Q)
    if not (Q.dtype == np.float64 and (Q.flags.c_contiguous or Q.flags.f_contiguous)):
        Q = check_array(Q, dtype=np.float64, input_name="Q", order="F")
    if Q.ndim != 2 or Q.shape[0] != Q.shape[1] or Q.shape[0] == 0:
        raise ValueError(f"Q must be a square matrix, not of shape {Q.shape}")
    p = Q.shape[0]
    cv = _data.vector(c, p, "c")
    if not np.all(np.isfinite(cv)):
        raise ValueError("c must hold finite values (no NaN or infinity)")
    lo, up = _data.bounds(lower, upper, False, p)
    start = np.zeros(p) if x0 is None else _data.vector(x0, p, "x0")
    raw = _native.qp(Q, cv, _data.positive_number(lam, "lam"), lo, up, float(obj_const),
                     _data.positive_number(tol, "tol"), _data.whole_number(max_iter, "max_iter", 0), start,
                     _data.workers(n_threads), bool(verbose))
    history = raw["objective"]
    reason = QP_REASONS[raw["reason"]]
    return QpResult(raw["x"], float(history[-1]) if history.size else float("nan"), raw["residual"],
                    reason == "tol", reason, int(raw["epochs"]), history, raw["curvature"])


@dataclass
class KaczmarzResult:
    x: np.ndarray            # after the last epoch
    best_x: np.ndarray       # after the epoch of least residual
    best_epoch: int
    residuals: np.ndarray    # ||Ax - b||^2 after each epoch
    epochs: int


def kaczmarz(A, b, *, x0=None, lower=None, upper=None, step=1.0, max_epochs=100, min_residual=0.0,
             n_threads=None, verbose=False):
    """Ax = b by the parallel randomised Kaczmarz iterations of dorvel_solve
    (relaxation factor `step`), optionally in the box lower <= x <= upper,
    for max_epochs epochs or until ||Ax - b||^2 is below min_residual.

    A: sparse or dense, M x N; a CSR float64 matrix with int64 indices is
    read in place (its arrays are those of A' by columns, as the solver
    takes it), any other is converted. The workers update x without locks:
    runs differ unless n_threads=1, and the order of the equations is drawn
    from a generator of the process. One solve runs at a time.
    """
    A = check_array(A, accept_sparse=["csr"], dtype=np.float64, input_name="A", accept_large_sparse=True)
    csr = A if sp.issparse(A) else sp.csr_matrix(A)
    if not csr.has_canonical_format:
        csr = csr.copy()
        csr.sum_duplicates()
    m, n = csr.shape
    bv = _data.vector(b, m, "b")
    lo, up = _data.bounds(lower, upper, False, n)
    start = np.zeros(n) if x0 is None else _data.vector(x0, n, "x0")
    raw = _native.kaczmarz(np.ascontiguousarray(csr.data), _data._unsigned(csr.indices), _data._unsigned(csr.indptr),
                           m, n, bv, start, lo, up, float(step), _data.whole_number(max_epochs, "max_epochs"),
                           float(min_residual), _data.workers(n_threads), bool(verbose))
    return KaczmarzResult(raw["x"], raw["best_x"], int(raw["best_epoch"]), raw["residuals"], int(raw["epochs"]))
