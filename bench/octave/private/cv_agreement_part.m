function cv_agreement_part(opts)
%CV_AGREEMENT_PART  trelvic_cv beside R's cv.glmnet on one small problem, with glmnet's folds.
%   cv_agreement_part(opts), with the toolbox on the path. opts: problems
%   (the folder of bench/problems.py's files, which holds the problem
%   cv_agreement), work (a folder for the files glmnet reads and writes),
%   bench (the folder of glmnet.R, run by Rscript as an external program).
%   glmnet scales the loss by 1/rows: its lambda is ours over M, in every
%   fold (trelvic_cv fits a fold at lambda times its share of the rows).
%   Three times: without intercept or standardisation; with an intercept (b
%   offset from 0, and every fold's predictions including its own
%   intercept); with both (each fit standardising its own rows, as
%   cv.glmnet's do). All solved far below the rounding of the errors.
problem = fullfile(opts.problems, 'cv_agreement');
[A, b] = problem_files('sparse', problem);
[m, n] = size(A);
fprintf('A %d-by-%d, %d stored, 10 folds of glmnet''s (seed 1)\n', m, n, nnz(A));
fprintf('-- without an intercept\n');
compare(opts, problem, A, b, ones(n, 1), false, false, 'plain');
fprintf('-- with an intercept, b + 2\n');
compare(opts, problem, A, b + 2, ones(n, 1), true, false, 'intercept');
fprintf('-- with an intercept and standardised columns, b + 2, columns scaled 0.5 to 2\n');
compare(opts, problem, A, b + 2, linspace(0.5, 2, n)', true, true, 'standardized');
end

% A with its columns scaled, the case's files for glmnet.R under tag.
function compare(opts, problem, A, b, scales, intercept, standardize, tag)
[~, n] = size(A);
A = A * spdiags(scales, 0, n, n);
options = {'Intercept', intercept, 'Standardize', standardize, 'Tol', 1e-13, 'Display', 'off'};
[~, path] = trelvic_path(A, b, options{:}, 'NumLambda', 50, 'LambdaMinRatio', 1e-3);

prefix = fullfile(opts.work, ['cv_agreement_' tag]);
problem_files('write', [prefix '.b'], b);
problem_files('write', [prefix '.lambda'], path.lambda);
problem_files('write', [prefix '.scales'], scales);
problem_files('write', [prefix '.switches'], double([intercept; standardize]));
[status, text] = system(sprintf('Rscript "%s" cv_folds "%s" "%s"', fullfile(opts.bench, 'glmnet.R'), problem, prefix));
if status ~= 0
  error('cv_agreement_part: Rscript failed:\n%s', text);
end
theirs = @(what) problem_files('read', [prefix '.' what], 'double');
cvm = theirs('cvm');
cvsd = theirs('cvsd');
chosen = theirs('chosen');

[~, info] = trelvic_cv(A, b, 'FoldId', theirs('foldid'), 'Lambda', path.lambda, options{:});
fprintf('%d lambdas\n', numel(path.lambda));
fprintf('every fit converged: %d; largest relative gap %.2g\n', ...
        all(info.foldConverged(:)) && all(info.path.converged), max([info.foldRelgap(:); info.path.relgap]));
fprintf('largest relative difference of mse:    %.3g\n', max(abs(info.mse - cvm) ./ cvm));
fprintf('largest relative difference of mseSE:  %.3g\n', max(abs(info.mseSE - cvsd) ./ cvsd));
fprintf('lambdaMin: index %d (glmnet %d), lambda %.6g (glmnet''s times M %.6g)\n', ...
        info.indexMin, chosen(1), info.lambdaMin, path.lambda(chosen(1)));
fprintf('lambda1se: index %d (glmnet %d), lambda %.6g (glmnet''s times M %.6g)\n', ...
        info.index1se, chosen(2), info.lambda1se, path.lambda(chosen(2)));
end
