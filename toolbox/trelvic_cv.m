function [x, info] = trelvic_cv(A, b, varargin)
%TRELVIC_CV  Lambda chosen by K-fold cross-validation along the path of trelvic_path.
%
%   x = trelvic_cv(A, b)
%   x = trelvic_cv(A, b, 'Name', value, ...)   or  trelvic_cv(A, b, opts)
%   [x, info] = trelvic_cv(...)
%
%   fits trelvic_path on all M rows of A, which gives the lambda sequence,
%   then once per fold on the rows outside it, along that same sequence, and
%   measures each fold's fit on its own rows (held out):
%     foldMse(j, k)  the mean squared error of A(fold k, :)*x - b(fold k)
%                    at lambda_j, x fitted without fold k
%     mse(j)         the mean of foldMse(j, :) weighted by the folds' sizes w
%     mseSE(j)       its standard error: sqrt(sum_k w_k*(foldMse(j, k) -
%                    mse(j))^2 / sum_k w_k / (K - 1))
%   as cv.glmnet computes them. lambdaMin is the largest lambda at which mse
%   is least; lambda1se the largest lambda whose mse is at most
%   mse + mseSE at lambdaMin, the sparsest fit within one standard error of
%   the best. x is the fit on all rows at lambda1se.
%
%   With 'Intercept', every fit has its own intercept at each lambda, and a
%   fold's predictions A(fold k, :)*x + c include the one fitted without
%   it; info.intercept1se is that of x. With 'Standardize', each fit takes
%   the deviations of the columns over its own rows, as cv.glmnet does.
%   With 'Weights' v, each fold is fitted with its rows' weights, foldMse
%   is the weighted mean sum(v.*r.^2)/sum(v) over the fold's rows, and the
%   folds' sizes w are the sums of their weights, as cv.glmnet does.
%
%   A fold of w rows is fitted at lambda*(M - w)/M (with 'Weights', the
%   rows' share of the total weight in place of (M - w)/M): the same penalty per row
%   as the fit on all rows, which is what one lambda means to glmnet,
%   scikit-learn and MATLAB's lasso, whose loss is divided by the rows
%   fitted (without it every fold would be penalised harder than the fit it
%   stands for).
%
%   Folds. Without 'FoldId', the rows are ordered by a key and dealt to
%   folds 1, 2, ..., K, 1, 2, ... in that order, so the folds' sizes differ
%   by at most one. Row i's key is the i-th draw, from seed 1, of the
%   minimal standard generator x <- 16807*x mod (2^31 - 1): the same folds
%   for the same M and K on every run and host, and the random state of
%   rand and randn is left alone. Give 'FoldId' for folds of your own (say
%   those of another program, to compare with it).
%
%   Workers. The K + 1 fits share the 'Threads' workers, several at once,
%   each on a thread of its own (m_lasso_folds), never more threads in all
%   than 'Threads': one worker a fit where A holds up to about a million
%   stored entries (2^20), one more for each million beyond where workers
%   are left over; as many at once as copies of the fits' rows of at most
%   2^27 stored entries in all allow; one after another, each on every
%   worker, where A holds more than 2^26. A fit on one worker gives the
%   same bits beside others as alone: the results are those of the fits run
%   one after another with 'Threads', 1. With fits side by side, 'Display',
%   'iter' prints its lines once all have run.
%
%   Options (names in any case)
%     'KFold'    K, the number of folds, from 2 to M     default 10 (M
%                when there are fewer rows)
%     'FoldId'   M fold numbers from 1 to K, every fold holding a row (K is
%                the largest; a KFold given as well must agree)
%     'Display'  'off', 'final' (one line at the end) or 'iter' (a line per
%                fit, on all rows and on each fold)      default 'final'
%   Every other option is trelvic_path's ('Lower', 'Upper', 'Tol',
%   'Threads', 'NumLambda', 'LambdaMinRatio', 'Lambda', 'Alpha',
%   'PenaltyFactor', 'Intercept', 'Standardize', 'Weights', ...), passed to
%   every fit unchanged, except that the folds take the sequence of the fit
%   on all rows, scaled as above, and their own rows' weights. 'At' is for all rows: the folds take
%   their rows of A from it (or from A' formed once without it).
%
%   Outputs
%     x     N-by-1, the fit on all rows at lambda1se.
%     info  struct: lambda (the sequence), mse, mseSE, lambdaMin,
%           lambda1se, indexMin and index1se (their places in lambda);
%           intercept1se (the intercept of x, 0 without 'Intercept'); X,
%           the whole fit on all rows (N-by-L sparse), and path, its info as
%           trelvic_path returns it (its intercepts: path.intercept; its
%           certificate: path.relgap, path.reason, path.converged); foldId
%           (the fold of each row); and L-by-K, fold k's fit at lambda j in
%           column k, row j: foldMse (its held-out error), reason (why it
%           stopped, as trelvic_path says), converged (true where that was
%           the gap met, 'tol': a 'firstorder' stop is not certified, and
%           the final line counts it so), foldRelgap (its relative gap) and
%           foldConverged (the same as converged); allConverged (true when
%           every fit, on all rows and on each fold, converged); time
%           (seconds).
%
%   Example: a sparse non-negative signal, lambda chosen by 5 folds
%     A = sprandn(600, 300, 0.05);  truth = zeros(300, 1);  truth(1:6) = 1;
%     b = A*truth + 0.05*randn(600, 1);
%     [x, info] = trelvic_cv(A, b, 'KFold', 5, 'Lower', 0, 'NumLambda', 30, 'Display', 'off');
%     fprintf('lambda1se %.3g: %d non-zeros\n', info.lambda1se, nnz(x));
%
%   See also trelvic_path, trelvic_plot, trelvic_lasso.

fname = 'trelvic_cv';
check_inputs(fname, nargin, {'A', 'b'}, 'trelvic_cv(A, b, ''Name'', value, ...)');
defaults = struct('KFold', [], 'FoldId', [], 'Display', 'final');
[opts, pathArgs] = parse_options(fname, defaults, varargin, true);
level = read_display(fname, opts.Display);
foldId = read_folds(fname, opts.KFold, opts.FoldId, rows_to_fold(fname, A));

started = tic;
[sideX, sideRuns] = lasso_run(fname, A, b, [], [pathArgs, {'Display', 'off'}], true, foldId);
if isempty(sideRuns)
  [X, pathInfo] = path_on_all_rows(fname, A, b, pathArgs);
else
  X = sideX{1};
  pathInfo = path_info(X, sideRuns{1});
end
say(level, 2, '%s: all %d rows: %s, %.3f s\n', fname, numel(foldId), fit_summary(pathInfo), toc(started));
At = transpose_of(sparse(double(A)), pathArgs);
b = double(full(b(:)));
lambda = pathInfo.lambda;
rowWeights = option_value(pathArgs, 'Weights');
if isempty(sideRuns)
  foldArgs = without(pathArgs, {'Lambda', 'At', 'Weights'});
  fit = @(k, held) fit_in_turn(At, b, held, lambda, rowWeights, foldArgs);
else
  fit = @(k, held) fitted_beside(sideX, sideRuns, k);
end
folds = fit_folds(fname, level, At, b, foldId, lambda, rowWeights, fit);

if isempty(rowWeights)
  weights = accumarray(foldId, 1);
else
  weights = accumarray(foldId, double(full(rowWeights(:))));
end
mse = sum(folds.mse .* weights', 2) / sum(weights);
mseSE = sqrt(sum((folds.mse - mse) .^ 2 .* weights', 2) / sum(weights) / (numel(weights) - 1));
[~, indexMin] = min(mse);
index1se = find(mse <= mse(indexMin) + mseSE(indexMin), 1);
x = full(X(:, index1se));
info = struct('lambda', lambda, 'mse', mse, 'mseSE', mseSE, 'lambdaMin', lambda(indexMin), ...
              'lambda1se', lambda(index1se), 'indexMin', indexMin, 'index1se', index1se, ...
              'intercept1se', pathInfo.intercept(index1se), 'X', X, ...
              'path', pathInfo, 'foldId', foldId, 'foldMse', folds.mse, 'reason', {folds.reason}, ...
              'converged', folds.converged, 'foldRelgap', folds.relgap, 'foldConverged', folds.converged, ...
              'allConverged', all(folds.converged(:)) && all(pathInfo.converged), 'time', toc(started));
fits = numel(folds.converged) + numel(pathInfo.converged);
converged = nnz(folds.converged) + nnz(pathInfo.converged);
say(level, 1, ['%s: %d folds, %d lambdas: lambdaMin %.6g (mse %.6g), lambda1se %.6g (mse %.6g), ' ...
               '%d of %d fits converged%s, %.3f s\n'], fname, numel(weights), numel(lambda), info.lambdaMin, ...
    mse(indexMin), info.lambda1se, mse(index1se), converged, fits, ...
    uncertified_note([folds.reason(:); pathInfo.reason]), info.time);
end

% The rows of A, its class and shape checked (its values are the fit's to
% check): at least two, for two folds.
function m = rows_to_fold(fname, A)
check_real_matrix(fname, A);
m = size(A, 1);
if m < 2
  error('trelvic:input', '%s: A must have at least 2 rows to be split into folds (it has %d)', fname, m);
end
end

% The fold of each row: FoldId checked, or KFold folds dealt in key order.
function foldId = read_folds(fname, kFold, foldId, m)
if ~isempty(kFold) || isempty(foldId)
  if isempty(kFold)
    kFold = min(10, m);
  end
  kFold = read_scalar(fname, 'KFold (at most the rows of A)', kFold, 2, m, true);
end
if isempty(foldId)
  foldId = dealt_folds(m, kFold);
  return
end
if ~isnumeric(foldId) || ~isreal(foldId) || any(~isfinite(foldId(:))) || any(foldId(:) < 1) || ...
    any(foldId(:) ~= fix(foldId(:)))
  error('trelvic:input', '%s: FoldId must hold whole numbers from 1 to K, the fold of each row', fname);
end
if numel(foldId) ~= m
  error('trelvic:input', '%s: FoldId must have M elements (M = %d, the rows of A)', fname, m);
end
foldId = double(full(foldId(:)));
count = max(foldId);
if count < 2
  error('trelvic:input', '%s: FoldId must number at least 2 folds', fname);
end
empty = find(accumarray(foldId, 1) == 0, 1);
if ~isempty(empty)
  error('trelvic:input', '%s: FoldId leaves fold %d empty: every fold from 1 to %d needs a row', ...
        fname, empty, count);
end
if ~isempty(kFold) && kFold ~= count
  error('trelvic:input', '%s: KFold is %d, but FoldId numbers %d folds', fname, kFold, count);
end
end

% Rows ordered by their keys, dealt to folds 1..K in turn.
function foldId = dealt_folds(m, kFold)
[~, order] = sort(minimal_standard_draws(m));
foldId = zeros(m, 1);
foldId(order) = mod((0:m - 1)', kFold) + 1;
end

% The first m draws of x <- 16807*x mod (2^31 - 1) from seed 1, that is
% 16807^i mod (2^31 - 1): draw i + n is draw i times draw n, so the sequence
% doubles its length at each step instead of growing by one.
function draws = minimal_standard_draws(m)
modulus = 2147483647;
draws = 16807;
while numel(draws) < m
  draws = [draws; times_mod(draws, draws(end), modulus)];
end
draws = draws(1:m);
end

% x*y mod p for whole x, y below 2^31, exact in doubles: y split into 16-bit
% halves keeps every intermediate below 2^48.
function z = times_mod(x, y, p)
high = floor(y / 65536);
low = y - 65536 * high;
z = mod(mod(x * high, p) * 65536 + x * low, p);
end

% The fit on all rows checks every option of trelvic_path and the data; a
% refusal there is said in this function's name, which the user called.
function [X, info] = path_on_all_rows(fname, A, b, pathArgs)
try
  [X, info] = trelvic_path(A, b, pathArgs{:}, 'Display', 'off');
catch err
  prefix = 'trelvic_path: ';
  if strncmp(err.identifier, 'trelvic:', 8) && strncmp(err.message, prefix, numel(prefix))
    error(err.identifier, '%s: %s', fname, err.message(numel(prefix) + 1:end));
  end
  rethrow(err);
end
end

% A' as given in 'At' (the fit on all rows has checked it), else formed
% once: the folds take their rows of A as its columns, which Octave
% gathers in a fraction of the time it takes to gather rows of A.
function At = transpose_of(A, pathArgs)
At = option_value(pathArgs, 'At');
if isempty(At)
  At = A';
end
end

% The value of the option named last in the pairs ([] when none).
function v = option_value(pairs, name)
given = find(strcmpi(pairs(1:2:end), name), 1, 'last');
v = [];
if ~isempty(given)
  v = pairs{2 * given};
end
end

% Each fold k fitted on the other rows by fit(k, held), at the sequence
% scaled to their share of the rows (of their weight, with weights), and
% measured on its own rows. fit also returns the seconds its fit took
% before the call (fits side by side ran before any was measured).
function folds = fit_folds(fname, level, At, b, foldId, lambda, rowWeights, fit)
count = max(foldId);
folds = struct('mse', [], 'relgap', [], 'converged', [], 'reason', {cell(numel(lambda), count)});
for k = 1:count
  started = tic;
  held = foldId == k;
  [X, info, before] = fit(k, held);
  heldWeights = [];
  if ~isempty(rowWeights)
    v = double(full(rowWeights(:)));
    heldWeights = v(held);
  end
  folds.mse(:, k) = held_out_mse(At(:, held)', b(held), X, info, heldWeights);
  folds.relgap(:, k) = info.relgap;
  folds.converged(:, k) = info.converged;
  folds.reason(:, k) = info.reason;
  [least, where] = min(folds.mse(:, k));
  say(level, 2, '%s: fold %d of %d, %d rows held out: %s, least mse %.6g at lambda %.6g, %.3f s\n', ...
      fname, k, count, nnz(held), fit_summary(info), least, lambda(where), before + toc(started));
end
folds.converged = logical(folds.converged);
end

% The fit without the held rows, by trelvic_path.
function [X, info, before] = fit_in_turn(At, b, held, lambda, rowWeights, pathArgs)
if isempty(rowWeights)
  share = nnz(~held) / numel(held);
  fitArgs = pathArgs;
else
  v = double(full(rowWeights(:)));
  share = sum(v(~held)) / sum(v);
  fitArgs = [pathArgs, {'Weights', v(~held)}];
end
[X, info] = trelvic_path(At(:, ~held)', b(~held), fitArgs{:}, 'Lambda', lambda * share, 'Display', 'off');
before = 0;
end

% Fold k's fit as m_lasso_folds made it, beside the others.
function [X, info, before] = fitted_beside(sideX, sideRuns, k)
X = sideX{k + 1};
info = path_info(X, sideRuns{k + 1});
before = sum(info.time);
end

% The mean squared error of the held-out rows at each lambda, the
% predictions with the path's intercept at that lambda (0 without one),
% weighted by the rows' weights v when given.
% The predictions of a block of lambdas come from one sparse product, whose
% full result holds at most about 2^22 values.
function mse = held_out_mse(A, b, X, info, v)
count = size(X, 2);
offset = reshape(info.intercept, 1, count);
mse = zeros(count, 1);
block = max(1, floor(2 ^ 22 / max(1, numel(b))));
for first = 1:block:count
  columns = first:min(first + block - 1, count);
  residual = bsxfun(@minus, bsxfun(@minus, b, full(A * X(:, columns))), offset(columns));
  if isempty(v)
    mse(columns) = mean(residual .^ 2, 1)';
  else
    mse(columns) = (sum(bsxfun(@times, v, residual .^ 2), 1) / sum(v))';
  end
end
end

function text = fit_summary(info)
text = sprintf('%d of %d converged%s, %d epochs', nnz(info.converged), numel(info.converged), ...
               uncertified_note(info.reason), sum(info.epochs));
end

% The name-value pairs without the options named (names in any case).
function pairs = without(pairs, names)
dropped = ismember(lower(pairs(1:2:end)), lower(names));
pairs = pairs(reshape(repmat(~dropped, 2, 1), 1, []));
end

%!test
%! % One coordinate held in [0, 1], two folds of two rows, each fitted at
%! % lambda/2. Without fold 1 (b = 1, 1), x = clamp((2 - lambda/2)/2, 0, 1),
%! % which fold 1 (b = 0, 0) measures as x^2; without fold 2, x = 0,
%! % measured as 1. On all rows x = soft(2, lambda)/4.
%! [x, info] = trelvic_cv (sparse (ones (4, 1)), [0; 0; 1; 1], 'FoldId', [1; 1; 2; 2], 'Lambda', [2; 1], ...
%!                         'Lower', 0, 'Upper', 1, 'Display', 'off');
%! assert (info.foldMse, [0.25, 1; 0.5625, 1], 1e-12);
%! assert (info.mse, [0.625; 0.78125], 1e-12);
%! assert (info.mseSE, [0.375; 0.21875], 1e-12);
%! assert ([info.indexMin, info.index1se, info.lambdaMin, info.lambda1se], [1, 1, 2, 2]);
%! assert (x, 0);
%!error <trelvic_cv: FoldId leaves fold 2 empty: every fold from 1 to 3 needs a row>
%! trelvic_cv (speye (4), ones (4, 1), 'FoldId', [1; 3; 1; 3]);
