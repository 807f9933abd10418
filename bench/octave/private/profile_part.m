function profile_part(opts)
%PROFILE_PART  Where trelvic_path's time goes: a path timed twice, then twice under the profiler.
%   profile_part(opts), with the toolbox on the path. opts: problems (the
%   folder of bench/problems.py's files), problem (the name of a sparse
%   problem there: sparse_l1_large, A 2000000-by-400000 with 10 Gaussian
%   entries a row, b from a 5%-sparse truth plus noise of 0.1), threads.
%   The path: 30 lambdas down to lambda_max/100, 'At' given. The
%   profiler's time of a function is its own, without the functions it
%   calls, so the times add up to the run's: the engine (m_lasso), the
%   checks, and the rest, which is Octave code on one thread.
[A, b] = problem_files('sparse', fullfile(opts.problems, opts.problem));
At = A';
fprintf('A %d-by-%d, %d stored; one-minute load average %s\n', size(A, 1), size(A, 2), nnz(A), ...
        strtok(fileread('/proc/loadavg')));
options = {'At', At, 'NumLambda', 30, 'LambdaMinRatio', 0.01, 'Threads', opts.threads, 'Display', 'off'};
for attempt = 1:2
  started = tic;
  [~, info] = trelvic_path(A, b, options{:});
  fprintf('unprofiled: %.2f s, %d epochs\n', toc(started), sum(info.epochs));
end
for attempt = 1:2
  profile clear;
  profile on;
  started = tic;
  [~, info] = trelvic_path(A, b, options{:});
  elapsed = toc(started);
  profile off;
  profiled = profile('info');
  table = profiled.FunctionTable;
  times = [table.TotalTime];
  names = {table.FunctionName};
  own = @(name) sum(times(strcmp(names, name)));
  engine = own('m_lasso');
  checks = own('m_lasso_gap') + own('m_check_pair');
  rest = elapsed - engine - checks;
  fprintf('profiled: %.2f s, %d epochs; the functions'' times add up to %.2f s\n', elapsed, sum(info.epochs), ...
          sum(times));
  fprintf('  m_lasso %.2f s (%.0f%%), the checks %.2f s (%.0f%%), the rest %.2f s (%.0f%%)\n', engine, ...
          100 * engine / elapsed, checks, 100 * checks / elapsed, rest, 100 * rest / elapsed);
  [~, order] = sort(times, 'descend');
  for k = order(1:min(8, numel(order)))
    fprintf('  %-32s %7.3f s %5.1f%%  %d calls\n', names{k}, times(k), 100 * times(k) / elapsed, table(k).NumCalls);
  end
end
end
