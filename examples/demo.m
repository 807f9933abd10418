% The six functions of the toolbox, each on its problem, and what each
% certified when it stopped: each solver prints its own closing line, and the
% demo says below it what that line guarantees and what the answer recovered;
% the plots are drawn without a display and written to a PNG file.
%
% Run it with the toolbox folder on the path (make demo does both):
%   addpath('/path/to/build/toolbox'); run('examples/demo.m')

if exist('trelvic_lasso', 'file') ~= 2 || exist('m_sp_trelvic', 'file') ~= 3
    error('demo: the toolbox is not on the path; run build_toolbox and addpath its folder');
end
rand('state', 2024);
randn('state', 2024);

% A sparse non-negative truth seen through a sparse A, with noise.
M = 8000;
N = 2000;
A = sprandn(M, N, 0.003);
truth = zeros(N, 1);
support = randperm(N, 40);
truth(support) = 1 + rand(40, 1);
b = A * truth + 0.01 * randn(M, 1);

fprintf('\n1. trelvic_lasso: min 0.5*|Ax - b|^2 + lambda*|x|_1, x >= 0, A %d-by-%d sparse, lambda 0.05\n', M, N);
[x, info] = trelvic_lasso(A, b, 0.05, 'Lower', 0);
found = find(x > 0.5);
fprintf('   certified: P(x) - min P <= %.2g (relative gap %.2g); truth: %d of %d entries found, %d others\n', ...
        info.gap, info.relgap, numel(intersect(found, support)), numel(support), numel(setdiff(found, support)));

fprintf('\n2. trelvic_path: the same problem at 20 values of lambda from lambda_max down\n');
[X, info] = trelvic_path(A, b, 'Lower', 0, 'NumLambda', 20);
fprintf('   certified: every column''s relative gap <= %.2g; non-zeros %d at lambda_max %.4g, %d at %.4g\n', ...
        max(info.relgap), info.df(1), info.lambda(1), info.df(end), info.lambda(end));

fprintf('\n3. trelvic_cv: lambda for the same problem by 5-fold cross-validation along that path\n');
[x, info] = trelvic_cv(A, b, 'Lower', 0, 'NumLambda', 20, 'KFold', 5);
found = find(x > 0.5);
fits = [info.path.converged; info.converged(:)];
fprintf('   certified: %d of %d fits (all rows, each fold), gaps <= %.2g; x at lambda1se: %d of %d found, %d others\n', ...
        nnz(fits), numel(fits), max([info.path.relgap; info.foldRelgap(:)]), numel(intersect(found, support)), ...
        numel(support), numel(setdiff(found, support)));

fprintf('\n4. trelvic_plot: the paths and the cross-validation curve of 3., one above the other\n');
% Octave draws with gnuplot without a display, and warns that it does, and
% that it has no Ghostscript, which the PNG it writes through cairo needs not.
quiet = [warning('off', 'Octave:gnuplot-graphics'), warning('off', 'print:nogs')];
f = figure('visible', 'off', 'position', [0, 0, 800, 800]);
subplot(2, 1, 1);
trelvic_plot(info, info.X);
subplot(2, 1, 2);
trelvic_plot(info);
png = [tempname() '.png'];
save_figure(f, png);
warning(quiet);
fprintf('   drawn: %d coefficient paths and %d errors with their bars, written to %s\n', ...
        nnz(any(info.X, 2)), numel(info.mse), png);

fprintf('\n5. trelvic_qp: min 0.5*x''*Q*x - c''*x, -1 <= x <= 1, Q dense 300-by-300\n');
G = randn(600, 300);
Q = G' * G / 600 + 0.01 * eye(300);
c = 2 * randn(300, 1);
[x, info] = trelvic_qp(Q, c, 'Lower', -1, 'Upper', 1);
fprintf('   certified: no coordinate step would move x by more than %.2g; %d of 300 at a bound\n', ...
        info.residual * max(1, max(abs(x))), nnz(abs(x) == 1));

fprintf('\n6. dorvel_solve: Ax = b, x >= 0, 3000 noisy equations in 4000 unknowns, noise level known\n');
A = sprandn(3000, 4000, 0.003) + speye(3000, 4000);
truth = rand(4000, 1);
noise = 0.01 * randn(3000, 1);
b = A * truth + noise;
[x, info] = dorvel_solve(A, b, 'Lower', 0, 'NoiseLevel', norm(noise));
fprintf('   certified: |Ax - b| = %.4g <= 1.02 * |noise| = %.4g; smallest entry %g, |x - truth|/|truth| %.3f\n\n', ...
        norm(A * x - b), 1.02 * norm(noise), min(x), norm(x - truth) / norm(truth));
