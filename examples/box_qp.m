function result = box_qp(n, figureFile)
% BOX_QP  A long-only allocation with a cap per asset, by trelvic_qp and by Octave's qp.
%
%   box_qp                 n = 300 assets; the figure goes to docs/img/box_qp.png
%   box_qp(n)              n assets
%   box_qp(n, figureFile)  the figure to figureFile ('' for none)
%   result = box_qp(...)   the printed table's figures
%
% The covariance comes from a factor model, Sigma = B*F*B' + D (10 factors,
% every asset's own variance in D). The weights w minimise the risk, weighed
% by the risk aversion gamma, against the expected return mu; what is not
% invested is held in cash:
%     min 0.5*w'*Q*w - c'*w,  Q = gamma*Sigma,  c = mu,  subject to 0 <= w <= cap.
% Octave's qp (an active-set method) solves the same problem from the
% middle of the box; the table shows the time, the objective and how far the
% two answers are apart.

if nargin < 1
    n = 300;
end
if nargin < 2
    figureFile = figure_path('box_qp');
end
rand('state', 7);
randn('state', 7);

[Q, c, cap] = allocation_problem(n);
objective = @(w) 0.5 * w' * Q * w - c' * w;

[w, info] = trelvic_qp(Q, c, 'Lower', 0, 'Upper', cap, 'Display', 'off');

start = tic;
[wQp, ~, qpInfo] = qp(cap / 2 * ones(n, 1), Q, -c, [], [], zeros(n, 1), cap * ones(n, 1), optimset('MaxIter', 10 * n));
qpSeconds = toc(start);

result = struct('n', n, 'cap', cap, 'epochs', info.epochs, 'seconds', info.time, 'residual', info.residual, ...
                'qpSeconds', qpSeconds, 'objective', objective(w), 'qpObjective', objective(wQp), ...
                'distance', max(abs(w - wQp)), 'atCap', nnz(w == cap), 'atZero', nnz(w == 0), ...
                'budget', sum(w), 'qpIterations', qpInfo.solveiter, 'qpInfo', qpInfo.info);
print_table(result, info);
if ~isempty(figureFile)
    plot_weights(w, wQp, cap, figureFile);
end
end

function [Q, c, cap] = allocation_problem(n)
factors = 10;
B = 0.1 * randn(n, factors);
F = diag(0.5 + rand(factors, 1));
D = diag(0.02 + 0.08 * rand(n, 1));
Sigma = B * F * B' + D;
Sigma = (Sigma + Sigma') / 2;
mu = 0.004 * randn(n, 1) + 0.01;
gamma = 50;
Q = gamma * Sigma;
c = mu;
cap = 0.005;
end

function print_table(r, info)
fprintf('\nLong-only allocation of %d assets, cap %.3g per asset, %d workers\n\n', r.n, r.cap, info.threads);
fprintf('  %-28s %10s %12s %20s\n', 'solver', 'seconds', 'epochs', 'objective');
fprintf('  %-28s %10.3f %12d %20.12f\n', 'trelvic_qp (Tol 1e-8)', r.seconds, r.epochs, r.objective);
fprintf('  %-28s %10.3f %12d %20.12f\n', 'Octave qp (iterations)', r.qpSeconds, r.qpIterations, r.qpObjective);
fprintf('\n  max |w - w_qp|          %.2e\n', r.distance);
fprintf('  fixed-point residual    %.2e\n', r.residual);
fprintf('  assets at the cap       %d\n', r.atCap);
fprintf('  assets at 0             %d\n', r.atZero);
fprintf('  sum of the weights      %.4f\n\n', r.budget);
end

function plot_weights(w, wQp, cap, figureFile)
[~, order] = sort(w, 'descend');
held = find(w(order) > 0 | wQp(order) > 1e-12);
shown = order(1:min(numel(order), max(held) + 10));
f = figure('visible', 'off', 'position', [0, 0, 720, 400]);
plot(1:numel(shown), w(shown), 'o', 'markersize', 4, 1:numel(shown), wQp(shown), '.', 'markersize', 6);
hold on;
plot([1, numel(shown)], [cap, cap], 'k--');
hold off;
% The cap line inside the frame, not on it.
ylim([0, 1.15 * cap]);
xlabel('asset (by weight, largest first)');
ylabel('weight');
title(sprintf('%d assets held, %d at the cap of %.3g', nnz(w), nnz(w == cap), cap));
legend({'trelvic_qp', 'Octave qp', 'cap'}, 'interpreter', 'none', 'location', 'southwest');
save_figure(f, figureFile);
end
