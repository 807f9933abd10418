function opts = lasso_options(fname, args, dims, isPath)
%LASSO_OPTIONS  The options of trelvic_lasso and trelvic_path, read and checked from their one table.
%   Each row of the table: the option's name, its default, its check (a
%   function of fname, the value and dims that refuses a bad value with its
%   own text, and returns the value as the solve takes it), its help line,
%   and whether only trelvic_path takes it. dims: m, n and nnz of A, known
%   before any pass over the data, so every option is refused first. The
%   help lines say in one place what each option is; the functions' help
%   texts list every name (a test reads them from here).
[taken, defaults] = option_table(isPath);
[values, ~, given] = parse_options(fname, defaults, args);
% The options given checked in the table's order (so the first bad one in
% it is the one refused); the others are their checked defaults.
opts = checked_defaults(taken, fname, dims, isPath);
isGiven = false(size(taken, 1), 1);
for k = 1:numel(given)
  isGiven = isGiven | strcmp(given{k}, taken(:, 1));
end
for k = find(isGiven)'
  check = taken{k, 3};
  opts.(taken{k, 1}) = check(fname, values.(taken{k, 1}), dims);
end
crossed = find(opts.Lower > opts.Upper, 1);
if ~isempty(crossed)
  error('trelvic:input', '%s: Lower must not exceed Upper (coordinate %d: %g > %g)', ...
        fname, crossed, opts.Lower(crossed), opts.Upper(crossed));
end
end

% The table's rows this function takes, and their defaults as a struct:
% made once a session, as building them costs as much as a small solve's
% own checks.
function [taken, defaults] = option_table(isPath)
persistent tables
if isempty(tables)
  table = {
    'Lower',          -Inf,    @check_lower,     'lower bounds: a scalar or N values, -Inf allowed',        false
    'Upper',          Inf,     @check_upper,     'upper bounds: a scalar or N values, Inf allowed',         false
    'X0',             [],      @check_start,     'starting point ([], a scalar or N values)',               false
    'Threads',        [],      @check_threads,   'workers at most: the machine''s cores by default, at most N', false
    'Tol',            1e-6,    @check_tol,       'relative duality gap to stop at',                         false
    'MaxEpochs',      1000,    @check_epochs,    'epoch limit (per lambda along a path)',                   false
    'Display',        'final', @check_display,   '''off'', ''final'' or ''iter''',                         false
    'At',             [],      @check_transpose, 'A'' already formed: accepted and checked, never needed', false
    'Alpha',          1,       @check_alpha,     'elastic-net mixing in [0, 1]: 1 the Lasso, 0 ridge',      false
    'PenaltyFactor',  [],      @check_factors,   'N factors >= 0 of each coordinate''s penalty, 0 none',    false
    'Intercept',      false,   @check_intercept, 'true to fit an unpenalised intercept as well',            false
    'Standardize',    false,   @check_standardize, 'true for penalties on columns of unit variance',        false
    'Weights',        [],      @check_weights,   'M row weights >= 0 of the loss, [] for all 1',            false
    'Lambda',         [],      @check_sequence,  'the sequence itself: decreasing values >= 0',             true
    'NumLambda',      100,     @check_count,     'its length otherwise',                                    true
    'LambdaMinRatio', [],      @check_ratio,     'lambda_min/lambda_max, [] for 1e-4 when M >= N, else 1e-2', true
  };
  tables = cell(2, 2);
  for path = [false, true]
    part = table(~[table{:, 5}] | path, :);
    tables(path + 1, :) = {part, cell2struct(part(:, 2), part(:, 1), 1)};
  end
end
taken = tables{isPath + 1, 1};
defaults = tables{isPath + 1, 2};
end

% The defaults as their checks make them, for A of these dims: kept from
% the last call with the same dims, since checking all of them costs about
% half a millisecond, as much as a small solve.
function checked = checked_defaults(taken, fname, dims, isPath)
persistent key kept
dimsKey = [dims.m, dims.n, dims.nnz, isPath, machine_cores_now()];
if numel(key) == numel(dimsKey) && all(key == dimsKey)
  checked = kept;
  return
end
checked = struct();
for k = 1:size(taken, 1)
  check = taken{k, 3};
  checked.(taken{k, 1}) = check(fname, taken{k, 2}, dims);
end
key = dimsKey;
kept = checked;
end

% The cores the Threads default counts (a session may change them).
function n = machine_cores_now()
n = read_threads('', [], Inf, '');
end

