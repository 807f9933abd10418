%M_QP  The engine of trelvic_qp: a dense bounded L1 quadratic program by coordinate descent and Newton steps.
%
%   [x, objective, residual, reason, curvature] = m_qp(nThread, Q, c, x0, lambda, lowerBound, upperBound, ...
%                                                      objConst, tol, maxEpoch, progress)
%
%   solves
%       min 0.5*x'*Q*x - c'*x + lambda*norm(x, 1) + objConst  subject to  lowerBound <= x <= upperBound
%   for a dense symmetric positive semidefinite p-by-p Q, from x0 ([], a
%   scalar or p values, projected into the bounds), until the relative
%   fixed-point residual
%       max_j w_j*|r_j(x)| / max_j w_j*|r_j(z)|,  r_j(x) = x_j - clamp(soft(x_j - g_j/Q_jj, lambda/Q_jj), l_j, u_j),
%   g = Q*x - c, w_j = sqrt(Q_jj) and z the point of the bounds nearest 0
%   (a denominator of 0 counts as 1), is at most tol, or maxEpoch epochs
%   have run. Bounds are
%   [] (none) or hold one value per coordinate, -Inf and Inf allowed; a
%   lambda not above 0 is no L1 term.
%
%   First Q is read once, on the workers: every value finite, Q exactly
%   symmetric, its diagonal above 0. Then coordinate descent keeps g: an
%   epoch sweeps the working set (the coordinates a step would move and
%   those free inside their boxes) in increasing order, and g is updated
%   with the columns of the coordinates that moved, split by rows among the
%   workers; a small working set, or a large one that has settled at a
%   steady pace, is swept on its own entries of Q, gathered. When the
%   sweeps' pace says they would cost far more, an epoch is a Newton phase:
%   rounds of a projected Newton method whose free set is chosen as a
%   primal-dual active-set method chooses it, the free block solved by a
%   Cholesky factor in tiles (the host's LAPACK and BLAS, each tile on one
%   worker) and a search along the projected Newton path. After every epoch
%   one pass over g, not over Q, gives the residual, the objective and the
%   next working set. nThread is the most workers: one starts per 2^18
%   entries of Q, and no more than the cores that no other thread wants
%   (on Linux, as /proc/loadavg counts them when the call starts, or as
%   its load of the last minute does where that leaves fewer). The
%   result is the same, bit for bit, for every nThread and every load; with
%   the host's LAPACK and BLAS it may differ in the last bits from another
%   host's.
%
%   Outputs: x (p-by-1); objective, at the start and after every epoch; the
%   residual at x; reason, 0 tol met, 1 maxEpoch epochs run, 2 the
%   objective not finite, 3 a direction along which x'*Q*x curves down (Q
%   is not positive semidefinite), with curvature = d'*Q*d/(d'*d) for that
%   direction d, 4 a ray x + t*d that no bound stops, with Q*d = 0 and
%   c'*d > lambda*norm(d, 1) to rounding: the objective falls without
%   bound. A nonzero progress prints a line after every epoch:
%       trelvic_qp: epoch <k>  objective <f>  residual <r>  <seconds> s
%   Ctrl-C stops a solve between two of its blocks; the workers are joined.
%
%   Errors (Octave shows them after "m_qp: ")
%     MATLAB:qp: 11 inputs and at most 5 outputs required.
%     MATLAB:qp: input <k> (<name>) <what>.   as the modules' readers say, and
%     MATLAB:qp: input 2 (Q) must not be empty.
%     MATLAB:qp: input 2 (Q) must be finite (no NaN or Inf).
%     MATLAB:qp: input 2 (Q) must be symmetric (for a Q symmetric up to rounding, pass (Q + Q')/2).
%     MATLAB:qp: input 2 (Q) must have a positive diagonal (Q(<j>,<j>) = <value>).
%     MATLAB:qp: input 4 (x0) must be empty, a scalar, or p values as a row or a column.
%
%   See also trelvic_qp.

%!test
%! % A diagonal Q separates: one epoch reaches x_j = clamp(soft(c_j/Q_jj, lambda/Q_jj), l_j, u_j).
%! [x, f, r, reason] = m_qp (1, diag ([2, 4, 1]), [3; -1; 0.5], [], 0.5, [-Inf; -Inf; 1], [1; Inf; 2], ...
%!                           0, 1e-12, 10, 0);
%! assert (x, [1; -0.125; 1]);
%! assert ([r, reason], [0, 0]);
%! assert (f(end), 0.5 * x' * diag ([2, 4, 1]) * x - [3; -1; 0.5]' * x + 0.5 * norm (x, 1));
%!test
%! % Q = [1 1; 1 1] is flat along d = [1; -1], and c'*d = 2 > lambda*norm(d, 1): no minimum.
%! [x, f, r, reason] = m_qp (1, [1, 1; 1, 1], [1; -1], [], 0.5, [], [], 0, 1e-8, 1000, 0);
%! assert (reason, 4);
%! assert (r > 1e-8 && all (isfinite (x)));
%!test
%! % Negative curvature along the coordinates' joint move: Q is not positive semidefinite.
%! [x, f, r, reason, k] = m_qp (1, [1, 2; 2, 1], [1; 1], [], 0, [], [], 0, 1e-8, 100, 0);
%! assert (reason, 3);
%! assert (k < 0);
%!error <MATLAB:qp: input 2 \(Q\) must be symmetric>
%! m_qp (1, [1, 2; 0, 1], [1; 1], [], 0, [], [], 0, 1e-8, 10, 0);
%!error <MATLAB:qp: input 2 \(Q\) must not be empty>
%! m_qp (1, zeros (0, 0), [], [], 0, [], [], 0, 1e-8, 10, 0);
