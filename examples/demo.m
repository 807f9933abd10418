% One realistic problem per solver, each solved with several workers and
% checked against GNU Octave's own answer to the same problem.
%
% Run it with the toolbox folder on the path (make demo does both):
%   addpath('/path/to/build/toolbox'); run('examples/demo.m')

if exist('m_sp_trelvic', 'file') ~= 3
    error('demo: the toolbox modules are not on the path; run build_toolbox and addpath its folder');
end
nThread = max(2, min(4, nproc()));
rand('state', 2024);
randn('state', 2024);

function show(label, seconds, octaveLabel, octaveSeconds, quality)
    printf('\n  %-34s %8.3f s\n', label, seconds);
    printf('  %-34s %8.3f s\n', octaveLabel, octaveSeconds);
    for k = 1:size(quality, 1)
        printf('  %-34s %s\n', quality{k, 1}, quality{k, 2});
    end
end

%% 1. Sparse non-negative regression with a sparse truth: m_sp_trelvic
M = 8000;  N = 2000;  nnzTruth = 60;  lambda = 0.05;
A = sprandn(M, N, 0.003);
truth = zeros(N, 1);
support = sort(randperm(N, nnzTruth))';
truth(support) = 1 + rand(nnzTruth, 1);
b = A * truth + 0.01 * randn(M, 1);
F = @(x) 0.5 * sumsq(A * x - b) + lambda * sum(abs(x));
printf('\n==== 1. m_sp_trelvic: %d-by-%d sparse A (%d stored), %d-sparse non-negative truth, lambda %g, %d workers\n', ...
       M, N, nnz(A), nnzTruth, lambda, nThread);
tic;
[x, objHistory] = m_sp_trelvic(nThread, A, A', b, 0, lambda, [], zeros(N, 1), [], 25, 0);
ours = toc;
% With x >= 0 the L1 term is linear: a non-negative quadratic programme.
tic;
best = pqpnonneg(full(A' * A), lambda - A' * b);
theirs = toc;
found = find(x > 0.5 * min(truth(support)));
show(sprintf('m_sp_trelvic, %d epochs', numel(objHistory)), ours, 'Octave pqpnonneg', theirs, {
    'F(x) - F(pqpnonneg) relative', sprintf('%.2e', (F(x) - F(best)) / F(best))
    '|x - pqpnonneg| / |pqpnonneg|', sprintf('%.2e', norm(x - best) / norm(best))
    '|x - truth| / |truth|', sprintf('%.2e', norm(x - truth) / norm(truth))
    'support found / true / spurious', sprintf('%d / %d / %d', numel(intersect(found, support)), nnzTruth, ...
                                              numel(setdiff(found, support)))
    'smallest entry', sprintf('%g (lower bound 0)', min(x))});

%% 2. Box-constrained dense quadratic programme: m_trelvic
p = 300;
R = randn(2 * p, p);
Q = R' * R / p;
c = randn(p, 1);
lower = -ones(p, 1);
upper = ones(p, 1);
F = @(x) 0.5 * x' * Q * x - c' * x;
printf('\n==== 2. m_trelvic: dense %d-by-%d Q, -1 <= x <= 1, %d workers\n', p, p, nThread);
tic;
[x, objHistory] = m_trelvic(nThread, Q, c, 0, [], 0, lower, upper, 50, -Inf);
ours = toc;
tic;
best = qp(zeros(p, 1), Q, -c, [], [], lower, upper);
theirs = toc;
show(sprintf('m_trelvic, %d epochs', numel(objHistory)), ours, 'Octave qp', theirs, {
    'F(x) - F(qp) relative', sprintf('%.2e', (F(x) - F(best)) / abs(F(best)))
    '|x - qp| / |qp|', sprintf('%.2e', norm(x - best) / norm(best))
    'bounds active (ours / qp)', sprintf('%d / %d', nnz(abs(x) == 1), nnz(abs(abs(best) - 1) < 1e-12))
    'largest bound violation', sprintf('%g', max([0; x - upper; lower - x]))});

%% 3. Overdetermined consistent sparse system: m_dorvel
M = 12000;  N = 3000;
A = sprandn(M, N, 4 / N) + speye(M, N);
truth = randn(N, 1);
b = A * truth;
printf('\n==== 3. m_dorvel: %d equations, %d unknowns, %d stored, consistent, %d workers\n', ...
       M, N, nnz(A), nThread);
tic;
[x, residualHistory] = m_dorvel(nThread, A', b, [], 1, 200, 1e-20 * sumsq(b));
ours = toc;
% The reference solves the normal equations A'*A*x = A'*b: by sparse
% Cholesky with a fill-reducing ordering, and by conjugate gradients.
tic;
AtA = A' * A;
[R, ~, P] = chol(AtA);
best = P * (R \ (R' \ (P' * (A' * b))));
theirs = toc;
tic;
[byPcg, ~, ~, pcgIterations] = pcg(AtA, A' * b, 1e-12, 1000);
pcgSeconds = toc;
show(sprintf('m_dorvel, %d epochs', numel(residualHistory)), ours, 'Octave chol of A''*A', theirs, {
    '|x - chol| / |chol|', sprintf('%.2e', norm(x - best) / norm(best))
    '|Ax - b| / |b|', sprintf('%.2e', norm(A * x - b) / norm(b))
    '|x - truth| / |truth|', sprintf('%.2e', norm(x - truth) / norm(truth))
    sprintf('Octave pcg on A''*A, %d iterations', pcgIterations), sprintf('%.3f s, |x - pcg| / |pcg| %.2e', ...
                                                                        pcgSeconds, norm(x - byPcg) / norm(byPcg))});
printf('\n');
