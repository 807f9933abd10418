## The epoch of each module inside GNU Octave, on the benchmark's own problem
## files: what trelvic_bench measures on the solve functions, measured again
## through the host, so that the two can be set side by side.
##
##   octave --no-gui --norc -q --eval "addpath('build/toolbox', 'bench'); octave_epochs(data, cases, workers, label, out)"
##
## cases: a cell of case names (sparse_l1_large, dense_qp_8000,
## kaczmarz_large); workers: a vector of worker counts; label: written to the
## CSV's column 'host' (for example 'octave' or 'octave_hugepages'); out: the
## CSV file the rows are appended to (case,host,workers,epoch_ms,anon_huge_MB,
## the last the memory of the Octave process in transparent huge pages once
## the case's arrays are made).
##
## An epoch's time is the difference between a call of 1 + E epochs and a call
## of one epoch, over E: the set-up and the first, cold epoch drop out, as the
## first epoch drops out of trelvic_bench's medians.
function octave_epochs (data, cases, workers, label, out)
  epochs = 6;
  repeats = 3;
  fid = fopen (out, "a");
  if (fid < 0)
    error ("octave_epochs: cannot append to %s", out);
  endif
  closer = onCleanup (@() fclose (fid));
  for k = 1:numel (cases)
    solve = problem_call (data, cases{k});
    hugeMB = huge_page_kb () / 1024;
    for n = workers
      perEpoch = zeros (repeats, 1);
      for r = 1:repeats
        one = timed (solve, n, 1);
        more = timed (solve, n, 1 + epochs);
        perEpoch(r) = (more - one) / epochs;
      endfor
      fprintf (fid, "%s,%s,%d,%.4f,%.1f\n", cases{k}, label, n, 1e3 * median (perEpoch), hugeMB);
      fprintf (stderr, "  %-18s %-18s %2d workers: epoch %8.3f ms\n", cases{k}, label, n, 1e3 * median (perEpoch));
      fflush (fid);
    endfor
  endfor
endfunction

function kb = huge_page_kb ()
  kb = -1;
  rollup = fileread ("/proc/self/smaps_rollup");
  found = regexp (rollup, 'AnonHugePages:\s*(\d+)', "tokens", "once");
  if (! isempty (found))
    kb = str2double (found{1});
  endif
endfunction

function seconds = timed (solve, n, epochs)
  start = tic ();
  evalc ("solve (n, epochs);");
  seconds = toc (start);
endfunction

## A function of (workers, epochs) that runs the case's module for exactly
## that many epochs (no stop threshold) from a zero start.
function solve = problem_call (data, name)
  arrays = read_arrays (fullfile (data, [name ".bin"]));
  if (strncmp (name, "sparse_l1", 9))
    A = sparse_of (arrays, "A");
    At = A';
    b = arrays.b;
    lambda = arrays.lambda;
    solve = @(n, e) m_sp_trelvic (n, A, At, b, 0, lambda, [], [], [], e, -Inf);
  elseif (strncmp (name, "dense_qp", 8))
    p = arrays.p;
    Q = reshape (arrays.Q, p, p);
    c = arrays.c;
    lambda = arrays.lambda;
    box = ones (p, 1);
    solve = @(n, e) m_trelvic (n, Q, c, 0, [], lambda, -box, box, e, -Inf);
  else
    At = sparse_of (arrays, "At");
    b = arrays.b;
    solve = @(n, e) dorvel_epochs (n, At, b, e);
  endif
endfunction

function x = dorvel_epochs (n, At, b, e)
  [x, ~] = m_dorvel (n, At, b, [], 1, e, -Inf);
endfunction

## The arrays of one problem file: "TRVBENCH", then per array a u32 name
## length, the name, a kind byte ('d' double, 'u' uint64), a u64 count and the
## values, little-endian.
function arrays = read_arrays (path)
  fid = fopen (path, "r", "ieee-le");
  if (fid < 0)
    error ("octave_epochs: cannot read %s", path);
  endif
  closer = onCleanup (@() fclose (fid));
  if (! strcmp (char (fread (fid, 8, "uchar=>char")'), "TRVBENCH"))
    error ("octave_epochs: %s is not a benchmark problem file", path);
  endif
  arrays = struct ();
  while (true)
    length = fread (fid, 1, "uint32");
    if (isempty (length))
      break;
    endif
    name = strrep (char (fread (fid, length, "uchar=>char")'), ".", "_");
    kind = char (fread (fid, 1, "uchar"));
    count = fread (fid, 1, "uint64");
    if (kind == "d")
      arrays.(name) = fread (fid, count, "double");
    else
      arrays.(name) = fread (fid, count, "uint64=>double");
    endif
  endwhile
endfunction

function S = sparse_of (arrays, prefix)
  colStart = arrays.([prefix "_colStart"]);
  columns = repelem ((1:arrays.([prefix "_cols"]))', diff (colStart));
  S = sparse (arrays.([prefix "_rowIndex"]) + 1, columns, arrays.([prefix "_values"]), ...
              arrays.([prefix "_rows"]), arrays.([prefix "_cols"]));
endfunction
