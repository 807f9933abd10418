function result = tomography(N, figureFile)
% TOMOGRAPHY  A 2-D parallel-beam CT reconstruction: Kaczmarz by dorvel_solve, with and without bounds, and CGLS.
%
%   tomography                 N = 256: a 256-by-256 image, 180 angles; the
%                              figure goes to docs/img/tomography.png
%   tomography(N)              an N-by-N image, from round(180*N/256) angles (as
%                              many data as unknowns, as at N = 256)
%   tomography(N, figureFile)  the figure to figureFile ('' for none)
%   result = tomography(...)   the printed table's figures, and the curves when drawn
%
% The data are the line integrals of an ellipse phantom along 180 angles (at
% N = 256) of
% ceil(sqrt(2)*N) parallel rays each (parallel_beam: exact ray-pixel
% lengths), with 1% Gaussian noise. Every method stops by the discrepancy
% principle at the known noise level delta = norm(noise): the first iterate
% with norm(A*x - b) <= 1.02*delta. dorvel_solve runs Kaczmarz unbounded,
% with x >= 0, and with 0 <= x <= 1 (the phantom's range), each update
% clamped to the box; CGLS (conjugate gradients on the normal equations,
% with Octave's sparse products) is the reference.
%
% Kaczmarz runs on one worker, as CGLS does, from a fresh random state:
% a run prints the same table again, but for the seconds. (With several
% workers the updates are asynchronous, and epochs, errors and even the
% reason to stop differ from run to run.) The figure's Kaczmarz curves come
% from per-epoch reruns: each solve again for as many epochs, one epoch per
% call from the point reached, which follows the solve's course but not to
% the bit: calls of one epoch do not draw the orders of one call of several.

if nargin < 1
    N = 256;
end
if nargin < 2
    figureFile = figure_path('tomography');
end
tau = 1.02;
[A, b, truth, delta] = scan(N);
At = A';

runs = {'Kaczmarz', {}; 'Kaczmarz, Lower 0', {'Lower', 0}; 'Kaczmarz, Lower 0, Upper 1', {'Lower', 0, 'Upper', 1}};
result = struct('N', N, 'angles', round(180 * N / 256), 'rows', size(A, 1), 'stored', nnz(A), 'delta', delta);
for k = 1:size(runs, 1)
    clear m_dorvel m_dorvel_box
    [x, info] = dorvel_solve(A, b, 'At', At, 'NoiseLevel', delta, 'Tau', tau, 'Threads', 1, 'Display', 'off', ...
                             runs{k, 2}{:});
    result.method{k} = runs{k, 1};
    result.steps(k) = info.epochs;
    result.seconds(k) = info.time;
    result.error(k) = norm(x - truth(:)) / norm(truth(:));
    result.reason{k} = info.reason;
    images{k} = reshape(x, N, N);
end
[x, iterations, seconds, curve] = cgls(A, At, b, tau * delta, truth(:));
result.method{end + 1} = 'CGLS';
result.steps(end + 1) = iterations;
result.seconds(end + 1) = seconds;
result.error(end + 1) = norm(x - truth(:)) / norm(truth(:));
result.reason{end + 1} = 'discrepancy';
images{end + 1} = reshape(x, N, N);

print_table(result);
if ~isempty(figureFile)
    result.curves = [kaczmarz_curves(A, At, b, truth(:), runs, result.steps), {curve}];
    plot_reconstructions(truth, images, result, figureFile);
end
end

% The phantom, its system matrix and the data with 1% noise, from a fixed seed.
function [A, b, truth, delta] = scan(N)
truth = ellipse_phantom(N);
angles = round(180 * N / 256);
A = parallel_beam(N, (0:angles - 1) * 180 / angles, ceil(sqrt(2) * N));
exact = A * truth(:);
randn('state', 19);
noise = randn(size(exact));
noise = 0.01 * norm(exact) / norm(noise) * noise;
b = exact + noise;
delta = norm(noise);
end

% CGLS from 0, stopped at the first iterate whose residual is at most
% target; curve: seconds and relative error after every iteration.
function [x, k, seconds, curve] = cgls(A, At, b, target, truth)
start = tic;
x = zeros(size(At, 1), 1);
r = b;
s = At * r;
p = s;
gamma = s' * s;
curve = zeros(0, 2);
k = 0;
while norm(r) > target && k < 1000
    q = A * p;
    alpha = gamma / (q' * q);
    x = x + alpha * p;
    r = r - alpha * q;
    s = At * r;
    previous = gamma;
    gamma = s' * s;
    p = s + (gamma / previous) * p;
    k = k + 1;
    curve(end + 1, :) = [toc(start), norm(x - truth) / norm(truth)];
end
seconds = toc(start);
end

% For the figure: each Kaczmarz run again for the epochs it took, one epoch
% per call from the point reached and the same random state, its error
% after every epoch against the time the calls took.
function curves = kaczmarz_curves(A, At, b, truth, runs, epochs)
curves = cell(1, size(runs, 1));
for k = 1:size(runs, 1)
    clear m_dorvel m_dorvel_box
    x = zeros(size(At, 1), 1);
    elapsed = 0;
    curve = zeros(epochs(k), 2);
    for e = 1:epochs(k)
        [x, info] = dorvel_solve(A, b, 'At', At, 'X0', x, 'MaxEpochs', 1, 'Threads', 1, 'Display', 'off', ...
                                 runs{k, 2}{:});
        elapsed = elapsed + info.time;
        curve(e, :) = [elapsed, norm(x - truth) / norm(truth)];
    end
    curves{k} = curve;
end
end

function print_table(r)
fprintf('\nParallel-beam CT: %d-by-%d image, %d angles, %d rays, %d stored lengths, 1%% noise\n', ...
        r.N, r.N, r.angles, r.rows, r.stored);
fprintf('Stopped by the discrepancy principle: norm(A*x - b) <= 1.02 * %.4g\n\n', r.delta);
fprintf('  %-28s %8s %10s %16s   %s\n', 'method', 'epochs', 'seconds', 'relative error', 'stopped');
for k = 1:numel(r.method)
    fprintf('  %-28s %8d %10.3f %16.4f   %s\n', r.method{k}, r.steps(k), r.seconds(k), r.error(k), r.reason{k});
end
fprintf('  (CGLS: iterations, each one product with A and one with A'')\n\n');
end

function plot_reconstructions(truth, images, r, figureFile)
f = figure('visible', 'off', 'position', [0, 0, 1200, 700]);
colormap(gray(256));
panels = [{truth}, images];
titles = [{'phantom'}, cellfun(@(m, e) sprintf('%s: %.3f', m, e), r.method, num2cell(r.error), ...
                                'UniformOutput', false)];
for k = 1:numel(panels)
    subplot(2, 3, k);
    imagesc(panels{k}, [0, 1]);
    axis image off;
    title(titles{k});
    colorbar();
end
subplot(2, 3, 6);
hold on;
for k = 1:numel(r.curves)
    plot(r.curves{k}(:, 1), r.curves{k}(:, 2), '.-');
end
hold off;
box on;
xlabel('seconds (Kaczmarz: per-epoch reruns)');
ylabel('relative error');
% Room above the curves for the legend.
ylim([0, 1.3]);
legend(r.method, 'location', 'northeast', 'fontsize', 8);
title('error against time');
save_figure(f, figureFile);
end
