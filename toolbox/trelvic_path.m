function [X, info] = trelvic_path(A, b, varargin)
%TRELVIC_PATH  Bounded L1-regularised sparse least squares along a decreasing lambda path.
%
%   X = trelvic_path(A, b)
%   X = trelvic_path(A, b, 'Name', value, ...)   or  trelvic_path(A, b, opts)
%   [X, info] = trelvic_path(...)
%
%   solves the problem of trelvic_lasso,
%       min 0.5*norm(A*x - b)^2 + lambda*norm(x, 1)   subject to  Lower <= x <= Upper,
%   or its elastic net with penalty factors ('Alpha', 'PenaltyFactor'), with
%   an unpenalised intercept ('Intercept') and penalties on standardised
%   columns ('Standardize'),
%   for each lambda of a decreasing sequence, each solve started from the
%   solution of the one before and stopped on the same certificate, the
%   relative duality gap (see trelvic_lasso, also for the 'firstorder' stop
%   at lambda = 0). The whole path is one call of m_lasso, whose workers
%   are started once for it.
%
%   The sequence starts at lambda_max, the smallest lambda at which z, the
%   point of the box nearest 0 (z_j = min(max(0, l_j), u_j)), is optimal.
%   With g = A'*(b - A*z), z_j is optimal exactly when g_j <= lambda where
%   x_j can rise above z_j and g_j >= -lambda where it can fall below, so
%       lambda_max = max_j v_j,  v_j = max(0, g_j [u_j > z_j], -g_j [l_j < z_j])
%   (max(abs(A'*b)) when 0 lies strictly inside every box, l_j < 0 < u_j;
%   with 'Lower', 0 it is max(0, max(A'*b))). The first column of X is z,
%   with its gap met; with 'NumLambda', 1 it is the only one. With
%   'Alpha' and 'PenaltyFactor' the condition of coordinate j is
%   v_j <= lambda*w_j*(alpha + (1 - alpha)*abs(z_j)), and lambda_max is the
%   largest v_j/(w_j*(max(alpha, 1e-3) + (1 - alpha)*abs(z_j))) over the
%   coordinates with w_j > 0 (alpha taken as at least 1e-3 there, as glmnet
%   does, so that a ridge path has a top). Coordinates with w_j = 0 have no
%   part in it: they leave z at every lambda where they are pushed, and
%   the first column is then not z. With 'Intercept', g is measured with
%   the intercept fitted at z (g = A'*(b - A*z - c), c = mean(b - A*z)),
%   and with 'Standardize' the condition is that of the scaled column:
%   v_j <= lambda*w_j*s_j*(alpha + (1 - alpha)*s_j*abs(z_j)).
%
%   Each lambda_k solves on a working set (the sequential strong rule,
%   measured from z rather than 0 so that it holds for bounds that exclude
%   0): the coordinates away from z and those with
%   v_j >= 2*lambda_k - lambda_(k-1) at the solution before. After the set's
%   own gap is met, the gap is computed on the whole problem and
%   coordinates that violate their optimality condition join the set, so
%   every column is certified on the whole problem.
%
%   Options (names in any case): those of trelvic_lasso ('Lower', 'Upper',
%   'X0', 'Threads', 'Tol' (default 1e-6), 'MaxEpochs' (per lambda, default
%   1000), 'Display', 'At', 'Alpha', 'PenaltyFactor', 'Intercept',
%   'Standardize', 'Weights'), and
%     'Lambda'          the sequence itself: decreasing values >= 0
%     'NumLambda'       its length otherwise                 default 100
%     'LambdaMinRatio'  lambda_min/lambda_max, the sequence log-spaced
%                       between them     default 1e-4 when M >= N, else 1e-2
%   'X0' starts the first lambda below lambda_max (a given 'Lambda' may
%   start there); every later one starts from the solution before. Every
%   option is checked before any pass over the data. 'Alpha' and
%   'PenaltyFactor' are those of trelvic_lasso (factors taken as given:
%   glmnet rescales them to sum to N, this function does not), and so are
%   'Intercept' and 'Standardize' (default false both, where glmnet's
%   default is TRUE; with alpha < 1 glmnet matches only for a b of
%   standard deviation 1, see trelvic_lasso). glmnet's lambda is this
%   lambda over M.
%
%   Outputs
%     X     N-by-K sparse, column k the solution at lambda_k.
%     info  struct: lambda, df (non-zeros of each column), intercept (the
%           intercept at each lambda, 0 without 'Intercept'), relgap, epochs,
%           time (seconds), converged (true where the gap met Tol, reason
%           'tol'; false for 'firstorder', which the final line counts as
%           not certified), reason and
%           threads (the workers each solve ended with: fewer than asked
%           where asynchronous updates stopped descending), each per lambda;
%           lambdaMax.
%
%   Example: a non-negative path
%     A = sprandn(1000, 300, 0.03);  b = A*full(max(0, sprandn(300, 1, 0.05))) + 0.01*randn(1000, 1);
%     [X, info] = trelvic_path(A, b, 'Lower', 0, 'NumLambda', 20, 'Display', 'off');
%     semilogx(info.lambda, full(X'));  xlabel('lambda');
%
%   See also trelvic_lasso, m_lasso.

fname = 'trelvic_path';
check_inputs(fname, nargin, {'A', 'b'}, 'trelvic_path(A, b, ''Name'', value, ...)');
[X, run] = lasso_run(fname, A, b, [], varargin, true);
info = path_info(X, run);
if run.opts.Display >= 1
  fprintf('%s: %d lambdas from %.6g to %.6g, %d converged%s, %d epochs, %.3f s\n', fname, numel(info.lambda), ...
          info.lambda(1), info.lambda(end), nnz(info.converged), uncertified_note(info.reason), sum(info.epochs), ...
          run.total);
end
end

%!test
%! % One coordinate with 1 <= x <= 3, which excludes 0: the path starts at
%! % z = 1, at lambda_max = A'*(b - A*z) = 2, and x(lambda) = clamp(3 - lambda, 1, 3).
%! [X, info] = trelvic_path (sparse (1), 3, 'Lower', 1, 'Upper', 3, 'NumLambda', 3, 'Display', 'off');
%! assert (info.lambdaMax, 2);
%! assert (full (X), [1, 2.98, 2.9998], 1e-9);
%!error <trelvic_path: Lambda must be decreasing>
%! trelvic_path (speye (2), [1; 1], 'Lambda', [1, 2]);
