function ax = trelvic_plot(info, X)
%TRELVIC_PLOT  Coefficient paths, or the cross-validation curve, against lambda on a log axis.
%
%   ax = trelvic_plot(info, X)   the paths: info and X of trelvic_path
%                                (or of trelvic_cv: its info and info.X)
%   ax = trelvic_plot(info)      the curve: info of trelvic_cv
%
%   draws into the current axes (a new figure when there is none, as plot
%   does) and returns them; lambda runs along a log axis, decreasing to the
%   left as the path goes (the sparse end on the right), and the number of
%   non-zeros of x at about ten of the lambdas is written along the top,
%   as glmnet's plots show it.
%
%   The paths: one line per coefficient that is ever non-zero, X(j, :)
%   against lambda. For an info of trelvic_cv, lambdaMin and lambda1se are
%   marked by vertical lines, named in a legend.
%
%   The curve: info.mse at each lambda with a bar of one standard error
%   (info.mseSE) either side, and the vertical lines at lambdaMin and
%   lambda1se, named in a legend.
%
%   Lambdas of 0, which a log axis cannot show, are left out. The
%   figure's visibility is the caller's: figure('visible', 'off') first
%   draws without a display.
%
%   Example: both, one above the other
%     A = sprandn(400, 100, 0.05);  b = A*[ones(5, 1); zeros(95, 1)] + 0.1*randn(400, 1);
%     [x, info] = trelvic_cv(A, b, 'KFold', 5, 'NumLambda', 30, 'Display', 'off');
%     figure;  subplot(2, 1, 1);  trelvic_plot(info, info.X);
%     subplot(2, 1, 2);  trelvic_plot(info);
%
%   See also trelvic_cv, trelvic_path.

check_inputs('trelvic_plot', nargin, {'info'}, 'trelvic_plot(info, X) for the paths, trelvic_plot(info) for the curve');
lambda = read_lambdas(info);
cvFields = {'mse', 'mseSE', 'X', 'lambdaMin', 'lambda1se'};
isCv = all(isfield(info, cvFields));
if nargin < 2
  if ~isCv
    refuse_partial_cv(info, cvFields);
    error('trelvic:input', 'trelvic_plot: the paths need X as well (trelvic_plot(info, X)); info alone must be trelvic_cv''s');
  end
  check_cv_fields(info, lambda);
  ax = cv_curve(info);
  return
end
check_columns('X', X, lambda);
if isCv
  check_cv_fields(info, lambda);
end
ax = coefficient_paths(info, X, isCv);
end

% info.lambda, checked: info is the scalar struct of trelvic_path or trelvic_cv.
function lambda = read_lambdas(info)
if ~isstruct(info) || numel(info) ~= 1 || ~isfield(info, 'lambda')
  error('trelvic:input', 'trelvic_plot: info must be the info of trelvic_path or trelvic_cv');
end
lambda = info.lambda;
if ~isnumeric(lambda) || ~isreal(lambda) || ~isvector(lambda) || ~all(lambda >= 0)
  error('trelvic:input', 'trelvic_plot: info.lambda must be a vector of values >= 0 (the lambdas of the path)');
end
end

% An info with some of trelvic_cv's fields but not all, named.
function refuse_partial_cv(info, cvFields)
held = isfield(info, cvFields);
if any(held)
  error('trelvic:input', 'trelvic_plot: info has %s but not %s: the curve needs the whole info of trelvic_cv', ...
        strjoin(cvFields(held), ', '), strjoin(cvFields(~held), ', '));
end
end

% The fields of trelvic_cv's info that its drawings read, each of its size.
function check_cv_fields(info, lambda)
for name = {'mse', 'mseSE'}
  v = info.(name{1});
  if ~isnumeric(v) || ~isreal(v) || numel(v) ~= numel(lambda)
    error('trelvic:input', 'trelvic_plot: info.%s must be real numeric with an element per lambda of info (%d)', ...
          name{1}, numel(lambda));
  end
end
for name = {'lambdaMin', 'lambda1se'}
  v = info.(name{1});
  if ~isnumeric(v) || ~isreal(v) || numel(v) ~= 1
    error('trelvic:input', 'trelvic_plot: info.%s must be a real number', name{1});
  end
