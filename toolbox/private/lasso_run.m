function [X, run] = lasso_run(fname, A, b, lambda, args, isPath, foldId)
%LASSO_RUN  What trelvic_lasso, trelvic_path and trelvic_cv share: their options, the data's checks and the engine's path.
%   Every option is refused before any pass over the data; then b, and A
%   (in m_lasso, on the workers 'Threads' asks for). lambda: [] for the
%   path's own sequence, else the values to solve at. run: the options,
%   the per-lambda results of m_lasso as fields (the intercept among them,
%   0 without 'Intercept'), lambdaMax, objective and the time of the whole
%   call.
%
%   With foldId (trelvic_cv's fold of each row; 'Display' 'off'), the path
%   on all rows and the path of each fold k on the rows outside it run side
%   by side in m_lasso_folds: X and run are then cells of the K + 1 fits, all rows
%   first, each run as above without objective (and lambdaMax NaN for the
%   folds); both are empty where m_lasso_folds leaves the fits to be run
%   in turn.
started = tic;
check_real_matrix(fname, A);
[m, n] = size(A);
dims = struct('m', m, 'n', n, 'nnz', nnz(A));
opts = lasso_options(fname, args, dims, isPath);
if ~isPath
  lambda = read_scalar(fname, 'lambda', lambda, 0, realmax, false);
elseif ~isempty(opts.Lambda)
  lambda = opts.Lambda;
end
b = read_vector(fname, 'b', b, m, sprintf('M elements (M = %d, the rows of A)', m));
numLambda = 1;
ratio = 1;
if isPath
  numLambda = opts.NumLambda;
  ratio = opts.LambdaMinRatio;
end
display = 0;
if opts.Display == 2
  display = 1 + isPath;
end
inputs = {opts.Threads, sparse(double(A)), opts.At, b, lambda, numLambda, ratio, opts.X0, ...
          finite_or_empty(opts.Lower, -Inf), finite_or_empty(opts.Upper, Inf), opts.Tol, opts.MaxEpochs, display, ...
          opts.Alpha, opts.PenaltyFactor, double(opts.Intercept), double(opts.Standardize), opts.Weights};
if nargin < 7
  [check, lambdaMax, i, j, v, intercept, objective, perLambda] = m_lasso(inputs{:});
  refuse_checked(fname, check, lambdaMax);
  X = sparse(i, j, v, n, size(perLambda, 1));
  run = run_of(opts, perLambda, intercept, lambdaMax, objective, started);
  return
end
[status, lambdaMax, i, j, v, intercept, perLambda] = m_lasso_folds(inputs{:}, foldId);
X = {};
run = {};
if status == 4
  return
end
refuse_checked(fname, status, lambdaMax);
fits = max(foldId) + 1;
L = size(perLambda, 1) / fits;
whole = sparse(i, j, v, n, L * fits);
for f = 1:fits
  columns = (f - 1) * L + 1:f * L;
  X{f} = whole(:, columns);
  run{f} = run_of(opts, perLambda(columns, :), intercept(columns), lambdaMax, [], started);
  lambdaMax = NaN;
end
end

% The refusals of what the module found in A and At before any solve.
function refuse_checked(fname, check, lambdaMax)
if check == 1
  error('trelvic:input', '%s: A must be finite (no NaN or Inf)', fname);
elseif check == 2
  error('trelvic:input', '%s: At is not the transpose of A (v''*A*u differs from u''*At*v)', fname);
elseif check == 3
  error('trelvic:input', '%s: column %d of A is too large: its squared norm overflows (scale A down)', ...
        fname, lambdaMax);
end
end

function run = run_of(opts, perLambda, intercept, lambdaMax, objective, started)
reasons = {'tol', 'maxepochs', 'nan', 'firstorder', 'stalled'};
% Converged means certified: the gap met ('tol'). The first-order stop
% bounds single coordinate steps, not the distance to the optimum.
run = struct('opts', opts, 'lambda', perLambda(:, 1), 'primal', perLambda(:, 2), 'dual', perLambda(:, 3), ...
             'relgap', perLambda(:, 4), 'epochs', perLambda(:, 5), 'reason', {reasons(perLambda(:, 6))'}, ...
             'converged', perLambda(:, 6) == 1, 'time', perLambda(:, 7), ...
             'threads', perLambda(:, 8), 'intercept', intercept, 'lambdaMax', lambdaMax, 'objective', objective, ...
             'total', toc(started));
end
