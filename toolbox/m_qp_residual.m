%M_QP_RESIDUAL  Fixed-point residual of the bounded L1 quadratic, on threads.
%
%   [residual, objective, g] = m_qp_residual(nThread, Q, c, x, lambda, lowerBound, upperBound)
%
%   measures x against
%       min 0.5*x'*Q*x - c'*x + lambda*norm(x, 1)  subject to  lowerBound <= x <= upperBound
%   for a dense symmetric Q with a positive diagonal: residual is the largest
%   |x_j - clamp(soft(x_j - g_j/Q_jj, lambda/Q_jj), l_j, u_j)| with
%   g = Q*x - c, which is 0 exactly at the solution; objective is the
%   objective at x. trelvic_qp stops on this residual.
%
%   nThread threads share the work; a result depends on the data and nThread
%   alone. Bounds are [] (none) or hold one value per coordinate, -Inf and
%   Inf allowed.
%
%   Errors (Octave shows them after "m_qp_residual: ")
%     MATLAB:qp_residual: 7 inputs and at most 3 outputs required:
%       [residual, objective, g] = m_qp_residual(nThread, Q, c, x, lambda,
%       lowerBound, upperBound).
%     MATLAB:qp_residual: input <k> (<name>) <what>.   as the modules' readers say
%
%   See also m_lasso_gap, m_check_pair, trelvic_qp.

%!test
%! % A one-coordinate QP at its bound: no step moves it, residual 0.
%! [r, f, g] = m_qp_residual (1, 2, 6, 1, 0, -1, 1);
%! assert ([r, f, g], [0, -5, -4]);
%!error <MATLAB:qp_residual: 7 inputs and at most 3 outputs required>
%! m_qp_residual (1, 2, 6, 1, 0, -1);
