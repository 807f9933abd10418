function cv_against_glmnet()
% CV_AGAINST_GLMNET  trelvic_cv beside R's cv.glmnet on one small problem, with glmnet's folds.
%
% Run from the repository's root, with the built toolbox on the path:
%   octave --no-gui -q --eval "addpath('build/toolbox', 'bench'); cv_against_glmnet"
% It needs Rscript and the glmnet package (Debian's r-cran-glmnet), run as
% an external program on files in a scratch folder. glmnet scales the loss
% by 1/rows: its lambda is ours over M, in every fold (trelvic_cv fits a
% fold at lambda times its share of the rows). Three times: without
% intercept or standardisation; with an intercept (b offset from 0, and
% every fold's predictions including its own intercept); with both (each
% fit standardising its own rows, as cv.glmnet's do). All solved far below
% the rounding of the errors.
rand('state', 4);
randn('state', 4);
m = 300;
n = 80;
A = sprandn(m, n, 0.1);
truth = zeros(n, 1);
truth(1:8) = [2; -1.5; 1; -1; 0.8; -0.6; 0.5; 0.4];
b = A * truth + 0.5 * randn(m, 1);
fprintf('A %d-by-%d, %d stored, 10 folds of glmnet''s (seed 1)\n', m, n, nnz(A));
fprintf('-- without an intercept\n');
compare(A, b, false, false);
fprintf('-- with an intercept, b + 2\n');
compare(A, b + 2, true, false);
fprintf('-- with an intercept and standardised columns, b + 2, columns scaled 0.5 to 2\n');
compare(A * spdiags(linspace(0.5, 2, n)', 0, n, n), b + 2, true, true);
end

function compare(A, b, intercept, standardize)
[m, n] = size(A);
options = {'Intercept', intercept, 'Standardize', standardize, 'Tol', 1e-13, 'Display', 'off'};
[~, path] = trelvic_path(A, b, options{:}, 'NumLambda', 50, 'LambdaMinRatio', 1e-3);

folder = tempname();
mkdir(folder);
cleanup = onCleanup(@() remove_folder(folder));
[i, j, v] = find(A);
write_numbers(fullfile(folder, 'A.txt'), [i, j, v]');
write_numbers(fullfile(folder, 'dims.txt'), [m; n]);
write_numbers(fullfile(folder, 'b.txt'), b);
write_numbers(fullfile(folder, 'lambda.txt'), path.lambda);
write_numbers(fullfile(folder, 'switches.txt'), double([intercept; standardize]));
script = fullfile(fileparts(mfilename('fullpath')), 'cv_glmnet.R');
[status, text] = system(sprintf('Rscript "%s" "%s"', script, folder));
if status ~= 0
  error('cv_against_glmnet: Rscript failed:\n%s', text);
end
foldId = load(fullfile(folder, 'foldid.txt'));
cvm = load(fullfile(folder, 'cvm.txt'));
cvsd = load(fullfile(folder, 'cvsd.txt'));
chosen = load(fullfile(folder, 'chosen.txt'));

[~, info] = trelvic_cv(A, b, 'FoldId', foldId, 'Lambda', path.lambda, options{:});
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
