## The examples of examples/ at small sizes, each writing its figure into a
## scratch folder: the figures of their printed tables, and the system
## matrix of the tomography example against lengths known in closed form.

%!function folder = examples_folder ()
%!  folder = fullfile (fileparts (file_in_loadpath ("run_suite.m")), "..", "..", "examples");
%!endfunction

%!function [result, text, png] = run_example (name, size)
%!  % examples/ holds demo.m, which shadows Octave's demo function.
%!  warning ("off", "Octave:shadowed-function", "local");
%!  addpath (examples_folder ());
%!  scratch = tempname ();
%!  mkdir (scratch);
%!  png = fullfile (scratch, [name ".png"]);
%!  unwind_protect
%!    warning ("off", "Octave:gnuplot-graphics", "local");
%!    warning ("off", "print:nogs", "local");
%!    text = evalc ("result = feval (name, size, png);");
%!    info = dir (png);
%!    assert (numel (info) == 1 && info.bytes > 1000, "%s wrote no figure", name);
%!  unwind_protect_cleanup
%!    confirm_recursive_rmdir (false, "local");
%!    rmdir (scratch, "s");
%!    rmpath (examples_folder ());
%!  end_unwind_protect
%!endfunction

%!function len = chord_length (N, t, s)
%!  % The ray x(u) = s*cos(t) - u*sin(t), y(u) = s*sin(t) + u*cos(t) stays
%!  % inside [-N/2, N/2]^2 for u in one interval, cut from both axes'.
%!  lo = -Inf (size (s));
%!  hi = Inf (size (s));
%!  for axis = 1:2
%!    if (axis == 1)
%!      [p, d] = deal (s * cos (t), -sin (t));
%!    else
%!      [p, d] = deal (s * sin (t), cos (t));
%!    endif
%!    if (abs (d) > 1e-12)
%!      a = (-N / 2 - p) / d;
%!      b = (N / 2 - p) / d;
%!      lo = max (lo, min (a, b));
%!      hi = min (hi, max (a, b));
%!    else
%!      hi(abs (p) >= N / 2) = -Inf;
%!    endif
%!  endfor
%!  len = max (0, hi - lo);
%!endfunction

