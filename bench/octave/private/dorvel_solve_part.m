function dorvel_solve_part(opts)
%DORVEL_SOLVE_PART  What dorvel_solve costs over the bare modules, on a consistent system of the benchmarks.
%   dorvel_solve_part(opts), with the toolbox on the path. opts: problems
%   (the folder of bench/problems.py's files), system (the name of the
%   system there: kaczmarz_large, 2000000 equations in 200000 unknowns, 10
%   coefficients each), threads, repeats, out (the folder of the CSV).
%   Measured:
%    - to the relative residual 1e-6: dorvel_solve with 'At' given and with
%      the transpose formed, against m_dorvel given At and the same
%      threshold;
%    - per epoch over 20 epochs: with 'Lower', 0 (m_dorvel_box) against no
%      bounds (m_dorvel), through dorvel_solve and through the modules alone.
%   Writes <out>/dorvel_solve.csv: case, repeat, seconds, epochs, threads,
%   M, N and the one-minute load average before this part.
tol = 1e-6;
epochs = 20;
threads = opts.threads;
loadBefore = strtok(fileread('/proc/loadavg'));
[A, b] = problem_files('sparse', fullfile(opts.problems, opts.system));
At = A';
[M, N] = size(A);
threshold = (tol * norm(b))^2;
cases = {
  'module_to_tol',           @() module_epochs('m_dorvel', threads, At, b, [], 1, 1000, threshold)
  'solve_to_tol_with_At',    @() solve_epochs(A, b, 'At', At, 'Threads', threads, 'Tol', tol)
  'solve_to_tol_forming_At', @() solve_epochs(A, b, 'Threads', threads, 'Tol', tol)
  'module_epochs',           @() module_epochs('m_dorvel', threads, At, b, [], 1, epochs, -1)
  'module_epochs_lower0',    @() module_epochs('m_dorvel_box', threads, At, b, [], 1, epochs, -1, zeros(N, 1), [])
  'solve_epochs',            @() solve_epochs(A, b, 'At', At, 'Threads', threads, 'Tol', 0, 'MaxEpochs', epochs)
  'solve_epochs_lower0',     @() solve_epochs(A, b, 'At', At, 'Threads', threads, 'Tol', 0, 'MaxEpochs', epochs, ...
                                              'Lower', 0)
};
% The cases take turns within each repeat, so that a change of the
% machine's load falls on all of them alike.
out = csv_file(fullfile(opts.out, 'dorvel_solve.csv'), 'case,repeat,seconds,epochs,threads,M,N,load_before');
for r = 1:opts.repeats
  for k = 1:size(cases, 1)
    [seconds, count] = timed(cases{k, 2});
    out.row('%s,%d,%.6f,%d,%d,%d,%d,%s\n', cases{k, 1}, r, seconds, count, threads, M, N, loadBefore);
    say('  %-26s %8.3f s  %4d epochs\n', cases{k, 1}, seconds, count);
  end
end
out.close();
end

% The epochs of a call of a module.
function count = module_epochs(module, varargin)
[~, history] = feval(module, varargin{:});
count = numel(history);
end

% The epochs of a solve.
function count = solve_epochs(varargin)
[~, info] = dorvel_solve(varargin{:}, 'Display', 'off');
count = info.epochs;
end

% Seconds of one call of fn, with what it prints kept off the console, and
% its result.
function [seconds, count] = timed(fn)
started = tic;
evalc('count = fn();');
seconds = toc(started);
end
