function functions_bench(data, workers, numLambda, repeats)
%FUNCTIONS_BENCH  Times trelvic_path, trelvic_lasso and trelvic_qp on the problems in data.
%   functions_bench(data, workers, numLambda, repeats), with the toolbox on
%   the path; data holds sparse.mat and qp_<p>.mat (functions_problems.py).
%   Writes CSV files and the paths' columns (path_free.mat, path_nonneg.mat)
%   into data for functions_peers.py and functions_report.py.
sparse_problem = load(fullfile(data, 'sparse.mat'));
A = sparse_problem.A;
b = sparse_problem.b;
At = A';
time_paths(data, A, At, b, workers, numLambda);
profile_path(data, A, At, b, min(8, max(workers)), numLambda);
time_lasso_overhead(data, A, At, b, min(8, max(workers)), repeats);
clear A At b sparse_problem
time_qps(data, workers, repeats);
end

% Both paths on the function's own grid (lambda_max down to lambda_max/100),
% at every worker count; the columns of the one-worker run, which a run
% reproduces, go to the peers.
function time_paths(data, A, At, b, workers, numLambda)
fid = fopen(fullfile(data, 'ours_path.csv'), 'w');
fprintf(fid, 'variant,workers,time_s,solve_s,epochs,converged,lambdas,max_relgap,df_last\n');
variants = {'free', -Inf; 'nonneg', 0};
for v = 1:rows(variants)
  for t = workers
    tic;
    [X, info] = trelvic_path(A, b, 'At', At, 'Lower', variants{v, 2}, 'NumLambda', numLambda, ...
                             'LambdaMinRatio', 0.01, 'Threads', t, 'Display', 'off');
    elapsed = toc;
    fprintf(fid, '%s,%d,%.4f,%.4f,%d,%d,%d,%.3e,%d\n', variants{v, 1}, t, elapsed, sum(info.time), ...
            sum(info.epochs), nnz(info.converged), numel(info.lambda), max(info.relgap), info.df(end));
    printf('  trelvic_path %s, %d workers: %.2f s, %d epochs\n', variants{v, 1}, t, elapsed, sum(info.epochs));
    fflush(stdout);
    if t == workers(1)
      lambda = info.lambda;
      relgap = info.relgap;
      save('-v6', fullfile(data, ['path_' variants{v, 1} '.mat']), 'X', 'lambda', 'relgap');
    end
  end
end
fclose(fid);
end

% Where a path's time goes: one more run of the free path, profiled, split
% into the module's epochs, the checks and the rest (the working sets,
% their transposes, the options), which runs in Octave on one thread.
function profile_path(data, A, At, b, nThread, numLambda)
profile clear;
profile on;
tic;
trelvic_path(A, b, 'At', At, 'NumLambda', numLambda, 'LambdaMinRatio', 0.01, 'Threads', nThread, 'Display', 'off');
elapsed = toc;
profile off;
table = profile('info').FunctionTable;
self = @(name) sum([table(strcmp({table.FunctionName}, name)).TotalTime]);
fid = fopen(fullfile(data, 'ours_path_profile.csv'), 'w');
fprintf(fid, 'workers,time_s,module_s,checks_s\n%d,%.4f,%.4f,%.4f\n', nThread, elapsed, self('m_sp_trelvic'), ...
        self('m_lasso_gap') + self('m_check_pair'));
fclose(fid);
end

% trelvic_lasso to relgap 1e-6, then the bare module from zero to the
% objective the function ended at, in alternating pairs; then one check on
% the whole problem and the bare module's epochs, timed alone. The function
% ends within rounding of the optimum, where the module's own evaluation of
% the objective, summed in another order, may never come below the
% function's: "the same value" allows them 1e-14 of it.
function time_lasso_overhead(data, A, At, b, nThread, repeats)
lambda = 0.1 * max(abs(At * b));
fid = fopen(fullfile(data, 'ours_lasso.csv'), 'w');
fprintf(fid, 'repeat,workers,lasso_s,lasso_solve_s,lasso_epochs,relgap,primal,bare_s,bare_epochs,bare_reached\n');
for r = 1:repeats
  tic;
  [x, info] = trelvic_lasso(A, b, lambda, 'At', At, 'Threads', nThread, 'Tol', 1e-6, 'Display', 'off');
  lassoTime = toc;
  tic;
  target = info.primal + 1e-14 * abs(info.primal);
  [~, history] = bare_sparse(nThread, A, At, b, lambda, 200, target);
  bareTime = toc;
  fprintf(fid, '%d,%d,%.4f,%.4f,%d,%.3e,%.17g,%.4f,%d,%d\n', r, nThread, lassoTime, info.time, info.epochs, ...
          info.relgap, info.primal, bareTime, numel(history), history(end) <= target);
  printf('  trelvic_lasso %.2f s (%d epochs), bare module %.2f s (%d epochs)\n', lassoTime, info.epochs, ...
         bareTime, numel(history));
  fflush(stdout);
end
fclose(fid);

fid = fopen(fullfile(data, 'ours_check.csv'), 'w');
fprintf(fid, 'what,workers,repeat,time_s\n');
for r = 1:max(repeats, 5)
  tic;
  m_lasso_gap(nThread, A, At, b, x, lambda, [], []);
  fprintf(fid, 'check,%d,%d,%.5f\n', nThread, r, toc);
  for epochs = [1, 5]
    tic;
    bare_sparse(nThread, A, At, b, lambda, epochs, -Inf);
    fprintf(fid, 'bare_%d,%d,%d,%.5f\n', epochs, nThread, r, toc);
  end
end
fclose(fid);
end

% m_sp_trelvic from zero, its console text captured as the functions capture it.
function [x, history] = bare_sparse(nThread, A, At, b, lambda, maxEpoch, minObj)
evalc('[x, history] = m_sp_trelvic(nThread, A, At, b, 0, lambda, [], [], [], maxEpoch, minObj);');
end

% Every dense QP at Lambda 0 (for L-BFGS-B) and 0.01 (for proximal
% gradient), bounds [-1, 1], Tol 1e-8, at every worker count, then the bare
% module from zero for as many epochs in one call; the worker counts go
% round within each repeat.
function time_qps(data, workers, repeats)
fid = fopen(fullfile(data, 'ours_qp.csv'), 'w');
fprintf(fid, 'p,lambda,workers,repeat,time_s,solve_s,epochs,residual,objective,bare_s\n');
files = dir(fullfile(data, 'qp_*.mat'));
orders = sort(cellfun(@(f) sscanf(f, 'qp_%d.mat'), {files.name}));
for p = orders
  qp = load(fullfile(data, sprintf('qp_%d.mat', p)));
  for lambda = [0, 0.01]
    for r = 1:repeats
      for t = workers
        tic;
        [~, info] = trelvic_qp(qp.Q, qp.c, 'Lambda', lambda, 'Lower', -1, 'Upper', 1, 'Tol', 1e-8, ...
                               'Threads', t, 'Display', 'off');
        elapsed = toc;
        bounds = ones(p, 1);
        tic;
        evalc('m_trelvic(t, qp.Q, qp.c, 0, [], lambda, -bounds, bounds, info.epochs, -Inf);');
        fprintf(fid, '%d,%g,%d,%d,%.5f,%.5f,%d,%.3e,%.17g,%.5f\n', p, lambda, t, r, elapsed, info.time, ...
                info.epochs, info.residual, info.objective(end), toc);
      end
    end
    printf('  trelvic_qp p = %d, Lambda %g: done\n', p, lambda);
    fflush(stdout);
  end
end
fclose(fid);
end
