% Where trelvic_path's time goes, in Octave: the functions benchmark's sparse
% problem (A 2000000-by-400000, 10 Gaussian entries a row, b from a 5%-sparse
% truth plus noise of 0.1; the construction of functions_problems.py, drawn
% here by Octave's generator), its path of 30 lambdas down to lambda_max/100
% at 8 workers, timed twice, then twice under Octave's profiler. The
% profiler's time of a function is its own, without the functions it calls,
% so the times add up to the run's: the module, the checks, and the rest,
% which is Octave code on one thread. Run from the repository's root with
% the toolbox folder on the path:
%   octave --eval "addpath('build/toolbox'); run('bench/path_profile.m')"
randn('state', 5);
rand('state', 5);
m = 2e6;
n = 4e5;
perRow = 10;
rowIndex = repmat(1:m, perRow, 1);
colIndex = randi(n, perRow, m);
% A repeated (row, column) pair is summed into one entry: about 200 of 20 million.
A = sparse(rowIndex(:), colIndex(:), randn(m * perRow, 1), m, n);
clear rowIndex colIndex
truth = zeros(n, 1);
support = randperm(n, n / 20);
truth(support) = randn(n / 20, 1);
b = A * truth + 0.1 * randn(m, 1);
At = A';
loadavg = strtok(fileread('/proc/loadavg'));
fprintf('A %d-by-%d, %d stored; one-minute load average %s\n', m, n, nnz(A), loadavg);
options = {'At', At, 'NumLambda', 30, 'LambdaMinRatio', 0.01, 'Threads', 8, 'Display', 'off'};
for run = 1:2
  tic;
  [X, info] = trelvic_path(A, b, options{:});
  fprintf('unprofiled: %.2f s, %d epochs\n', toc, sum(info.epochs));
end
for run = 1:2
  profile clear;
  profile on;
  tic;
  [X, info] = trelvic_path(A, b, options{:});
  elapsed = toc;
  profile off;
  profiled = profile('info');
  table = profiled.FunctionTable;
  times = [table.TotalTime];
  names = {table.FunctionName};
  own = @(name) sum(times(strcmp(names, name)));
  checks = own('m_lasso_gap') + own('m_check_pair');
  rest = elapsed - own('m_sp_trelvic') - checks;
  fprintf('profiled: %.2f s, %d epochs; the functions'' times add up to %.2f s\n', elapsed, sum(info.epochs), ...
          sum(times));
  fprintf('  m_sp_trelvic %.2f s (%.0f%%), the checks %.2f s (%.0f%%), the rest %.2f s (%.0f%%)\n', ...
          own('m_sp_trelvic'), 100 * own('m_sp_trelvic') / elapsed, checks, ...
          100 * checks / elapsed, rest, 100 * rest / elapsed);
  [~, order] = sort(times, 'descend');
  for k = order(1:8)
    fprintf('  %-32s %7.3f s %5.1f%%  %d calls\n', names{k}, times(k), 100 * times(k) / elapsed, table(k).NumCalls);
  end
end
