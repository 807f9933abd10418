"""The data as the engines read it, checked, with scikit-learn's kinds of errors.

The Lasso engine reads A column by column in compressed-column form with
64-bit row indices. What that means for what a caller passes:

* scipy.sparse CSC, float64: the values are used in place (no copy). Row
  indices and column pointers of int64 are read in place as unsigned; int32
  ones are widened to a 64-bit copy (8 bytes per stored entry). A matrix not
  in canonical form (unsorted or duplicate entries) is summed into a
  canonical copy first.
* any other sparse format is converted to CSC (a copy).
* dense arrays (C or Fortran order) are converted to CSC, a copy that drops
  the zeros, as the Octave functions do with sparse(A).
* float32 values are widened to float64 (a copy); the solve is in float64.
"""
import numbers
import os

import numpy as np
import scipy.sparse as sp
from sklearn.utils import check_array
from sklearn.utils.validation import _check_sample_weight

FLOAT_TYPES = (np.float64, np.float32)


class EngineMatrix:
    """A's CSC arrays as the engine takes them, and the matrix that owns them."""

    def __init__(self, csc):
        self.csc = csc
        self.m, self.n = csc.shape
        self.values = np.ascontiguousarray(csc.data, dtype=np.float64)
        self.indices = _unsigned(csc.indices)
        self.indptr = _unsigned(csc.indptr)


def _unsigned(index):
    if index.dtype == np.int64 and index.flags.c_contiguous:
        return index.view(np.uint64)
    return np.ascontiguousarray(index, dtype=np.uint64)


def check_X(X, estimator=None, name="X"):
    """X checked as scikit-learn checks it: 2-D, numeric, finite, not empty."""
    return check_array(
        X,
        accept_sparse=["csc", "csr", "coo"],
        dtype=FLOAT_TYPES,
        accept_large_sparse=True,
        estimator=estimator,
        input_name=name,
    )


def engine_matrix(X):
    """The CSC view of a checked X (see the module's text for what is copied)."""
    if sp.issparse(X):
        csc = X.tocsc() if X.format != "csc" else X
        if not csc.has_canonical_format:
            csc = csc.copy()
            csc.sum_duplicates()
    else:
        csc = sp.csc_matrix(X)
    if csc.dtype != np.float64:
        csc = csc.astype(np.float64)
    return EngineMatrix(csc)


def rows_of(X, rows):
    """The rows of a checked X, kept in its own kind (sparse as CSC)."""
    if sp.issparse(X):
        return X.tocsr()[rows].tocsc() if X.format != "csr" else X[rows]
    return X[rows]


def vector(v, length, name):
    """v as a contiguous float64 vector of `length` values."""
    a = np.asarray(v, dtype=np.float64)
    if a.ndim == 0:
        a = np.full(length, float(a))
    a = np.ascontiguousarray(a.ravel())
    if a.shape[0] != length:
        raise ValueError(f"{name} must be a scalar or hold {length} values, not {a.shape[0]}")
    return a


def bounds(lower, upper, positive, n):
    """The box as the engine takes it: None for a side without any bound."""
    if positive:
        if lower is not None and np.any(np.asarray(lower, dtype=float) < 0):
            raise ValueError("lower must not be below 0 with positive=True")
        lower = 0.0 if lower is None else np.maximum(vector(lower, n, "lower"), 0.0)
    lo = None if lower is None else vector(lower, n, "lower")
    up = None if upper is None else vector(upper, n, "upper")
    if lo is not None:
        if np.any(np.isnan(lo)) or np.any(lo == np.inf):
            raise ValueError("lower must hold values below +inf, not NaN")
        if np.all(lo == -np.inf):
            lo = None
    if up is not None:
        if np.any(np.isnan(up)) or np.any(up == -np.inf):
            raise ValueError("upper must hold values above -inf, not NaN")
        if np.all(up == np.inf):
            up = None
    if lo is not None and up is not None and np.any(lo > up):
        j = int(np.argmax(lo > up))
        raise ValueError(f"lower must not exceed upper (coefficient {j}: {lo[j]:g} > {up[j]:g})")
    return lo, up


def penalty(penalty_factor, n):
    if penalty_factor is None:
        return None
    w = vector(penalty_factor, n, "penalty_factor")
    if not np.all(np.isfinite(w)) or np.any(w < 0):
        raise ValueError("penalty_factor must hold finite values >= 0")
    return w


def sample_weights(sample_weight, X):
    """None, or the weights as given: finite, >= 0, not all 0."""
    if sample_weight is None:
        return None
    w = _check_sample_weight(sample_weight, X, dtype=np.float64)
    w = np.ascontiguousarray(w, dtype=np.float64)
    if not np.all(np.isfinite(w)) or np.any(w < 0):
        raise ValueError("sample_weight must hold finite values >= 0")
    if not np.sum(w) > 0:
        raise ValueError("sample_weight must not all be 0")
    return w


def workers(n_threads):
    """n_threads: None for the machine's cores, else a whole number >= 1."""
    if n_threads is None:
        return max(1, os.cpu_count() or 1)
    if not isinstance(n_threads, numbers.Integral) or isinstance(n_threads, bool) or n_threads < 1:
        raise ValueError(f"n_threads must be None or a whole number >= 1, not {n_threads!r}")
    return int(n_threads)


def positive_number(v, name, allow_zero=True):
    if isinstance(v, bool) or not isinstance(v, numbers.Real) or not np.isfinite(v) or v < 0 or (v == 0 and not allow_zero):
        bound = ">= 0" if allow_zero else "> 0"
        raise ValueError(f"{name} must be a finite number {bound}, not {v!r}")
    return float(v)


def whole_number(v, name, least=1):
    if isinstance(v, bool) or not isinstance(v, numbers.Integral) or v < least:
        raise ValueError(f"{name} must be a whole number >= {least}, not {v!r}")
    return int(v)