function v = check_lower(fname, v, dims)
v = bound_column(fname, 'Lower', v, dims.n);
if any(v == Inf)
  error('trelvic:input', '%s: Lower must not be Inf', fname);
end
end

function v = check_upper(fname, v, dims)
v = bound_column(fname, 'Upper', v, dims.n);
if any(v == -Inf)
  error('trelvic:input', '%s: Upper must not be -Inf', fname);
end
end

function x0 = check_start(fname, x0, dims)
if isempty(x0)
  x0 = 0;
end
check_finite(fname, 'X0', x0);
if ~(numel(x0) == 1 || numel(x0) == dims.n)
  error('trelvic:input', '%s: X0 must have 1 or N elements (N = %d)', fname, dims.n);
end
x0 = double(full(x0(:)));
end

function v = check_threads(fname, v, dims)
v = read_threads(fname, v, dims.n, 'columns of A');
end

function v = check_tol(fname, v, ~)
v = read_scalar(fname, 'Tol', v, 0, Inf, false);
end

function v = check_epochs(fname, v, ~)
v = read_scalar(fname, 'MaxEpochs', v, 1, 2^53, true);
end

function level = check_display(fname, v, ~)
level = read_display(fname, v);
end

function At = check_transpose(fname, At, dims)
if isempty(At)
  At = [];
  return
end
if ~issparse(At) || ~isreal(At) || ~isa(At, 'double') || any(size(At) ~= [dims.n, dims.m]) || nnz(At) ~= dims.nnz
  error('trelvic:input', '%s: At must be the transpose of A: sparse N-by-M with as many non-zeros', fname);
end
end

function v = check_alpha(fname, v, ~)
v = read_scalar(fname, 'Alpha', v, 0, 1, false);
end

% [] for all 1; the factors are taken as given (not rescaled).
function w = check_factors(fname, w, dims)
if isempty(w)
  w = [];
  return
end
check_finite(fname, 'PenaltyFactor', w);
if numel(w) ~= dims.n
  error('trelvic:input', '%s: PenaltyFactor must have N elements (N = %d)', fname, dims.n);
end
w = double(full(w(:)));
if any(w < 0)
  error('trelvic:input', '%s: PenaltyFactor must not be negative', fname);
end
end

% [] for all 1; M finite values >= 0, not all 0.
function v = check_weights(fname, v, dims)
if isempty(v)
  v = [];
  return
end
check_finite(fname, 'Weights', v);
if numel(v) ~= dims.m
  error('trelvic:input', '%s: Weights must have M elements (M = %d, the rows of A)', fname, dims.m);
end
v = double(full(v(:)));
if any(v < 0)
  error('trelvic:input', '%s: Weights must not be negative', fname);
end
if ~(sum(v) > 0)
  error('trelvic:input', '%s: Weights must not all be 0', fname);
end
end

function v = check_intercept(fname, v, ~)
v = read_switch(fname, 'Intercept', v);
end

function v = check_standardize(fname, v, ~)
v = read_switch(fname, 'Standardize', v);
end

% A logical scalar, or a number 0 or 1 of any numeric class, as MATLAB's
% own switches accept.
function v = read_switch(fname, name, v)
if ~((islogical(v) || isnumeric(v)) && isreal(v) && numel(v) == 1 && (v == 0 || v == 1))
  error('trelvic:input', '%s: %s must be true or false (a logical scalar, or 0 or 1)', fname, name);
end
v = logical(full(v));
end

function lambda = check_sequence(fname, lambda, ~)
if isempty(lambda)
  lambda = zeros(0, 1);
  return
end
if ~isnumeric(lambda) || ~isreal(lambda) || ~isvector(lambda) || any(~isfinite(lambda)) || any(lambda < 0)
  error('trelvic:input', '%s: Lambda must be a vector of finite values >= 0', fname);
end
lambda = double(full(lambda(:)));
if any(diff(lambda) > 0)
  error('trelvic:input', '%s: Lambda must be decreasing', fname);
end
end

function v = check_count(fname, v, ~)
v = read_scalar(fname, 'NumLambda', v, 1, 1e6, true);
end

function v = check_ratio(fname, v, dims)
if isempty(v)
  v = 1e-2;
  if dims.m >= dims.n
    v = 1e-4;
  end
end
v = read_scalar(fname, 'LambdaMinRatio', v, realmin, 1, false);
end
