function [X, info] = trelvic_path(A, b, varargin)
%TRELVIC_PATH  Bounded L1-regularised sparse least squares along a decreasing lambda path.
%
%   X = trelvic_path(A, b)
%   X = trelvic_path(A, b, 'Name', value, ...)   or  trelvic_path(A, b, opts)
%   [X, info] = trelvic_path(...)
%
%   solves the problem of trelvic_lasso,
%       min 0.5*norm(A*x - b)^2 + lambda*norm(x, 1)   subject to  Lower <= x <= Upper,
%   for each lambda of a decreasing sequence, each solve started from the
%   solution of the one before and stopped on the same certificate, the
%   relative duality gap (see trelvic_lasso).
%
%   The sequence starts at lambda_max, the smallest lambda at which z, the
%   point of the box nearest 0 (z_j = min(max(0, l_j), u_j)), is optimal.
%   With g = A'*(b - A*z), z_j is optimal exactly when g_j <= lambda where
%   x_j can rise above z_j and g_j >= -lambda where it can fall below, so
%       lambda_max = max_j v_j,  v_j = max(0, g_j [u_j > z_j], -g_j [l_j < z_j])
%   (max(abs(A'*b)) when 0 lies strictly inside every box, l_j < 0 < u_j;
%   with 'Lower', 0 it is max(0, max(A'*b))). The first column
%   of X is z, with its gap met.
%
%   Each lambda_k solves on a working set (the sequential strong rule,
%   measured from z rather than 0 so that it holds for bounds that exclude
%   0): the coordinates away from z and those with
%   v_j >= 2*lambda_k - lambda_(k-1) at the solution before. After every run
%   of epochs the gap is computed on the whole problem and coordinates that
%   violate their optimality condition join the set, so every column is
%   certified on the whole problem. A solve is checked on the working set
%   until that gap is met, then once on the whole problem.
%
%   Options (names in any case): those of trelvic_lasso ('Lower', 'Upper',
%   'X0' (the start of the first lambda after lambda_max), 'Threads', 'Tol'
%   (default 1e-6), 'MaxEpochs' (per lambda, default 1000), 'Display', 'At'),
%   and
%     'Lambda'          the sequence itself: decreasing values >= 0
%     'NumLambda'       its length otherwise                 default 100
%     'LambdaMinRatio'  lambda_min/lambda_max, the sequence log-spaced
%                       between them     default 1e-4 when M >= N, else 1e-2
%
%   Outputs
%     X     N-by-K sparse, column k the solution at lambda_k.
%     info  struct: lambda, df (non-zeros of each column), relgap, epochs,
%           time (seconds), converged (true where Tol was met) and reason,
%           each per lambda; lambdaMax, threads.
%
%   Example: a non-negative path
%     A = sprandn(1000, 300, 0.03);  b = A*full(max(0, sprandn(300, 1, 0.05))) + 0.01*randn(1000, 1);
%     [X, info] = trelvic_path(A, b, 'Lower', 0, 'NumLambda', 20, 'Display', 'off');
%     semilogx(info.lambda, full(X'));  xlabel('lambda');
%
%   See also trelvic_lasso, m_sp_trelvic, m_lasso_gap.

fname = 'trelvic_path';
defaults = struct('Lower', -Inf, 'Upper', Inf, 'X0', [], 'Threads', [], 'Tol', 1e-6, ...
                  'MaxEpochs', 1000, 'Display', 'final', 'At', [], 'Lambda', [], ...
                  'NumLambda', 100, 'LambdaMinRatio', []);
opts = parse_options(fname, defaults, varargin);
[prob, run, x] = read_lasso_run(fname, A, b, opts);
[m, n] = size(prob.A);

[~, ~, g] = m_lasso_gap(1, prob.A, prob.At, prob.b, prob.z, 0, finite_or_empty(prob.lower, -Inf), ...
                      finite_or_empty(prob.upper, Inf));
lambdaMax = max([0; kkt_push(g, prob.z, prob.lower, prob.upper)]);
lambda = read_sequence(fname, opts, lambdaMax, m >= n);
check_lambda(fname, run, lambda);

started = tic;
K = numel(lambda);
columns = cell(1, K);
perLambda = struct('relgap', zeros(K, 1), 'epochs', zeros(K, 1), 'time', zeros(K, 1), ...
                   'converged', false(K, 1), 'reason', {cell(K, 1)});
previous = lambdaMax;
% The first solve starts at z, checked there; each later one from the
% solution before, whose gradient the last check left.
x = prob.z;
g = [];
for k = 1:K
  keep = 2 * lambda(k) - previous;
  if k == 2 || (k == 1 && lambda(1) < lambdaMax)
    x = read_start(fname, opts.X0, prob.lower, prob.upper);
    g = [];
  end
  [x, s] = lasso_solve(prob, run, lambda(k), x, keep, g);
  g = s.g;
  columns{k} = sparse(x);
  perLambda.relgap(k) = s.relgap;
  perLambda.epochs(k) = s.epochs;
  perLambda.time(k) = s.time;
  perLambda.converged(k) = s.converged;
  perLambda.reason{k} = s.reason;
  say(run.level, 2, '%s: lambda %d of %d = %.6g: %s after %d epochs, relative gap %.3g, %d non-zeros\n', ...
      fname, k, K, lambda(k), s.reason, s.epochs, s.relgap, nnz(x));
  previous = lambda(k);
end
X = [columns{:}];
info = struct('lambda', lambda, 'df', full(sum(X ~= 0, 1))', 'relgap', perLambda.relgap, ...
              'epochs', perLambda.epochs, 'time', perLambda.time, 'converged', perLambda.converged, ...
              'reason', {perLambda.reason}, 'lambdaMax', lambdaMax, 'threads', run.nThread);
say(run.level, 1, '%s: %d lambdas from %.6g to %.6g, %d converged, %d epochs, %.3f s\n', ...
    fname, K, lambda(1), lambda(end), nnz(info.converged), sum(info.epochs), toc(started));
end

function lambda = read_sequence(fname, opts, lambdaMax, tall)
if ~isempty(opts.Lambda)
  lambda = opts.Lambda;
  if ~isnumeric(lambda) || ~isreal(lambda) || ~isvector(lambda) || any(~isfinite(lambda)) || any(lambda < 0)
    error('trelvic:input', '%s: Lambda must be a vector of finite values >= 0', fname);
  end
  lambda = double(full(lambda(:)));
  if any(diff(lambda) > 0)
    error('trelvic:input', '%s: Lambda must be decreasing', fname);
  end
  return
end
count = read_scalar(fname, 'NumLambda', opts.NumLambda, 1, 1e6, true);
ratio = opts.LambdaMinRatio;
if isempty(ratio)
  ratio = 1e-2;
  if tall
    ratio = 1e-4;
  end
end
ratio = read_scalar(fname, 'LambdaMinRatio', ratio, realmin, 1, false);
lambda = lambdaMax * 10 .^ linspace(0, log10(ratio), count)';
end

%!test
%! % One coordinate with 1 <= x <= 3, which excludes 0: the path starts at
%! % z = 1, at lambda_max = A'*(b - A*z) = 2, and x(lambda) = clamp(3 - lambda, 1, 3).
%! [X, info] = trelvic_path (sparse (1), 3, 'Lower', 1, 'Upper', 3, 'NumLambda', 3, 'Display', 'off');
%! assert (info.lambdaMax, 2);
%! assert (full (X), [1, 2.98, 2.9998], 1e-9);
%!error <trelvic_path: Lambda must be decreasing>
%! trelvic_path (speye (2), [1; 1], 'Lambda', [1, 2]);