end
check_columns('info.X', info.X, lambda);
end

% X of the paths (or info.X): a real matrix with a column per lambda.
function check_columns(name, X, lambda)
check_real_matrix('trelvic_plot', X, name);
if size(X, 2) ~= numel(lambda)
  error('trelvic:input', 'trelvic_plot: %s must have a column per lambda of info (%d)', name, numel(lambda));
end
end

function ax = coefficient_paths(info, X, isCv)
ax = newplot();
shown = info.lambda(:) > 0;
lambda = info.lambda(shown);
X = X(:, shown);
ever = find(any(X, 2));
held = ishold(ax);
if isempty(ever)
  % Every coefficient 0 all along: one line at 0 says so.
  semilogx(ax, lambda, zeros(size(lambda)), 'k-');
else
  semilogx(ax, lambda, full(X(ever, :))', '-');
end
hold(ax, 'on');
if isCv
  % The paths close in on 0 towards lambda_max, on the right.
  legend_of_choice(ax, info, 'northeast', [], {});
end
restore_hold(ax, held);
xlabel(ax, 'lambda');
ylabel(ax, 'coefficients');
counts_along_top(ax, lambda, full(sum(X ~= 0, 1))');
end

function ax = cv_curve(info)
ax = newplot();
shown = info.lambda(:) > 0;
lambda = info.lambda(shown);
mse = info.mse(shown);
se = info.mseSE(shown);
% The bars as one line broken by NaN, drawn in data coordinates so that they
% stay straight on the log axis.
gap = NaN(size(lambda));
held = ishold(ax);
bars = semilogx(ax, reshape([lambda, lambda, gap]', [], 1), reshape([mse - se, mse + se, gap]', [], 1), '-', ...
                'color', [0.6, 0.6, 0.6]);
hold(ax, 'on');
points = semilogx(ax, lambda, mse, 'r.', 'markersize', 12);
% The error rises towards lambda_max, on the right.
legend_of_choice(ax, info, 'northwest', [points, bars], {'mean squared error, held out', 'one standard error'});
restore_hold(ax, held);
xlabel(ax, 'lambda');
ylabel(ax, 'mean squared error');
counts_along_top(ax, lambda, full(sum(info.X(:, shown) ~= 0, 1))');
end

% The vertical lines at lambdaMin and lambda1se, named in a legend after the
% lines given.
function legend_of_choice(ax, info, location, lines, names)
limits = ylim(ax);
chosen = semilogx(ax, [info.lambdaMin, info.lambdaMin], limits, 'k--', ...
                  [info.lambda1se, info.lambda1se], limits, 'k:');
ylim(ax, limits);
named = chosen(:);
if ~isempty(lines)
  named = [lines(:); named];
end
legend(named, [names, {sprintf('lambdaMin %.3g', info.lambdaMin), sprintf('lambda1se %.3g', info.lambda1se)}], ...
       'location', location);
end

% The caller's hold state, as it was before the drawing held the axes.
function restore_hold(ax, held)
if ~held
  hold(ax, 'off');
end
end

% The non-zeros at about ten of the lambdas, evenly placed along the path,
% written just above the axes.
function counts_along_top(ax, lambda, df)
if isempty(lambda)
  return
end
at = unique(round(linspace(1, numel(lambda), min(10, numel(lambda)))));
top = max(ylim(ax));
for k = at
  text(lambda(k), top, sprintf('%d', df(k)), 'parent', ax, 'horizontalalignment', 'center', ...
       'verticalalignment', 'bottom');
end
end

%!test
%! [X, info] = trelvic_path (sparse ([1, 0; 0, 1; 1, 1]), [2; 1; 3], 'NumLambda', 4, 'Display', 'off');
%! f = figure ('visible', 'off');
%! unwind_protect
%!   ax = trelvic_plot (info, X);
%!   assert (numel (findobj (ax, 'type', 'line')), 2);
%!   assert (get (get (ax, 'xlabel'), 'string'), 'lambda');
%! unwind_protect_cleanup
%!   close (f);
%! end_unwind_protect
%!error <trelvic_plot: the paths need X as well>
%! trelvic_plot (struct ('lambda', [2; 1]));
