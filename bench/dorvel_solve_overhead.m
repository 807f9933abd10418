## What dorvel_solve costs over the bare modules, in Octave, at the
## memory-resident Kaczmarz size of the benchmarks (2000000 equations in
## 200000 unknowns, 10 coefficients each, consistent, 8 workers):
##  - to the relative residual 1e-6: dorvel_solve with 'At' given and with
##    the transpose formed, against m_dorvel given At and the same threshold;
##  - per epoch over 20 epochs: with 'Lower', 0 (m_dorvel_box) against no
##    bounds (m_dorvel), through dorvel_solve and through the modules alone.
## Writes <data>/dorvel_solve.csv: case, seconds (the median of the
## repeats), epochs, and the one-minute load average before the run. Run by
## bench/run.sh with the build's toolbox folder on the path:
## dorvel_solve_overhead(data, repeats).
function dorvel_solve_overhead (data, repeats)
  M = 2000000;  N = 200000;  perEquation = 10;  threads = 8;  tol = 1e-6;  epochs = 20;
  loadBefore = strtok (fileread ("/proc/loadavg"));
  [A, At, b] = linear_system (M, N, perEquation);
  threshold = (tol * norm (b))^2;
  table = cell (0, 3);

  [t, h] = timed (repeats, @() m_dorvel (threads, At, b, [], 1, 1000, threshold));
  table(end + 1, :) = {"module_to_tol", median(t), numel(h)};
  [t, info] = timed (repeats, @() solve (A, b, "At", At, "Threads", threads, "Tol", tol));
  table(end + 1, :) = {"solve_to_tol_with_At", median(t), info.epochs};
  [t, info] = timed (repeats, @() solve (A, b, "Threads", threads, "Tol", tol));
  table(end + 1, :) = {"solve_to_tol_forming_At", median(t), info.epochs};

  [t, h] = timed (repeats, @() m_dorvel (threads, At, b, [], 1, epochs, -1));
  table(end + 1, :) = {"module_epochs", median(t), numel(h)};
  [t, h] = timed (repeats, @() m_dorvel_box (threads, At, b, [], 1, epochs, -1, zeros (N, 1), []));
  table(end + 1, :) = {"module_epochs_lower0", median(t), numel(h)};
  [t, info] = timed (repeats, @() solve (A, b, "At", At, "Threads", threads, "Tol", 0, "MaxEpochs", epochs));
  table(end + 1, :) = {"solve_epochs", median(t), info.epochs};
  [t, info] = timed (repeats, @() solve (A, b, "At", At, "Threads", threads, "Tol", 0, "MaxEpochs", epochs, ...
                                         "Lower", 0));
  table(end + 1, :) = {"solve_epochs_lower0", median(t), info.epochs};

  fid = fopen (fullfile (data, "dorvel_solve.csv"), "w");
  fprintf (fid, "case,seconds,epochs,threads,M,N,load_before\n");
  for k = 1:rows (table)
    fprintf (fid, "%s,%.6f,%d,%d,%d,%d,%s\n", table{k, :}, threads, M, N, loadBefore);
    printf ("  %-26s %8.3f s  %4d epochs\n", table{k, :});
  endfor
  fclose (fid);
endfunction

## The same kind of system as the benchmarks' own: each equation holds
## perEquation coefficients at random unknowns, b = A*truth.
function [A, At, b] = linear_system (M, N, perEquation)
  rand ("state", 311);
  randn ("state", 311);
  equation = repmat (1:M, perEquation, 1);
  At = sparse (randi (N, perEquation, M)(:), equation(:), randn (perEquation * M, 1), N, M);
  A = At';
  b = A * randn (N, 1);
endfunction

function [x, info] = solve (varargin)
  [x, info] = dorvel_solve (varargin{:}, "Display", "off");
endfunction

## Seconds of each repeat, and the second output of the last.
function [seconds, second] = timed (repeats, fn)
  seconds = zeros (repeats, 1);
  for k = 1:repeats
    started = tic;
    evalc ("[~, second] = fn ();");
    seconds(k) = toc (started);
  endfor
endfunction
