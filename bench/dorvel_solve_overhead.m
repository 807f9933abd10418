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
  cases = {
    "module_to_tol",           @() module_epochs ("m_dorvel", threads, At, b, [], 1, 1000, threshold)
    "solve_to_tol_with_At",    @() solve_epochs (A, b, "At", At, "Threads", threads, "Tol", tol)
    "solve_to_tol_forming_At", @() solve_epochs (A, b, "Threads", threads, "Tol", tol)
    "module_epochs",           @() module_epochs ("m_dorvel", threads, At, b, [], 1, epochs, -1)
    "module_epochs_lower0",    @() module_epochs ("m_dorvel_box", threads, At, b, [], 1, epochs, -1, zeros (N, 1), [])
    "solve_epochs",            @() solve_epochs (A, b, "At", At, "Threads", threads, "Tol", 0, "MaxEpochs", epochs)
    "solve_epochs_lower0",     @() solve_epochs (A, b, "At", At, "Threads", threads, "Tol", 0, "MaxEpochs", epochs, ...
                                                 "Lower", 0)
  };
  ## The cases take turns within each repeat, so that a change of the
  ## machine's load falls on all of them alike.
  fid = fopen (fullfile (data, "dorvel_solve.csv"), "w");
  fprintf (fid, "case,repeat,seconds,epochs,threads,M,N,load_before\n");
  for r = 1:repeats
    for k = 1:rows (cases)
      [seconds, count] = timed (cases{k, 2});
      fprintf (fid, "%s,%d,%.6f,%d,%d,%d,%d,%s\n", cases{k, 1}, r, seconds, count, threads, M, N, loadBefore);
      printf ("  %-26s %8.3f s  %4d epochs\n", cases{k, 1}, seconds, count);
    endfor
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

## The epochs of a call of a module.
function count = module_epochs (module, varargin)
  [~, history] = feval (module, varargin{:});
  count = numel (history);
endfunction

## The epochs of a solve.
function count = solve_epochs (varargin)
  [~, info] = dorvel_solve (varargin{:}, "Display", "off");
  count = info.epochs;
endfunction

## Seconds of one call of fn, with what it prints kept off the console, and
## its result.
function [seconds, count] = timed (fn)
  started = tic;
  evalc ("count = fn ();");
  seconds = toc (started);
endfunction