%!test
%! % Each ray's lengths add up to its chord through the image square, at
%! % angles along the grid, across it and between (rays through corners
%! % among them); a ray through one pixel alone crosses it over its side.
%! warning ("off", "Octave:shadowed-function", "local");
%! addpath (examples_folder ());
%! unwind_protect
%!   N = 12;
%!   nRays = 20;
%!   s = ((1:nRays) - (nRays + 1) / 2)';
%!   for degrees = [0, 30, 45, 90, 117, 135, 180 - 1e-3]
%!     A = parallel_beam (N, degrees, nRays);
%!     assert (size (A), [nRays, N * N]);
%!     assert (full (sum (A, 2)), chord_length (N, degrees * pi / 180, s), 1e-9);
%!   endfor
%!   A = parallel_beam (N, [0, 90], nRays);
%!   pixel = zeros (N);
%!   pixel(3, 5) = 1;
%!   projection = A * pixel(:);
%!   assert (find (projection)', [9, nRays + 14]);
%!   assert (projection(find (projection)), [1; 1], 1e-12);
%! unwind_protect_cleanup
%!   rmpath (examples_folder ());
%! end_unwind_protect

%!test
%! % Bounds help: each bounded reconstruction is closer to the phantom than
%! % the unbounded one. CGLS stops on the discrepancy principle; Kaczmarz
%! % there too, or when its residual stalls above it (asynchronous updates
%! % on noisy data), never at the epoch limit.
%! [r, text] = run_example ("tomography", 64);
%! assert (r.method, {"Kaczmarz", "Kaczmarz, Lower 0", "Kaczmarz, Lower 0, Upper 1", "CGLS"});
%! assert (r.reason{4}, "discrepancy");
%! assert (all (ismember (r.reason(1:3), {"discrepancy", "stalled"})));
%! assert (r.error(2) < r.error(1) && r.error(3) < r.error(1));
%! assert (all (r.error < 0.5));
%! assert (! isempty (strfind (text, sprintf ("%-28s %8d", "Kaczmarz, Lower 0", r.steps(2)))));
%! % One worker from a fresh random state: a second run prints the same
%! % table but for the seconds; the figure has a curve of every epoch run.
%! warning ("off", "Octave:shadowed-function", "local");
%! addpath (examples_folder ());
%! unwind_protect
%!   evalc ("again = tomography (64, '');");
%! unwind_protect_cleanup
%!   rmpath (examples_folder ());
%! end_unwind_protect
%! assert ({again.steps, again.error, again.reason}, {r.steps, r.error, r.reason});
%! assert (cellfun (@rows, r.curves), r.steps);

%!test
%! % Every truth entry found at the chosen lambda, every lambda certified,
%! % and the non-negative path's x has no negative entry.
%! [r, text] = run_example ("sparse_recovery", 800);
%! assert (r.plain.converged && r.nonneg.converged);
%! assert ([r.plain.trueFound, r.nonneg.trueFound], [r.k, r.k]);
%! assert (r.nonneg.smallest >= 0);
%! assert (r.nonneg.nonzeros, r.k + r.nonneg.spurious);
%! assert (! isempty (strfind (text, sprintf ("true entries found (of %d)", r.k))));

%!test
%! % trelvic_qp and Octave's qp agree on the allocation.
%! [r, text] = run_example ("box_qp", 100);
%! assert (r.distance <= 1e-6);
%! assert (r.residual <= 1e-8);
%! assert (abs (r.objective - r.qpObjective) <= 1e-9 * abs (r.qpObjective));
%! assert (r.atCap > 0 && r.atZero < r.n);
%! assert (! isempty (strfind (text, sprintf ("max |w - w_qp|          %.2e", r.distance))));

%!test
%! % make demo: the six functions on one screen, each solver stopped on its
%! % own certificate, with the line that says what it guarantees; the plots
%! % written to a PNG file, named.
%! warning ("off", "Octave:shadowed-function", "local");
%! text = evalc ("run (fullfile (examples_folder (), 'demo.m'))");
%! lines = strsplit (strtrim (text), "\n", "collapsedelimiters", false);
%! own = lines(cellfun (@isempty, regexp (lines, '^\w+: ')));
%! assert (numel (lines) <= 40 && max (cellfun (@numel, own)) <= 110);
%! closing = {"trelvic_lasso: tol after", "trelvic_path: 20 lambdas from [^\n]*, 20 converged", ...
%!            "trelvic_cv: 5 folds, 20 lambdas: [^\n]*, 120 of 120 fits converged", ...
%!            "trelvic_qp: tol after", "dorvel_solve: discrepancy after"};
%! for k = 1:numel (closing)
%!   assert (! isempty (regexp (text, ["\n" closing{k} "[^\n]*\n   certified: "], "once")), closing{k});
%! endfor
%! assert (numel (strfind (text, "   certified: ")), 5);
%! png = regexp (text, '\n   drawn: \d+ coefficient paths and 20 errors with their bars, written to (\S+)\n', ...
%!               "tokens", "once");
%! assert (! isempty (png));
%! unwind_protect
%!   assert (dir (png{1}).bytes > 1000);
%! unwind_protect_cleanup
%!   delete (png{1});
%! end_unwind_protect

%!function text = run_readme (code)
%!  % The figure the cross-validation example opens is never shown.
%!  warning ("off", "Octave:gnuplot-graphics", "local");
%!  visible = get (0, "defaultfigurevisible");
%!  set (0, "defaultfigurevisible", "off");
%!  unwind_protect
%!    text = evalc (code);
%!  unwind_protect_cleanup
%!    close all;
%!    set (0, "defaultfigurevisible", visible);
%!  end_unwind_protect
%!endfunction

%!function line = line_of (text, name)
%!  line = regexp (text, ["(?:^|\n)(" name ": [^\n]*)"], "tokens", "once");
%!  assert (! isempty (line), "no closing line of %s", name);
%!  line = line{1};
%!endfunction

%!function same_figures (printed, got, pattern)
%!  expected = regexp (printed, pattern, "tokens", "once");
%!  assert (! isempty (expected), "the README's line does not match %s: %s", pattern, printed);
%!  assert (isequal (regexp (got, pattern, "tokens", "once"), expected), "%s\nREADME: %s\nrun:    %s", ...
%!          pattern, printed, got);
%!endfunction

%!test
%! % The README's examples run as they are written, one after the other. Each
%! % prints its closing line, with the figures the README shows where they
%! % do not depend on the workers' timing: all but the seconds of trelvic_qp
%! % (the same bits with any number of workers) and of trelvic_cv (one
%! % worker), and its two small tables; the path's lambdas and its count of
%! % converged lambdas; the reasons; trelvic_lasso's objective within the
%! % Tol that certifies both runs.
%! readme = fileread (fullfile (examples_folder (), "..", "README.md"));
%! section = regexp (readme, "\n## Examples\n(.*?)\n## ", "tokens", "once"){1};
%! % Each fenced block, its language ("matlab" for code, none for what it
%! % prints) and its text.
%! blocks = vertcat (regexp (section, '```(\w*)\n(.*?)```', "tokens"){:});
%! isCode = strcmp (blocks(:, 1), "matlab");
%! assert (nnz (isCode) >= 5);
%! code = strjoin (blocks(isCode, 2)', "\n");
%! printed = strjoin (blocks(! isCode, 2)', "\n");
%! text = run_readme (code);
%! checks = {
%!   "trelvic_lasso", '^(trelvic_lasso: tol after) \d+ epochs'
%!   "trelvic_path", '^(trelvic_path: \d+ lambdas from \S+ to \S+, \d+ converged),'
%!   "trelvic_cv", '^(trelvic_cv: .*), \S+ s$'
%!   "trelvic_qp", '^(trelvic_qp: .*), \S+ s$'
%!   "dorvel_solve", '^(dorvel_solve: discrepancy after) \d+ epochs'
%! };
%! for k = 1:rows (checks)
%!   same_figures (line_of (printed, checks{k, 1}), line_of (text, checks{k, 1}), checks{k, 2});
%! endfor
%! objective = @(t) str2double (regexp (line_of (t, "trelvic_lasso"), 'objective (\S+),', "tokens", "once"){1});
%! assert (objective (text), objective (printed), 1e-6 * objective (printed));
%! % The path's lambdas and its first count of non-zeros (the last depends on
%! % the workers), and the cross-validated x's non-zeros, as the tables print them.
%! same_figures (printed, text, 'ans =\n\n *(\S+) +(\S+)\n *(\S+) +\S+\n');
%! same_figures (printed, text, 'trelvic_cv: [^\n]*\n+ans =\n\n *(\d+) +(\d+)\n');
