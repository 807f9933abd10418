%M_CERTIFY  Duality gap and fixed-point residual that the trelvic functions stop on.
%
%   [primal, dual, g, scale] = m_certify(nThread, A, At, b, x, lambda, lowerBound, upperBound)
%   [residual, objective, g] = m_certify(nThread, Q, c, x, lambda, lowerBound, upperBound)
%   [finite, transposed] = m_certify(nThread, A, At)
%
%   The first form measures x against
%       min 0.5*norm(A*x - b)^2 + lambda*norm(x, 1)  subject to  lowerBound <= x <= upperBound
%   for a sparse M-by-N A given with its transpose At: primal is that
%   objective at x (Inf for an x outside the bounds), dual the dual objective
%   at the point scale*(b - A*x), a lower bound on the optimum, and
%   g = A'*(b - A*x). scale, at most 1, is the largest that keeps the dual
%   finite where a bound is infinite.
%
%   The second form measures x against
%       min 0.5*x'*Q*x - c'*x + lambda*norm(x, 1)  subject to  the bounds
%   for a dense symmetric Q with a positive diagonal: residual is the largest
%   |x_j - clamp(soft(x_j - g_j/Q_jj, lambda/Q_jj), l_j, u_j)| with
%   g = Q*x - c, which is 0 exactly at the solution; objective is the
%   objective at x.
%
%   The third form checks a sparse A and the At given with it before a
%   solve: finite is 1 when every stored value of both is finite, and
%   transposed is 1 when At has the sizes and the stored count of A' and
%   passes a probe: v'*A*u summed over the columns of A against u'*At*v
%   summed over those of At, for fixed u and v (hashes of the indices).
%   Both are 1 or 0, as doubles.
%
%   nThread threads share the work; a result depends on the data and nThread
%   alone. Bounds are [] (none) or hold one value per coordinate, -Inf and
%   Inf allowed. trelvic_lasso, trelvic_path and trelvic_qp call this; the
%   derivation of the dual is in their help and in docs/methods.md.
%
%   Errors (Octave shows them after "m_certify: ")
%     MATLAB:certify: 8 inputs and at most 4 outputs (the gap), 7 inputs
%       and at most 3 outputs (the residual) or 3 inputs and at most 2
%       outputs (the check of A and At) required.
%     MATLAB:certify: input <k> (<name>) <what>.   as the modules' readers say
%
%   See also trelvic_lasso, trelvic_path, trelvic_qp.

%!test
%! % Orthogonal columns, no bounds: the optimum is the soft-thresholded
%! % A'*b, where primal and dual meet.
%! A = sparse ([1, 2], [1, 2], [2, 1]);  b = [4; 0.5];  lambda = 1;
%! x = [1.75; 0];
%! [p, d, g, s] = m_certify (1, A, A', b, x, lambda, [], []);
%! assert (p, 2, 1e-15);
%! assert (d, p, 1e-14);
%! assert (g, [1; 0.5], 1e-15);
%! assert (s, 1);
%!test
%! % A one-coordinate QP at its bound: no step moves it, residual 0.
%! [r, f, g] = m_certify (1, 2, 6, 1, 0, -1, 1);
%! assert ([r, f, g], [0, -5, -4]);
%!error <MATLAB:certify: 8 inputs>
%! m_certify (1, 2);
