function result = sparse_recovery(N, figureFile)
% SPARSE_RECOVERY  A sparse non-negative signal recovered from few noisy measurements, along a lambda path.
%
%   sparse_recovery                 N = 4000 unknowns; the figure goes to docs/img/sparse_recovery.png
%   sparse_recovery(N)              N unknowns (3N/8 measurements)
%   sparse_recovery(N, figureFile)  the figure to figureFile ('' for none)
%   result = sparse_recovery(...)   the printed table's figures
%
% A sparse random A with fewer rows than columns, a truth with N/200
% positive entries, b = A*truth + noise. trelvic_cv fits the L1 problem
% along 60 values of lambda, plain and with 'Lower', 0, and chooses lambda
% by 10-fold cross-validation: lambda1se, the sparsest fit within one
% standard error of the least cross-validated error; the table shows what
% each choice recovers.

if nargin < 1
    N = 4000;
end
if nargin < 2
    figureFile = figure_path('sparse_recovery');
end
rand('state', 11);
randn('state', 11);

[A, b, truth] = measurements(N);
options = {'KFold', 10, 'NumLambda', 60, 'LambdaMinRatio', 1e-3, 'Display', 'off'};
[~, plainInfo] = trelvic_cv(A, b, options{:});
[~, nonnegInfo] = trelvic_cv(A, b, options{:}, 'Lower', 0);

result = struct('N', N, 'measurements', size(A, 1), 'folds', 10, 'k', nnz(truth));
result.plain = chosen_fit(plainInfo, truth);
result.nonneg = chosen_fit(nonnegInfo, truth);
print_table(result);
if ~isempty(figureFile)
    plot_paths(result, plainInfo.X, plainInfo, nonnegInfo.X, nonnegInfo, truth, figureFile);
end
end

function [A, b, truth] = measurements(N)
M = round(3 * N / 8);
k = max(4, round(N / 200));
A = sprandn(M, N, min(1, 40 / N));
truth = zeros(N, 1);
truth(randperm(N, k)) = 1 + rand(k, 1);
b = A * truth + 0.02 * randn(M, 1);
end

% The lambda cross-validation chose, and what x there recovers of the
% truth's support.
function r = chosen_fit(info, truth)
r.validation = info.mse;
r.index = info.index1se;
r.error = info.mse(r.index);
r.lambda = info.lambda1se;
x = full(info.X(:, r.index));
support = find(truth);
found = find(x);
r.nonzeros = numel(found);
r.trueFound = numel(intersect(found, support));
r.spurious = numel(setdiff(found, support));
r.relativeError = norm(x - truth) / norm(truth);
r.smallest = min(x);
r.epochs = sum(info.path.epochs);
r.seconds = sum(info.path.time);
r.worstGap = max([info.path.relgap; info.foldRelgap(:)]);
r.converged = all(info.path.converged) && all(info.foldConverged(:));
end

function print_table(r)
fprintf('\nSparse recovery: %d unknowns, %d-sparse non-negative truth, %d measurements, %d folds\n\n', ...
        r.N, r.k, r.measurements, r.folds);
fprintf('  %-34s %14s %14s\n', '', 'plain', 'Lower 0');
line = @(label, format, a, b) fprintf(['  %-34s ' format ' ' format '\n'], label, a, b);
line('path: epochs, all 60 lambdas', '%14d', r.plain.epochs, r.nonneg.epochs);
line('path: seconds', '%14.3f', r.plain.seconds, r.nonneg.seconds);
line('largest relative gap, every fit', '%14.1e', r.plain.worstGap, r.nonneg.worstGap);
line('chosen lambda (lambda1se)', '%14.4g', r.plain.lambda, r.nonneg.lambda);
line('cross-validated mean squared error', '%14.4g', r.plain.error, r.nonneg.error);
line('non-zeros', '%14d', r.plain.nonzeros, r.nonneg.nonzeros);
line(sprintf('true entries found (of %d)', r.k), '%14d', r.plain.trueFound, r.nonneg.trueFound);
line('spurious entries', '%14d', r.plain.spurious, r.nonneg.spurious);
line('|x - truth| / |truth|', '%14.3f', r.plain.relativeError, r.nonneg.relativeError);
line('smallest entry', '%14.3g', r.plain.smallest, r.nonneg.smallest);
fprintf('\n');
end

function plot_paths(r, plainX, plainInfo, nonnegX, nonnegInfo, truth, figureFile)
f = figure('visible', 'off', 'position', [0, 0, 960, 720]);
subplot(2, 2, 1);
path_panel(plainX, plainInfo, r.plain, truth, 'plain');
subplot(2, 2, 2);
path_panel(nonnegX, nonnegInfo, r.nonneg, truth, 'Lower 0');
subplot(2, 2, 3);
loglog(plainInfo.lambda, r.plain.validation, '-', nonnegInfo.lambda, r.nonneg.validation, '-');
hold on;
loglog(r.plain.lambda, r.plain.error, 'o', r.nonneg.lambda, r.nonneg.error, 's');
hold off;
xlabel('lambda');
ylabel('cross-validated mean squared error');
legend({'plain', 'Lower 0', 'chosen, plain', 'chosen, Lower 0'}, 'location', 'northwest');
title('choosing lambda by 10-fold cross-validation');
subplot(2, 2, 4);
support = find(truth);
x = full(nonnegX(:, r.nonneg.index));
found = find(x);
plot(support, truth(support), 'o', found, x(found), 'x');
% Room above the values for the legend, clear of the axis labels.
ylim([0, 1.4 * max([truth; x])]);
xlabel('index');
ylabel('value');
legend({'truth', 'Lower 0, chosen lambda'}, 'location', 'north', 'orientation', 'horizontal');
title(sprintf('support: %d of %d found, %d spurious', r.nonneg.trueFound, nnz(truth), r.nonneg.spurious));
save_figure(f, figureFile);
end

% The paths of the truth's entries and of the others, each group one line
% broken by NaN, so that thousands of paths draw at once.
function path_panel(X, info, chosen, truth, label)
ever = find(any(X, 2));
inTruth = ever(truth(ever) ~= 0);
others = ever(truth(ever) == 0);
semilogx(broken(info.lambda, numel(inTruth)), broken_rows(X, inTruth), 'b-', ...
         broken(info.lambda, numel(others)), broken_rows(X, others), 'r-');
% Room above the paths for the legend.
limits = full([min(0, min(X(:))), 1.45 * max(X(:))]);
hold on;
semilogx([chosen.lambda, chosen.lambda], limits, 'k--');
hold off;
ylim(limits);
xlabel('lambda');
ylabel('coefficient');
legend({'entries of the truth', 'other entries', 'chosen lambda'}, 'location', 'northeast');
title(sprintf('coefficient paths, %s', label));
end

function v = broken(lambda, copies)
v = repmat([lambda(:); NaN], copies, 1);
end

function v = broken_rows(X, rows)
v = [full(X(rows, :)), NaN(numel(rows), 1)]';
v = v(:);
end
