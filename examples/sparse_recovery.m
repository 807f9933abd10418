function result = sparse_recovery(N, figureFile)
% SPARSE_RECOVERY  A sparse non-negative signal recovered from few noisy measurements, along a lambda path.
%
%   sparse_recovery                 N = 4000 unknowns; the figure goes to docs/img/sparse_recovery.png
%   sparse_recovery(N)              N unknowns (N/4 measurements to fit, N/8 held out)
%   sparse_recovery(N, figureFile)  the figure to figureFile ('' for none)
%   result = sparse_recovery(...)   the printed table's figures
%
% A sparse random A with fewer rows than columns, a truth with N/200
% positive entries, b = A*truth + noise. trelvic_path fits the L1 problem
% along 60 values of lambda, plain and with 'Lower', 0. The held-out rows
% choose lambda: each column's support refitted by least squares on the rows
% fitted (the relaxed lasso, which takes the L1 term's shrinkage off), the
% smallest error on the held-out rows; the table shows what each choice
% recovers.

if nargin < 1
    N = 4000;
end
if nargin < 2
    figureFile = figure_path('sparse_recovery');
end
rand('state', 11);
randn('state', 11);

[A, b, truth, fit, held] = measurements(N);
options = {'NumLambda', 60, 'LambdaMinRatio', 1e-3, 'Display', 'off'};
[plainX, plainInfo] = trelvic_path(A(fit, :), b(fit), options{:});
[nonnegX, nonnegInfo] = trelvic_path(A(fit, :), b(fit), options{:}, 'Lower', 0);

result = struct('N', N, 'measurements', numel(fit), 'heldOut', numel(held), 'k', nnz(truth));
result.plain = chosen_fit(plainX, plainInfo, A, b, fit, held, truth);
result.nonneg = chosen_fit(nonnegX, nonnegInfo, A, b, fit, held, truth);
print_table(result);
if ~isempty(figureFile)
    plot_paths(result, plainX, plainInfo, nonnegX, nonnegInfo, truth, figureFile);
end
end

function [A, b, truth, fit, held] = measurements(N)
M = round(3 * N / 8);
k = max(4, round(N / 200));
A = sprandn(M, N, min(1, 40 / N));
truth = zeros(N, 1);
truth(randperm(N, k)) = 1 + rand(k, 1);
b = A * truth + 0.02 * randn(M, 1);
fit = 1:round(2 * M / 3);
held = fit(end) + 1:M;
end

% The lambda whose support, refitted, has the smallest error on the held-out
% rows, and what x there recovers of the truth's support.
function r = chosen_fit(X, info, A, b, fit, held, truth)
r.validation = inf(size(X, 2), 1);
for k = 1:size(X, 2)
    support = find(X(:, k));
    if ~isempty(support) && numel(support) <= numel(fit) / 2
        refit = A(fit, support) \ b(fit);
        r.validation(k) = mean((A(held, support) * refit - b(held)) .^ 2);
    end
end
[r.error, r.index] = min(r.validation);
r.lambda = info.lambda(r.index);
x = full(X(:, r.index));
support = find(truth);
found = find(x);
r.nonzeros = numel(found);
r.trueFound = numel(intersect(found, support));
r.spurious = numel(setdiff(found, support));
r.relativeError = norm(x - truth) / norm(truth);
r.smallest = min(x);
r.epochs = sum(info.epochs);
r.seconds = sum(info.time);
r.worstGap = max(info.relgap);
r.converged = all(info.converged);
end

function print_table(r)
fprintf('\nSparse recovery: %d unknowns, %d-sparse non-negative truth, %d measurements to fit, %d held out\n\n', ...
        r.N, r.k, r.measurements, r.heldOut);
fprintf('  %-34s %14s %14s\n', '', 'plain', 'Lower 0');
line = @(label, format, a, b) fprintf(['  %-34s ' format ' ' format '\n'], label, a, b);
line('path: epochs, all 60 lambdas', '%14d', r.plain.epochs, r.nonneg.epochs);
line('path: seconds', '%14.3f', r.plain.seconds, r.nonneg.seconds);
line('path: largest relative gap', '%14.1e', r.plain.worstGap, r.nonneg.worstGap);
line('chosen lambda', '%14.4g', r.plain.lambda, r.nonneg.lambda);
line('held-out mean squared error, refit', '%14.4g', r.plain.error, r.nonneg.error);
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
ylabel('held-out error, support refitted');
legend({'plain', 'Lower 0', 'chosen, plain', 'chosen, Lower 0'}, 'location', 'northwest');
title('choosing lambda on held-out rows');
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
