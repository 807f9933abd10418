%M_LASSO_GAP  Duality gap of the bounded L1 least-squares problem, on threads.
%
%   [primal, dual, g, scale] = m_lasso_gap(nThread, A, At, b, x, lambda, lowerBound, upperBound)
%
%   measures x against
%       min 0.5*norm(A*x - b)^2 + lambda*norm(x, 1)  subject to  lowerBound <= x <= upperBound
%   for a sparse M-by-N A given with its transpose At: primal is that
%   objective at x (Inf for an x outside the bounds), dual the dual objective
%   at the point scale*(b - A*x), a lower bound on the optimum, and
%   g = A'*(b - A*x). scale, at most 1, is the largest that keeps the dual
%   finite where a bound is infinite. primal - dual is the duality gap that
%   trelvic_lasso and trelvic_path stop on.
%
%   nThread threads share the work; a result depends on the data and nThread
%   alone. Bounds are [] (none) or hold one value per coordinate, -Inf and
%   Inf allowed. The derivation of the dual is in the help of trelvic_lasso
%   and in docs/methods.md.
%
%   Errors (Octave shows them after "m_lasso_gap: ")
%     MATLAB:lasso_gap: 8 inputs and at most 4 outputs required: [primal,
%       dual, g, scale] = m_lasso_gap(nThread, A, At, b, x, lambda,
%       lowerBound, upperBound).
%     MATLAB:lasso_gap: input 3 (At) must be the transpose of input 2 (A):
%       v'*A*u differs from u'*At*v.   At is checked as m_check_pair does
%     MATLAB:lasso_gap: input <k> (<name>) <what>.   as the modules' readers say
%
%   See also m_qp_residual, m_check_pair, trelvic_lasso, trelvic_path.

%!test
%! % Orthogonal columns, no bounds: the optimum is the soft-thresholded
%! % A'*b, where primal and dual meet.
%! A = sparse ([1, 2], [1, 2], [2, 1]);  b = [4; 0.5];  lambda = 1;
%! x = [1.75; 0];
%! [p, d, g, s] = m_lasso_gap (1, A, A', b, x, lambda, [], []);
%! assert (p, 2, 1e-15);
%! assert (d, p, 1e-14);
%! assert (g, [1; 0.5], 1e-15);
%! assert (s, 1);
%!error <MATLAB:lasso_gap: 8 inputs and at most 4 outputs required>
%! m_lasso_gap (1, speye (2), [1; 1], [1; 1], 1, [], []);
