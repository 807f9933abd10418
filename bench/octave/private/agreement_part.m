function agreement_part(opts)
%AGREEMENT_PART  trelvic_path beside R's glmnet on one problem, case by case: elastic net, penalty factors, intercept, standardisation.
%   agreement_part(opts), with the toolbox on the path. opts: problems (the
%   folder of bench/problems.py's files, which holds the problem
%   agreement), work (a folder for the files glmnet reads and writes),
%   bench (the folder of glmnet.R, run by Rscript as an external program).
%   Each case is a path of 10 lambdas from trelvic_path, solved to a
%   relative gap of 1e-13, and glmnet along the same sequence over M (its
%   loss is divided by the rows) with thresh 1e-22. glmnet's conventions
%   are met, not changed: its penalty factors are rescaled to sum to N, so
%   both are given factors that already do; it divides b by its deviation
%   internally (1/M, centred with an intercept, the root mean square
%   without), which with alpha < 1 changes its ridge term, so each case's b
%   but the last is given with that deviation 1. Both solutions are measured
%   by the same objective, 0.5*norm(A*x + c - b)^2 + lambda*sum_j
%   w_j*(alpha*s_j*abs(x_j) + (1 - alpha)/2*s_j^2*x_j^2); printed per case:
%   the largest difference of a coefficient (the intercept among them) over
%   the path, and the largest (P(glmnet's) - P(ours))/P(ours) in size, with
%   its sign (above 0: glmnet's point is the higher).
problem = fullfile(opts.problems, 'agreement');
[A, b] = problem_files('sparse', problem);
[m, n] = size(A);
zeroed = ones(n, 1);
zeroed([2, 7, 30]) = 0;
zeroed(11:20) = 2;
zeroed = zeroed * n / sum(zeroed);

% alpha, penalty factors ([] for all 1), intercept, standardize, bounds (each
% a scalar: glmnet's limits must hold 0), b scaled to glmnet's deviation 1.
% An unpenalised coordinate without a bound brings the first-order stop
% (its gap closes only at the exact solution); case 11 bounds every
% coordinate, so that its gap closes. The last case gives b as it is, with
% alpha < 1: there glmnet solves another problem.
cases = {
  1,   [],     false, false, -Inf, Inf,  true
  1,   [],     true,  false, -Inf, Inf,  true
  1,   [],     false, true,  -Inf, Inf,  true
  1,   [],     true,  true,  -Inf, Inf,  true
  0.5, [],     false, false, -Inf, Inf,  true
  0.5, [],     true,  true,  -Inf, Inf,  true
  1,   zeroed, true,  false, -Inf, Inf,  true
  0.5, zeroed, true,  true,  -Inf, Inf,  true
  0.5, zeroed, false, true,  -Inf, Inf,  true
  1,   [],     true,  true,  0,    Inf,  true
  0.5, zeroed, true,  true,  -10,  10,   true
  0.5, [],     true,  false, -Inf, Inf,  false
};
prefix = fullfile(opts.work, 'agreement_case');
fits = cell(size(cases, 1), 1);
for k = 1:size(cases, 1)
  [alpha, w, intercept, standardize, lower, upper, scaleB] = cases{k, :};
  bk = b;
  if scaleB
    bk = b / glmnet_deviation(b, intercept);
  end
  [X, info] = trelvic_path(A, bk, 'Alpha', alpha, 'PenaltyFactor', w, 'Intercept', intercept, ...
                           'Standardize', standardize, 'Lower', lower, 'Upper', upper, 'NumLambda', 10, 'LambdaMinRatio', 1e-2, ...
                           'Tol', 1e-13, 'MaxEpochs', 100000, 'Display', 'off');
  fits{k} = struct('b', bk, 'X', full(X), 'info', info);
  if isempty(w)
    w = ones(n, 1);
  end
  given = @(what, v) problem_files('write', sprintf('%s%d.%s', prefix, k, what), v);
  given('b', bk);
  given('lambda', info.lambda);
  given('w', w);
  given('flags', [alpha; intercept; standardize; lower; upper]);
end
[status, text] = system(sprintf('Rscript "%s" agreement "%s" %d "%s"', fullfile(opts.bench, 'glmnet.R'), problem, ...
                                size(cases, 1), prefix));
if status ~= 0
  error('agreement_part: Rscript failed:\n%s', text);
end

s = column_deviations(A);
fprintf('A %d-by-%d, %d stored (column deviations %.2g to %.2g), b with mean %.3g; glmnet %s\n', ...
        m, n, nnz(A), min(s), max(s), mean(b), strtrim(text));
fprintf('%4s %5s %7s %9s %11s %9s %5s %10s %9s %11s %11s\n', 'case', 'alpha', 'factors', 'intercept', ...
        'standardize', 'bounds', 'b', 'stops', 'relgap', 'max |dx|', 'rel dP');
for k = 1:size(cases, 1)
  [alpha, w, intercept, standardize, lower, upper, scaleB] = cases{k, :};
  given = 'sd 1';
  if ~scaleB
    given = 'as is';
  end
  factors = 'all 1';
  if ~isempty(w)
    factors = 'zeros';
  else
    w = ones(n, 1);
  end
  theirs = reshape(problem_files('read', sprintf('%s%d.coef', prefix, k), 'double'), n + 1, []);
  fit = fits{k};
  scale = ones(n, 1);
  if standardize
    scale = s;
  end
  ours = [fit.info.intercept'; fit.X];
  worstDx = max(abs(ours(:) - theirs(:)));
  worstDp = 0;
  for l = 1:numel(fit.info.lambda)
    P = @(c, x) objective(A, fit.b, fit.info.lambda(l), alpha, w .* scale, scale, c, x);
    mine = P(ours(1, l), ours(2:end, l));
    dp = (P(theirs(1, l), theirs(2:end, l)) - mine) / mine;
    if abs(dp) > abs(worstDp)
      worstDp = dp;
    end
  end
  fprintf('%4d %5.2g %7s %9d %11d %9s %5s %10s %9.2g %11.3g %11.3g\n', k, alpha, factors, intercept, ...
          standardize, sprintf('%g,%g', lower, upper), given, strjoin(unique(fit.info.reason)', ','), max(fit.info.relgap), ...
          worstDx, worstDp);
end
end

% glmnet's deviation of b for a gaussian fit: 1/M, centred when it fits an
% intercept, the root mean square when it does not.
function d = glmnet_deviation(b, intercept)
if intercept
  d = sqrt(mean((b - mean(b)) .^ 2));
else
  d = sqrt(mean(b .^ 2));
end
end

function s = column_deviations(A)
F = full(A);
s = sqrt(mean((F - repmat(mean(F, 1), size(F, 1), 1)) .^ 2, 1))';
end

% The objective of the options: w the factors times the deviations (those
% of the L1 term), scale the deviations again for the ridge term.
function p = objective(A, b, lambda, alpha, w, scale, c, x)
p = 0.5 * norm(A * x + c - b)^2 + lambda * sum(w .* (alpha * abs(x) + (1 - alpha) / 2 * scale .* x .^ 2));
end
