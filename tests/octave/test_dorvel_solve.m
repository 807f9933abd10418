## dorvel_solve from the toolbox folder: each stop rule on a system built to
## meet it, bounds that keep x in the box and a bounded solve that reaches a
## solution inside it, one worker giving the modules' bits call for call,
## and bad input refused with its text before any solve.

%!function [A, b, truth] = consistent_system (m, n, seed)
%!  rand ("state", seed);
%!  randn ("state", seed);
%!  A = sprandn (m, n, 0.05) + speye (m, n);
%!  truth = rand (n, 1);
%!  b = A * truth;
%!endfunction

%!function bits = bits_of (x)
%!  bits = typecast (x(:), "uint64");
%!endfunction

## One worker: a solve is m_dorvel_box's calls of 20 epochs, then 40, each
## from the x of the one before, from the module's random state; without a
## finite bound its bounds are [] and its results m_dorvel's, otherwise it
## has the finite sides. x is the third output of the call whose best epoch
## is the least of the two.
%!test
%! [A, b] = consistent_system (60, 50, 1);
%! x0 = cos ((1:50)');
%! lower = [-Inf(10, 1); zeros(40, 1)];
%! for bounded = [false, true]
%!   if (bounded)
%!     opts = {"Lower", lower, "Upper", 1};
%!     bounds = {lower, ones(50, 1)};
%!     start = min (max (x0, lower), 1);
%!   else
%!     opts = {"Lower", -Inf, "Upper", Inf(50, 1)};
%!     bounds = {[], []};
%!     start = x0;
%!   endif
%!   clear m_dorvel m_dorvel_box
%!   [x, info] = dorvel_solve (A, b, "Threads", 1, "Relaxation", 0.9, "Tol", 0, "MaxEpochs", 45, ...
%!                             "X0", x0, "Display", "off", opts{:});
%!   clear m_dorvel m_dorvel_box
%!   ## A handle made before the clear would keep the module loaded.
%!   [y, r1, best1] = evalc_outputs (str2func ("m_dorvel_box"), 1, A', b, start, 0.9, 20, -1, bounds{:});
%!   [y, r2, best2] = evalc_outputs (str2func ("m_dorvel_box"), 1, A', b, y, 0.9, 25, -1, bounds{:});
%!   if (! bounded)
%!     clear m_dorvel
%!     [z, q1] = evalc_outputs (str2func ("m_dorvel"), 1, A', b, start, 0.9, 20, -1);
%!     [z, q2] = evalc_outputs (str2func ("m_dorvel"), 1, A', b, z, 0.9, 25, -1);
%!     assert (bits_of (z), bits_of (y));
%!     assert (bits_of ([q1; q2]), bits_of ([r1; r2]));
%!   endif
%!   [~, epoch] = min ([r1; r2]);
%!   kept = best2;
%!   if (epoch <= 20)
%!     kept = best1;
%!   endif
%!   assert (bits_of (x), bits_of (kept));
%!   assert (bits_of (info.history), bits_of (sqrt ([r1; r2]) / norm (b)));
%!   assert (info.bestEpoch, epoch);
%!   assert (bits_of (info.relres), bits_of (info.history(epoch)));
%!   assert (bits_of (info.lastRelres), bits_of (info.history(end)));
%!   assert (info.epochs, 45);
%!   assert (info.reason, "maxepochs");
%!   assert (info.threads, 1);
%!   clear m_dorvel m_dorvel_box
%!   [again, ~] = dorvel_solve (A, b, "Threads", 1, "Relaxation", 0.9, "Tol", 0, "MaxEpochs", 45, ...
%!                              "X0", x0, "Display", "off", "At", A', opts{:});
%!   assert (bits_of (again), bits_of (x));
%! endfor

## The x returned is the best epoch's on every stop, where the last is worse:
## an inconsistent system and a box that cuts the solution off, one worker.
## Its residual, summed as the module sums it (each equation's dot in
## storage order, the squares in order of the equations), is the least of
## the history, that of info.bestEpoch; a NaN epoch never is the best.
%!function r = module_residual (At, b, x)
%!  r = 0;
%!  for e = 1:columns (At)
%!    [i, ~, v] = find (At(:, e));
%!    d = 0;
%!    for k = 1:numel (i)
%!      d = d + v(k) * x(i(k));
%!    endfor
%!    r = r + (d - b(e))^2;
%!  endfor
%!endfunction
%!test
%! [A, b] = consistent_system (80, 30, 9);
%! A = [A; A(1:30, :)];
%! b = [b; b(1:30) + 1];
%! [Abox, bbox, truth] = consistent_system (80, 30, 10);
%! bbox = bbox - 3 * Abox * ones (30, 1);
%! cases = {A, b, {"Relaxation", 1.9}; Abox, bbox, {"Lower", 0, "Relaxation", 1.5}};
%! for k = 1:rows (cases)
%!   [M, Mb, extra] = cases{k, :};
%!   clear m_dorvel_box
%!   [x, info] = dorvel_solve (M, Mb, "Threads", 1, "Display", "off", extra{:});
%!   assert (info.reason, "stalled");
%!   [least, epoch] = min (info.history);
%!   assert (info.bestEpoch, epoch);
%!   assert (info.bestEpoch < info.epochs, "case %d: the fixture needs a last epoch worse than the best", k);
%!   assert (info.lastRelres > info.relres);
%!   assert (bits_of (info.relres), bits_of (least));
%!   assert (bits_of (sqrt (module_residual (M', Mb, x)) / norm (Mb)), bits_of (least));
%! endfor
%! ## Every epoch NaN: the best is the first, as min says.
%! [x, info] = dorvel_solve (sparse ([1e10, -1e10]), 1, "X0", 1e300, "Threads", 1, "Display", "off");
%! assert (info.reason, "nan");
%! assert (info.bestEpoch, 1);

## 'tol': the module stops at the first epoch whose relative residual is at
## most Tol, which is that of the x returned.
%!test
%! [A, b] = consistent_system (400, 100, 2);
%! [x, info] = dorvel_solve (A, b, "Tol", 1e-9, "Threads", 4, "Display", "off");
%! assert (info.reason, "tol");
%! assert (info.converged);
%! assert (info.relres <= 1e-9 && all (info.history(1:end-1) > 1e-9));
%! assert (info.relres, norm (A * x - b) / norm (b), 1e-6 * info.relres);
%! assert ([info.bestEpoch, info.lastRelres], [info.epochs, info.relres]);
%! assert (size (info.history), [info.epochs, 1]);

## 'discrepancy': an underdetermined system meets every b, so its residual
## falls through the noise level; the solve stops at the first epoch at or
## below Tau*delta, well before Tol.
%!test
%! rand ("state", 3);
%! randn ("state", 3);
%! A = sprand (150, 400, 0.05);
%! e = randn (150, 1);
%! e = 0.05 * norm (A * ones (400, 1)) * e / norm (e);
%! b = A * ones (400, 1) + e;
%! [x, info] = dorvel_solve (A, b, "NoiseLevel", norm (e), "Threads", 1, "Display", "off");
%! assert (info.reason, "discrepancy");
%! assert (info.converged);
%! assert (norm (A * x - b) <= 1.02 * norm (e) * (1 + 1e-9));
%! assert (info.history(end - 1) * norm (b) > 1.02 * norm (e));
%! [~, plain] = dorvel_solve (A, b, "Threads", 1, "Display", "off");
%! assert (plain.epochs > info.epochs);
%! [~, wide] = dorvel_solve (A, b, "NoiseLevel", norm (e), "Tau", 2, "Threads", 1, "Display", "off");
%! assert (wide.epochs <= info.epochs && wide.relres * norm (b) <= 2 * norm (e));

## 'stalled': contradictory equations keep the residual up; the solve stops
## after a run of epochs whose last StallEpochs (10) came no lower than
## StallRatio (1e-3) below the least residual before them. A longer window
## or a smaller ratio runs longer; StallEpochs Inf never stalls.
%!test
%! [A, b] = consistent_system (200, 50, 4);
%! A = [A; A(1:20, :)];
%! b = [b; b(1:20) + 1];
%! [x, info] = dorvel_solve (A, b, "Threads", 2, "Display", "off");
%! assert (info.reason, "stalled");
%! assert (! info.converged);
%! assert (info.epochs < 1000 && info.epochs >= 20);
%! assert (min (info.history(end-9:end)) > (1 - 1e-3) * min (info.history(1:end-10)));
%! assert (info.relres > 1e-6);
%! for opts = {{"StallEpochs", 10, "StallRatio", 1e-3}, {"StallEpochs", 25, "StallRatio", 0}}
%!   clear m_dorvel_box
%!   [~, tuned] = dorvel_solve (A, b, "Threads", 1, "Display", "off", opts{1}{:});
%!   [window, ratio] = opts{1}{[2, 4]};
%!   assert (tuned.reason, "stalled");
%!   h = tuned.history;
%!   assert (min (h(end-window+1:end)) > (1 - ratio) * min (h(1:end-window)));
%!   ## The rule, checked between the module's calls, held at none before.
%!   ends = cumsum ([20, 40, 80, 160 * ones(1, 6)]);
%!   for e = ends(ends > window & ends < tuned.epochs)
%!     assert (! (min (h(e-window+1:e)) > (1 - ratio) * min (h(1:e-window))), "stopped late at %d", e);
%!   endfor
%! endfor
%! [~, never] = dorvel_solve (A, b, "Threads", 2, "StallEpochs", Inf, "MaxEpochs", 70, "Display", "off");
%! assert ([never.epochs, strcmp(never.reason, "maxepochs")], [70, 1]);

## 'nan' (Inf - Inf in the dot of the one equation) and 'maxepochs'.
%!test
%! [x, info] = dorvel_solve (sparse ([1e10, -1e10]), 1, "X0", 1e300, "Threads", 1, "Display", "off");
%! assert (info.reason, "nan");
%! assert (info.epochs, 20);
%! [A, b] = consistent_system (40, 20, 5);
%! [x, info] = dorvel_solve (A, b, "MaxEpochs", 3, "Tol", 0, "Threads", 1, "Display", "off");
%! assert (info.reason, "maxepochs");
%! assert (info.epochs, 3);

## Bounds: with four workers every element is in its box after the solve,
## on a system whose solution leaves it; on a consistent system whose
## solution lies inside (on a bound in places), the bounded solve reaches it.
%!test
%! [A, b, truth] = consistent_system (2000, 500, 6);
%! lower = [zeros(250, 1); -Inf(250, 1)];
%! upper = [Inf(250, 1); 0.5 * ones(250, 1)];
%! [x, info] = dorvel_solve (A, b - 2 * A * ones (500, 1), "Lower", lower, "Upper", upper, ...
%!                           "Threads", 4, "Display", "off");
%! assert (all (x >= lower & x <= upper));
%! truth(1:7:end) = 0;
%! truth(2:7:end) = 1;
%! b = A * truth;
%! [x, info] = dorvel_solve (A, b, "Lower", 0, "Upper", 1, "Threads", 4, "Tol", 1e-12, "Display", "off");
%! assert (info.reason, "tol");
%! assert (all (x >= 0 & x <= 1));
%! assert (norm (x - truth) <= 1e-9 * norm (truth));

## Options as one struct, names in any case; what each Display level prints:
## nothing of the module's own text.
%!test
%! [A, b] = consistent_system (100, 40, 7);
%! assert (isempty (evalc ("dorvel_solve (A, b, 'Display', 'off');")));
%! text = evalc ("[x, info] = dorvel_solve (A, b, struct ('tol', 1e-14, 'DISPLAY', 'iter', 'threads', 1));");
%! lines = strsplit (strtrim (text), "\n");
%! assert (numel (lines) >= 3);
%! assert (regexp (lines{end}, '^dorvel_solve: tol after \d+ epochs: relative residual \S+ \(Tol 1e-14\), \S+ s$'));
%! assert (all (! cellfun (@isempty, regexp (lines(1:end-1), '^dorvel_solve: epoch \d+  relres \S+  residual \S+  \S+ s$'))));
%! text = evalc ("dorvel_solve (A, b, 'Threads', 1);");
%! assert (numel (strsplit (strtrim (text), "\n")), 1);
%! assert (regexp (text, '^dorvel_solve: tol after \d+ epochs'));

## Bad input: refused with its text before any solve (the modules' random
## sequences have not moved); every option before the data is read (A or b
## holding a NaN).
%!test
%! [A, b] = consistent_system (6, 4, 8);
%! A2 = sparse ([1, 2, 0, 0; 0, 1, 0, 0; 0, 0, 1, 3; 0, 0, 0, 1]);
%! bad = A';
%! bad(1, 1) = bad(1, 1) + 1;
%! cases = {
%!   @() dorvel_solve (A, b(1:5)), "dorvel_solve: b must be real with M elements (M = 6, the rows of A)"
%!   @() dorvel_solve (A, [b; 0]), "dorvel_solve: b must be real with M elements (M = 6, the rows of A)"
%!   @() dorvel_solve (A', b), "dorvel_solve: b must be real with M elements (M = 4, the rows of A)"
%!   @() dorvel_solve (A, b, "At", A), "dorvel_solve: At must be the transpose of A: sparse N-by-M with as many non-zeros"
%!   @() dorvel_solve (A2, A2 * ones (4, 1), "At", A2), "dorvel_solve: At is not the transpose of A (v'*A*u differs from u'*At*v)"
%!   @() dorvel_solve (A, b, "At", bad), "dorvel_solve: At is not the transpose of A (v'*A*u differs from u'*At*v)"
%!   @() dorvel_solve (A * NaN, b), "dorvel_solve: A must be finite (no NaN or Inf)"
%!   @() dorvel_solve (A != 0, b), "dorvel_solve: A is logical; pass double(A) for a matrix of zeros and ones"
%!   @() dorvel_solve (A, [Inf; b(2:end)]), "dorvel_solve: b must be finite (no NaN or Inf)"
%!   @() dorvel_solve (sparse (0, 3), zeros (0, 1)), "dorvel_solve: A must have at least one row and one column"
%!   @() dorvel_solve (A, b, "X0", [1 NaN 1 1]), "dorvel_solve: X0 must be finite (no NaN or Inf)"
%!   @() dorvel_solve (A, b, "X0", ones (5, 1)), "dorvel_solve: X0 must have 1 or N elements (N = 4)"
%!   @() dorvel_solve (A, b, "Lower", NaN), "dorvel_solve: Lower must not be NaN"
%!   @() dorvel_solve (A, b, "Upper", ones (5, 1)), "dorvel_solve: Upper must have 1 or N elements (N = 4)"
%!   @() dorvel_solve (A, b, "Lower", [0; 2; 0; 0], "Upper", 1), "dorvel_solve: Lower must not exceed Upper (coordinate 2: 2 > 1)"
%!   @() dorvel_solve (A, b, "Relaxation", 0), "dorvel_solve: Relaxation must be a number in the open interval (0, 2)"
%!   @() dorvel_solve (A, b, "Relaxation", 2), "dorvel_solve: Relaxation must be a number in the open interval (0, 2)"
%!   @() dorvel_solve (A, b, "Relaxation", [1 1]), "dorvel_solve: Relaxation must be a number in the open interval (0, 2)"
%!   @() dorvel_solve (A, b, "MaxEpochs", 0), "dorvel_solve: MaxEpochs must be a whole number from 1 to 9.0072e+15"
%!   @() dorvel_solve (A, b, "MaxEpochs", 2.5), "dorvel_solve: MaxEpochs must be a whole number from 1 to 9.0072e+15"
%!   @() dorvel_solve (A, b, "Threads", 7), "dorvel_solve: Threads (at most the rows of A) must be a whole number from 1 to 6"
%!   @() dorvel_solve (A, b, "Threads", 0), "dorvel_solve: Threads (at most the rows of A) must be a whole number from 1 to 6"
%!   @() dorvel_solve (A, b, "Tol", -1), "dorvel_solve: Tol must be a number from 0 to Inf"
%!   @() dorvel_solve (A, b, "NoiseLevel", -1), "dorvel_solve: NoiseLevel must be a number from 0 to 1.79769e+308"
%!   @() dorvel_solve (A, b, "NoiseLevel", Inf), "dorvel_solve: NoiseLevel must be a number from 0 to 1.79769e+308"
%!   @() dorvel_solve (A, b, "Tau", 0.9), "dorvel_solve: Tau must be a number from 1 to 1.79769e+308"
%!   @() dorvel_solve (A, b, "Display", "loud"), "dorvel_solve: Display must be 'off', 'final' or 'iter'"
%!   @() dorvel_solve (A, b, "StallEpochs", 0), "dorvel_solve: StallEpochs must be a whole number from 1 to Inf"
%!   @() dorvel_solve (A, b, "StallEpochs", 2.5), "dorvel_solve: StallEpochs must be a whole number from 1 to Inf"
%!   @() dorvel_solve (A, b, "StallEpochs", [5 5]), "dorvel_solve: StallEpochs must be a whole number from 1 to Inf"
%!   @() dorvel_solve (A, b, "StallRatio", -0.1), "dorvel_solve: StallRatio must be a number from 0 to 1"
%!   @() dorvel_solve (A, b, "StallRatio", 1.5), "dorvel_solve: StallRatio must be a number from 0 to 1"
%!   @() dorvel_solve (A, b, "StallRatio", NaN), "dorvel_solve: StallRatio must be a number from 0 to 1"
%!   @() dorvel_solve (A, b, "StallRatio", "1e-3"), "dorvel_solve: StallRatio must be a number from 0 to 1"
%!   @() dorvel_solve (A * NaN, b, "StallRatio", 2), "dorvel_solve: StallRatio must be a number from 0 to 1"
%!   @() dorvel_solve (A, b, "Stepsize", 1), "dorvel_solve: unknown option 'Stepsize'"
%!   @() dorvel_solve (A, b, "Tol"), "dorvel_solve: options must come as name-value pairs or one struct"
%!   @() dorvel_solve (), "dorvel_solve: A and b are missing: call dorvel_solve(A, b, 'Name', value, ...)"
%!   @() dorvel_solve (A), "dorvel_solve: b is missing: call dorvel_solve(A, b, 'Name', value, ...)"
%!   @() dorvel_solve (A * NaN, b > 0), "dorvel_solve: b is logical; pass double(b) for a vector of zeros and ones"
%!   @() dorvel_solve (A * NaN, num2cell (b)), "dorvel_solve: b must be real numeric, not cell"
%!   @() dorvel_solve ("A", b), "dorvel_solve: A must be a real matrix"
%!   @() dorvel_solve (sparse (0, 3), [1; 2]), "dorvel_solve: A must have at least one row and one column"
%!   @() dorvel_solve (A * NaN, [NaN; b(2:end)], "Lower", [0 0]), "dorvel_solve: Lower must have 1 or N elements (N = 4)"
%!   @() dorvel_solve (A * NaN, [NaN; b(2:end)], "X0", ones (5, 1)), "dorvel_solve: X0 must have 1 or N elements (N = 4)"
%!   @() dorvel_solve (A * NaN, [NaN; b(2:end)], "Threads", 7), "dorvel_solve: Threads (at most the rows of A) must be a whole number from 1 to 6"
%!   @() dorvel_solve (A * NaN, [NaN; b(2:end)], "At", A), "dorvel_solve: At must be the transpose of A: sparse N-by-M with as many non-zeros"
%! };
%! clear m_dorvel m_dorvel_box
%! before = {dorvel_solve(A, b, "Threads", 1, "MaxEpochs", 2, "Display", "off"), ...
%!           dorvel_solve(A, b, "Threads", 1, "MaxEpochs", 2, "Lower", 0, "Display", "off")};
%! for k = 1:rows (cases)
%!   clear m_dorvel m_dorvel_box
%!   try
%!     printed = evalc ("cases{k, 1} ();");
%!     error ("case %d was not refused", k);
%!   catch err
%!     assert (err.message, cases{k, 2});
%!   end_try_catch
%!   after = {dorvel_solve(A, b, "Threads", 1, "MaxEpochs", 2, "Display", "off"), ...
%!            dorvel_solve(A, b, "Threads", 1, "MaxEpochs", 2, "Lower", 0, "Display", "off")};
%!   assert (isequal (after, before), "case %d moved a module's random sequence", k);
%! endfor
