function epochs_part(opts)
%EPOCHS_PART  The epoch of each module inside the host, on the benchmark's problems: what trelvic_bench measures on the solve functions, measured again through the host, so that the two can be set side by side.
%   epochs_part(opts), with the toolbox on the path. opts: problems (the
%   folder of bench/problems.py's files), cases (a cell of trelvic_bench's
%   case names without a bound: sparse_l1, sparse_l1_large, dense_qp_<p>,
%   kaczmarz, kaczmarz_large), workers (a vector of
%   worker counts), label (written to the CSV's column 'host': plain or
%   huge), out (the CSV file the rows are appended to, its header written
%   when it is new: case,host,workers,epoch_ms,anon_huge_MB, the last the
%   memory of the process in transparent huge pages once the case's arrays
%   are made).
%
%   An epoch's time is the difference between a call of 1 + E epochs and a
%   call of one epoch, over E: the set-up and the first, cold epoch drop
%   out, as the first epoch drops out of trelvic_bench's medians.
epochs = 6;
repeats = 3;
isNew = ~exist(opts.out, 'file');
fid = fopen(opts.out, 'a');
if fid < 0
  error('epochs_part: cannot append to %s', opts.out);
end
closer = onCleanup(@() fclose(fid));
if isNew
  fprintf(fid, 'case,host,workers,epoch_ms,anon_huge_MB\n');
end
for k = 1:numel(opts.cases)
  solve = problem_call(opts.problems, opts.cases{k});
  hugeMB = huge_page_kb() / 1024;
  for n = opts.workers
    perEpoch = zeros(repeats, 1);
    for r = 1:repeats
      one = timed(solve, n, 1);
      more = timed(solve, n, 1 + epochs);
      perEpoch(r) = (more - one) / epochs;
    end
    fprintf(fid, '%s,%s,%d,%.4f,%.1f\n', opts.cases{k}, opts.label, n, 1e3 * median(perEpoch), hugeMB);
    say('  %-18s %-6s %2d workers: epoch %8.3f ms\n', opts.cases{k}, opts.label, n, 1e3 * median(perEpoch));
  end
end
end

% The kilobytes of the process's anonymous memory in transparent huge pages.
function kb = huge_page_kb()
kb = -1;
found = regexp(fileread('/proc/self/smaps_rollup'), 'AnonHugePages:\s*(\d+)', 'tokens', 'once');
if ~isempty(found)
  kb = str2double(found{1});
end
end

function seconds = timed(solve, n, epochs)
started = tic;
evalc('solve(n, epochs);');
seconds = toc(started);
end

% A function of (workers, epochs) that runs the case's module for exactly
% that many epochs (no stop threshold) from a zero start.
function solve = problem_call(problems, name)
if strncmp(name, 'dense_qp', 8)
  [Q, c, header] = problem_files('dense', fullfile(problems, name));
  box = ones(numel(c), 1);
  solve = @(n, e) m_trelvic(n, Q, c, 0, [], header.lambda, header.lower * box, header.upper * box, e, -Inf);
  return
end
[A, b, header] = problem_files('sparse', fullfile(problems, name));
At = A';
if strncmp(name, 'sparse_l1', 9)
  solve = @(n, e) m_sp_trelvic(n, A, At, b, 0, header.lambda, [], [], [], e, -Inf);
else
  solve = @(n, e) dorvel_epochs(n, At, b, e);
end
end

function x = dorvel_epochs(n, At, b, e)
[x, ~] = m_dorvel(n, At, b, [], 1, e, -Inf);
end
